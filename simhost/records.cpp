#include "records.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "document.h"
#include "pdk/packed_value.h"

namespace simhost {

namespace {

// Where owner and incidence sit in a key of each layout.
struct LayoutShape {
    size_t ownerBytes;  // the owner is bytes 0 .. ownerBytes-1
    size_t inciOffset;  // the inci (signed 16-bit) follows at this offset
    size_t UsedBytes() const { return inciOffset + 2; }
};

LayoutShape ShapeOf(KeyLayout layout) {
    switch (layout) {
        case KeyLayout::Detail:
        case KeyLayout::EntryDetail: return {4, 4};
        case KeyLayout::Other: break;
    }
    return {2, 2};
}

struct BuiltInLayout {
    uint32_t tag;
    KeyLayout layout;
};

// Tags whose records are not keyed by cmper and inci. Every other tag: other.
const BuiltInLayout kBuiltInLayouts[] = {
    {NX_TAG_ARTICULATION, KeyLayout::EntryDetail},  // articulations on an entry
    {NX_TAG_TUPLET_DEF, KeyLayout::EntryDetail},    // tuplet definitions on an entry
    {NX_TAG_MIDI_EXPRESSION, KeyLayout::Detail},    // MIDI expressions of a cell
};

constexpr uint16_t kNewItemNumber = 0xFFFF;
constexpr int16_t kNewIncidence = -1;

template <typename Bytes>
int16_t InciOf(const Bytes& key, LayoutShape shape) {
    return pdk::ReadPacked<int16_t>(key.data(), shape.inciOffset);
}

template <typename Bytes>
void SetInci(Bytes& key, LayoutShape shape, int16_t inci) {
    pdk::WritePacked(key.data(), shape.inciOffset, inci);
}

size_t Capacity(int32_t value) { return value < 0 ? 0 : static_cast<size_t>(value); }

template <typename Bytes>
uint64_t KeyValue(const Bytes& key) {
    return pdk::ReadPacked<uint64_t>(key.data(), 0);
}

template <typename Bytes>
uint32_t OwnerOf(const Bytes& key, LayoutShape shape) {
    uint32_t owner = 0;
    memcpy(&owner, key.data(), shape.ownerBytes);
    return owner;
}

template <typename Bytes>
uint16_t ItemNumberOf(const Bytes& key) {
    return pdk::ReadPacked<uint16_t>(key.data(), 0);
}

}  // namespace

size_t RecordStore::KeyIndex::Home(uint64_t key) const {
    // Entry numbers and item numbers are dense: mix them so that neighbours
    // spread over the table.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return static_cast<size_t>(key) & (cells_.size() - 1);
}

uint32_t RecordStore::KeyIndex::Find(uint64_t key) const {
    if (cells_.empty()) return kNoSlot;
    const size_t mask = cells_.size() - 1;
    for (size_t at = Home(key);; at = (at + 1) & mask) {
        const Cell& cell = cells_[at];
        if (cell.slot == kNoSlot) return kNoSlot;
        if (cell.key == key) return cell.slot;
    }
}

void RecordStore::KeyIndex::Grow() {
    std::vector<Cell, LargeTableAllocator<Cell>> old = std::move(cells_);
    cells_.assign(old.empty() ? 16 : old.size() * 2, Cell{0, kNoSlot});
    used_ = 0;
    for (const Cell& cell : old) {
        if (cell.slot != kNoSlot) Insert(cell.key, cell.slot);
    }
}

void RecordStore::KeyIndex::Insert(uint64_t key, uint32_t slot) {
    if ((used_ + 1) * 2 > cells_.size()) Grow();
    const size_t mask = cells_.size() - 1;
    size_t at = Home(key);
    while (cells_[at].slot != kNoSlot) at = (at + 1) & mask;
    cells_[at] = Cell{key, slot};
    ++used_;
}

// Removal without markers: later cells of the same probe run move back into
// the hole when their home position allows it.
void RecordStore::KeyIndex::Erase(uint64_t key) {
    if (cells_.empty()) return;
    const size_t mask = cells_.size() - 1;
    size_t hole = Home(key);
    while (cells_[hole].slot != kNoSlot && cells_[hole].key != key) hole = (hole + 1) & mask;
    if (cells_[hole].slot == kNoSlot) return;
    for (size_t at = (hole + 1) & mask; cells_[at].slot != kNoSlot; at = (at + 1) & mask) {
        const size_t home = Home(cells_[at].key);
        // The cell may move to the hole if its home is not in (hole, at].
        const bool homeBetween = hole < at ? (home > hole && home <= at) : (home > hole || home <= at);
        if (homeBetween) continue;
        cells_[hole] = cells_[at];
        hole = at;
    }
    cells_[hole] = Cell{0, kNoSlot};
    --used_;
}

void RecordStore::KeyIndex::Clear() {
    cells_.clear();
    used_ = 0;
}

template <typename Table>
void RecordStore::KeyIndex::MoveBelow(uint64_t limit, Table& table) {
    if (used_ == 0) return;
    std::vector<Cell, LargeTableAllocator<Cell>> old = std::move(cells_);
    cells_.assign(old.size(), Cell{0, kNoSlot});
    used_ = 0;
    for (const Cell& cell : old) {
        if (cell.slot == kNoSlot) continue;
        if (cell.key < limit) {
            table[static_cast<size_t>(cell.key)] = cell.slot;
        } else {
            Insert(cell.key, cell.slot);
        }
    }
}

void RecordStore::OwnerIndex::Set(uint32_t owner, uint32_t slot, size_t records) {
    // The table widens (at least doubling) to take an owner below the bound;
    // owners held in the hash table that it now covers move into it.
    if (owner >= dense_.size() && owner < 2 * records + 4096) {
        const size_t size = std::max<size_t>(size_t{owner} + 1, dense_.size() * 2);
        dense_.resize(size, kNoSlot);
        sparse_.MoveBelow(size, dense_);
    }
    if (owner < dense_.size()) {
        dense_[owner] = slot;
        return;
    }
    sparse_.Erase(owner);
    sparse_.Insert(owner, slot);
}

void RecordStore::OwnerIndex::Erase(uint32_t owner) {
    if (owner < dense_.size()) {
        dense_[owner] = kNoSlot;
    } else {
        sparse_.Erase(owner);
    }
}

void RecordStore::OwnerIndex::Clear() {
    dense_ = {};
    sparse_.Clear();
}

KeyLayout RecordStore::LayoutOf(uint32_t tag) const {
    auto set = layouts_.find(tag);
    if (set != layouts_.end()) return set->second;
    for (const BuiltInLayout& row : kBuiltInLayouts) {
        if (row.tag == tag) return row.layout;
    }
    return KeyLayout::Other;
}

void RecordStore::SetLayout(uint32_t tag, KeyLayout layout) {
    layouts_[tag] = layout;
    auto list = records_.find(tag);
    if (list == records_.end() || list->second.layout == layout) return;
    list->second.layout = layout;
    RebuildOwners(list->second);
}

RecordStore::KeyBytes RecordStore::Normalized(uint32_t tag, const void* key) const {
    return NormalizedIn(LayoutOf(tag), key);
}

RecordStore::KeyBytes RecordStore::NormalizedIn(KeyLayout layout, const void* key) {
    KeyBytes bytes{};
    if (key != nullptr) memcpy(bytes.data(), key, ShapeOf(layout).UsedBytes());
    return bytes;
}

void RecordStore::WriteKeyBack(uint32_t tag, const KeyBytes& from, void* key) const {
    memcpy(key, from.data(), ShapeOf(LayoutOf(tag)).UsedBytes());
}

const RecordStore::TagRecords* RecordStore::TagOf(uint32_t tag) const {
    auto list = records_.find(tag);
    return list == records_.end() ? nullptr : &list->second;
}

RecordStore::TagRecords& RecordStore::TagFor(uint32_t tag) {
    auto list = records_.find(tag);
    if (list != records_.end()) return list->second;
    TagRecords& records = records_[tag];
    records.layout = LayoutOf(tag);
    return records;
}

// Along the owner's chain, whose incis rise, for its first incidences; the
// farther ones through byKey.
uint32_t RecordStore::SlotOf(const TagRecords& records, const KeyBytes& key) {
    const LayoutShape shape = ShapeOf(records.layout);
    const int16_t inci = InciOf(key, shape);
    uint32_t at = records.byOwner.Find(OwnerOf(key, shape));
    for (int position = 0; position < kChainedIncidences; ++position) {
        if (at == kNoSlot) return kNoSlot;
        const int16_t chained = InciOf(records.slots[at].key, shape);
        if (chained == inci) return at;
        if (chained > inci) return kNoSlot;
        at = records.slots[at].nextOfOwner;
    }
    return at == kNoSlot ? kNoSlot : records.byKey.Find(KeyValue(key));
}

uint32_t RecordStore::ChainedSlot(const TagRecords& records, uint32_t lowest, int position) {
    uint32_t at = lowest;
    for (int step = 0; step < position && at != kNoSlot; ++step) at = records.slots[at].nextOfOwner;
    return at;
}

// After `added` joined its owner's chain: when it lies beyond the first
// kChainedIncidences, byKey takes it; when it lies among them, it pushed the
// last of them beyond, and byKey takes that one.
void RecordStore::IndexFarKeys(TagRecords& records, uint32_t lowest, uint32_t added) {
    uint32_t far = added;
    uint32_t at = lowest;
    for (int position = 0; position < kChainedIncidences && at != kNoSlot; ++position) {
        if (at == added) {
            far = ChainedSlot(records, added, kChainedIncidences - position);
            break;
        }
        at = records.slots[at].nextOfOwner;
    }
    if (far == kNoSlot || records.slots[far].keyIndexed) return;
    records.byKey.Insert(KeyValue(records.slots[far].key), far);
    records.slots[far].keyIndexed = true;
}

// After a record left its owner's chain: the first incidence beyond the
// chained ones, if any, moved among them and leaves byKey.
void RecordStore::UnindexFarKey(TagRecords& records, uint32_t lowest) {
    const uint32_t moved = ChainedSlot(records, lowest, kChainedIncidences - 1);
    if (moved == kNoSlot || !records.slots[moved].keyIndexed) return;
    records.byKey.Erase(KeyValue(records.slots[moved].key));
    records.slots[moved].keyIndexed = false;
}

const RecordStore::Record* RecordStore::FindRecord(uint32_t tag, const KeyBytes& key) const {
    const TagRecords* records = TagOf(tag);
    if (records == nullptr) return nullptr;
    const uint32_t slot = SlotOf(*records, key);
    return slot == kNoSlot ? nullptr : &records->slots[slot];
}

RecordStore::Record* RecordStore::FindRecord(uint32_t tag, const KeyBytes& key) {
    return const_cast<Record*>(static_cast<const RecordStore*>(this)->FindRecord(tag, key));
}

RecordFault RecordStore::FaultOf(uint32_t tag, const KeyBytes& key) const {
    if (faults_.empty()) return RecordFault{};
    auto fault = faults_.find({tag, key});
    return fault == faults_.end() ? RecordFault{} : fault->second;
}

// The slot of the owner's lowest incidence, kNoSlot when it has none. A file
// is loaded, and a tag's index rebuilt, in host order, where an owner's
// incidences mostly follow each other: when the record before in host order
// (`before`, indexed already) has the same owner, the lowest is found from it
// along the chain (incis rise along it, and the lowest's previous is the
// highest), without a look-up in the index. The walk is cut off after the
// owner's chained incidences: an owner of thousands of incidences would make
// every append walk all of them, and the index answers in constant time.
uint32_t RecordStore::LowestOfOwner(const TagRecords& records, uint32_t owner, uint32_t before) {
    const LayoutShape shape = ShapeOf(records.layout);
    const auto& slots = records.slots;
    if (before == kNoSlot || OwnerOf(slots[before].key, shape) != owner) return records.byOwner.Find(owner);
    uint32_t at = before;
    for (int step = 0; InciOf(slots[slots[at].previousOfOwner].key, shape) < InciOf(slots[at].key, shape); ++step) {
        if (step == kChainedIncidences) return records.byOwner.Find(owner);
        at = slots[at].previousOfOwner;
    }
    return at;
}

// Owner index: the owner's incidences are chained in inci order from the
// lowest, which the index holds. New incidences are mostly the highest, so
// the search from the back (the lowest's previous) is short.
void RecordStore::IndexOwner(TagRecords& records, uint32_t slot) {
    const LayoutShape shape = ShapeOf(records.layout);
    auto& slots = records.slots;
    Record& record = slots[slot];
    const uint32_t owner = OwnerOf(record.key, shape);
    const int16_t inci = InciOf(record.key, shape);
    if (records.layout == KeyLayout::Other) ++records.itemNumbers[ItemNumberOf(record.key)];
    const uint32_t lowest = LowestOfOwner(records, owner, record.previous);
    if (lowest == kNoSlot) {
        records.byOwner.Set(owner, slot, records.count);
        record.previousOfOwner = slot;
        record.nextOfOwner = kNoSlot;
        return;
    }
    // The first incidence above the new one, from the back; none: it is the highest.
    uint32_t above = kNoSlot;
    for (uint32_t at = slots[lowest].previousOfOwner; InciOf(slots[at].key, shape) > inci;
         at = slots[at].previousOfOwner) {
        above = at;
        if (at == lowest) break;
    }
    // The new incidence goes between `below` and `above`, and becomes the
    // previous of `successor`: `above`, or for a new highest the lowest.
    const uint32_t successor = above == kNoSlot ? lowest : above;
    const uint32_t below = slots[successor].previousOfOwner;
    record.previousOfOwner = below;
    record.nextOfOwner = above;
    slots[successor].previousOfOwner = slot;
    if (above == lowest) {
        records.byOwner.Set(owner, slot, records.count);
        IndexFarKeys(records, slot, slot);
    } else {
        slots[below].nextOfOwner = slot;
        IndexFarKeys(records, lowest, slot);
    }
}

void RecordStore::UnindexOwner(TagRecords& records, uint32_t slot) {
    const LayoutShape shape = ShapeOf(records.layout);
    auto& slots = records.slots;
    Record& record = slots[slot];
    const uint32_t owner = OwnerOf(record.key, shape);
    if (record.keyIndexed) {
        records.byKey.Erase(KeyValue(record.key));
        record.keyIndexed = false;
    }
    uint32_t lowest = records.byOwner.Find(owner);
    if (lowest == slot) {
        lowest = record.nextOfOwner;
        if (lowest == kNoSlot) {
            records.byOwner.Erase(owner);
        } else {
            slots[lowest].previousOfOwner = record.previousOfOwner;
            records.byOwner.Set(owner, lowest, records.count);
        }
    } else if (lowest != kNoSlot) {
        slots[record.previousOfOwner].nextOfOwner = record.nextOfOwner;
        const uint32_t after = record.nextOfOwner == kNoSlot ? lowest : record.nextOfOwner;
        slots[after].previousOfOwner = record.previousOfOwner;
    }
    record.nextOfOwner = kNoSlot;
    record.previousOfOwner = kNoSlot;
    if (lowest != kNoSlot) UnindexFarKey(records, lowest);
    if (records.layout == KeyLayout::Other) {
        auto used = records.itemNumbers.find(ItemNumberOf(record.key));
        if (used != records.itemNumbers.end() && --used->second == 0) records.itemNumbers.erase(used);
    }
}

void RecordStore::RebuildOwners(TagRecords& records) {
    records.byOwner.Clear();
    records.byKey.Clear();
    records.itemNumbers.clear();
    for (size_t slot = 0; slot < records.slots.size(); ++slot) records.slots[slot].keyIndexed = false;
    for (uint32_t slot = records.first; slot != kNoSlot; slot = records.slots[slot].next) IndexOwner(records, slot);
}

void RecordStore::Append(TagRecords& records, const KeyBytes& key, std::vector<uint8_t> bytes) {
    uint32_t slot;
    if (!records.freeSlots.empty()) {
        slot = records.freeSlots.back();
        records.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(records.slots.size());
        records.slots.emplace_back();
    }
    Record& record = records.slots[slot];
    record.key = key;
    record.bytes = std::move(bytes);
    record.live = true;
    record.previous = records.last;
    record.next = kNoSlot;
    if (records.last == kNoSlot) {
        records.first = slot;
    } else {
        records.slots[records.last].next = slot;
    }
    records.last = slot;
    ++records.count;
    IndexOwner(records, slot);
}

void RecordStore::Remove(TagRecords& records, uint32_t slot) {
    Record& record = records.slots[slot];
    UnindexOwner(records, slot);
    if (record.previous == kNoSlot) {
        records.first = record.next;
    } else {
        records.slots[record.previous].next = record.next;
    }
    if (record.next == kNoSlot) {
        records.last = record.previous;
    } else {
        records.slots[record.next].previous = record.previous;
    }
    record = Record{};
    records.freeSlots.push_back(slot);
    --records.count;
}

// A new key for a record whose owner and host position stay.
void RecordStore::Rekey(TagRecords& records, uint32_t slot, const KeyBytes& key) {
    Record& record = records.slots[slot];
    if (record.keyIndexed) records.byKey.Erase(KeyValue(record.key));
    record.key = key;
    if (record.keyIndexed) records.byKey.Insert(KeyValue(key), slot);
}

// A put always ends with a record of the tag: the tag's records are looked
// up once, and their layout names the key's bytes.
void RecordStore::Put(uint32_t tag, const _dataid& key, std::vector<uint8_t> bytes) {
    TagRecords& records = TagFor(tag);
    const KeyBytes normalized = NormalizedIn(records.layout, &key);
    const uint32_t slot = SlotOf(records, normalized);
    if (slot != kNoSlot) {
        records.slots[slot].bytes = std::move(bytes);
        return;
    }
    Append(records, normalized, std::move(bytes));
}

const std::vector<uint8_t>* RecordStore::Find(uint32_t tag, const _dataid& key) const {
    const Record* record = FindRecord(tag, Normalized(tag, &key));
    return record == nullptr ? nullptr : &record->bytes;
}

bool RecordStore::Erase(uint32_t tag, const _dataid& key) {
    auto list = records_.find(tag);
    if (list == records_.end()) return false;
    const uint32_t slot = SlotOf(list->second, Normalized(tag, &key));
    if (slot == kNoSlot) return false;
    Remove(list->second, slot);
    return true;
}

std::vector<_dataid> RecordStore::Keys(uint32_t tag) const {
    std::vector<_dataid> keys;
    const TagRecords* records = TagOf(tag);
    if (records == nullptr) return keys;
    keys.reserve(records->count);
    for (uint32_t slot = records->first; slot != kNoSlot; slot = records->slots[slot].next) {
        _dataid key{};
        memcpy(key.bytes, records->slots[slot].key.data(), sizeof key.bytes);
        keys.push_back(key);
    }
    return keys;
}

size_t RecordStore::Count(uint32_t tag) const {
    const TagRecords* records = TagOf(tag);
    return records == nullptr ? 0 : records->count;
}

std::vector<uint32_t> RecordStore::Tags() const {
    std::vector<uint32_t> tags;
    for (const auto& list : records_) {
        if (list.second.count != 0) tags.push_back(list.first);
    }
    return tags;
}

bool RecordStore::SetOrder(uint32_t tag, const std::vector<_dataid>& order) {
    auto list = records_.find(tag);
    const size_t count = list == records_.end() ? 0 : list->second.count;
    if (order.size() != count) return false;
    if (count == 0) return true;
    TagRecords& records = list->second;
    std::vector<uint32_t> slots;
    slots.reserve(count);
    std::vector<bool> taken(records.slots.size(), false);
    for (const _dataid& key : order) {
        const uint32_t slot = SlotOf(records, Normalized(tag, &key));
        if (slot == kNoSlot || taken[slot]) return false;
        taken[slot] = true;
        slots.push_back(slot);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        Record& record = records.slots[slots[i]];
        record.previous = i == 0 ? kNoSlot : slots[i - 1];
        record.next = i + 1 == slots.size() ? kNoSlot : slots[i + 1];
    }
    records.first = slots.front();
    records.last = slots.back();
    return true;
}

void RecordStore::Clear() {
    records_.clear();
    layouts_.clear();
    faults_.clear();
}

void RecordStore::FailRecord(uint32_t tag, const _dataid& key, RecordFault fault) {
    faults_[{tag, Normalized(tag, &key)}] = fault;
}

void RecordStore::ClearFaults() { faults_.clear(); }

int16_t RecordStore::Load(uint32_t tag, void* key, void* buffer, int32_t* size) const {
    if (key == nullptr || size == nullptr) return 0;
    const KeyBytes normalized = Normalized(tag, key);
    const Record* record = FindRecord(tag, normalized);
    const RecordFault fault = FaultOf(tag, normalized);
    if (record == nullptr || fault.kind == RecordFault::Kind::Fail) return 0;
    const bool deliverGiven = fault.kind == RecordFault::Kind::Deliver;
    if (buffer == nullptr) {
        *size = deliverGiven ? fault.size : static_cast<int32_t>(record->bytes.size());
        return 1;
    }
    size_t copied = std::min(Capacity(*size), record->bytes.size());
    if (deliverGiven) copied = std::min(copied, Capacity(fault.size));
    if (copied != 0) memcpy(buffer, record->bytes.data(), copied);
    *size = deliverGiven ? fault.size : static_cast<int32_t>(copied);
    return 1;
}

int16_t RecordStore::Save(uint32_t tag, const void* key, const void* buffer, int32_t size) {
    if (key == nullptr || size < 0 || (buffer == nullptr && size > 0)) return 0;
    const KeyBytes normalized = Normalized(tag, key);
    Record* record = FindRecord(tag, normalized);
    const RecordFault fault = FaultOf(tag, normalized);
    if (fault.kind == RecordFault::Kind::Fail) return 0;
    if (record == nullptr && !IsNextFreeIncidence(tag, normalized)) return 0;
    size_t written = static_cast<size_t>(size);
    if (fault.kind == RecordFault::Kind::Deliver) written = std::min(written, Capacity(fault.size));
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (record == nullptr) {
        _dataid added{};
        memcpy(added.bytes, normalized.data(), sizeof added.bytes);
        Put(tag, added, std::vector<uint8_t>(bytes, bytes + written));
        return 1;
    }
    record->bytes.assign(bytes, bytes + written);
    return 1;
}

// Incidences of an owner run from 0 without gaps (Delete closes them), so a
// missing key is the owner's next one when it is inci 0 or follows a record
// the owner has; storing any other key would leave a gap that no walk from
// inci 0 reaches.
bool RecordStore::IsNextFreeIncidence(uint32_t tag, const KeyBytes& key) const {
    const LayoutShape shape = ShapeOf(LayoutOf(tag));
    const int16_t inci = InciOf(key, shape);
    if (inci < 0) return false;
    if (inci == 0) return true;
    KeyBytes previous = key;
    SetInci(previous, shape, static_cast<int16_t>(inci - 1));
    return FindRecord(tag, previous) != nullptr;
}

bool RecordStore::ChooseNewKey(uint32_t tag, KeyBytes& key) const {
    const KeyLayout layout = LayoutOf(tag);
    const LayoutShape shape = ShapeOf(layout);
    const TagRecords* records = TagOf(tag);
    if (layout == KeyLayout::Other && ItemNumberOf(key) == kNewItemNumber) {
        uint32_t highest = 0;
        if (records != nullptr && !records->itemNumbers.empty()) highest = records->itemNumbers.rbegin()->first;
        if (highest + 1 >= kNewItemNumber) return false;
        const auto cmper = static_cast<uint16_t>(highest + 1);
        pdk::WritePacked(key.data(), 0, cmper);
    }
    if (InciOf(key, shape) == kNewIncidence) {
        int32_t highest = -1;
        const uint32_t lowest = records == nullptr ? kNoSlot : records->byOwner.Find(OwnerOf(key, shape));
        if (lowest != kNoSlot) {
            const Record& highestRecord = records->slots[records->slots[lowest].previousOfOwner];
            highest = std::max<int32_t>(highest, InciOf(highestRecord.key, shape));
        }
        if (highest + 1 > INT16_MAX) return false;
        SetInci(key, shape, static_cast<int16_t>(highest + 1));
    }
    return true;
}

int16_t RecordStore::Create(uint32_t tag, void* key, const void* buffer, int32_t size) {
    if (key == nullptr || size < 0 || (buffer == nullptr && size > 0)) return 0;
    KeyBytes chosen = Normalized(tag, key);
    if (!ChooseNewKey(tag, chosen)) return 0;
    if (FindRecord(tag, chosen) != nullptr || FaultOf(tag, chosen).kind == RecordFault::Kind::Fail) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    Append(TagFor(tag), chosen, std::vector<uint8_t>(bytes, bytes + size));
    WriteKeyBack(tag, chosen, key);
    return 1;
}

int16_t RecordStore::Delete(uint32_t tag, const void* key) {
    if (key == nullptr) return 0;
    const KeyBytes normalized = Normalized(tag, key);
    auto list = records_.find(tag);
    if (list == records_.end()) return 0;
    TagRecords& records = list->second;
    const uint32_t slot = SlotOf(records, normalized);
    if (slot == kNoSlot || FaultOf(tag, normalized).kind == RecordFault::Kind::Fail) return 0;
    // The owner's later incidences, which close the gap once the record is gone.
    const LayoutShape shape = ShapeOf(records.layout);
    const int16_t deletedInci = InciOf(normalized, shape);
    std::vector<uint32_t> later;
    for (uint32_t at = records.byOwner.Find(OwnerOf(normalized, shape)); at != kNoSlot;
         at = records.slots[at].nextOfOwner) {
        if (InciOf(records.slots[at].key, shape) > deletedInci) later.push_back(at);
    }
    Remove(records, slot);
    // Later incidences of the same owner move down by one, in place in the
    // host order; their order among themselves stays.
    for (uint32_t moved : later) {
        KeyBytes shifted = records.slots[moved].key;
        SetInci(shifted, shape, static_cast<int16_t>(InciOf(shifted, shape) - 1));
        Rekey(records, moved, shifted);
    }
    return 1;
}

int16_t RecordStore::Step(uint32_t tag, void* key, void* buffer, uint32_t size, int direction) const {
    if (key == nullptr) return 0;
    const TagRecords* records = TagOf(tag);
    if (records == nullptr) return 0;
    const uint32_t slot = SlotOf(*records, Normalized(tag, key));
    if (slot == kNoSlot) return 0;
    const Record& here = records->slots[slot];
    const uint32_t target = direction > 0 ? here.next : here.previous;
    if (target == kNoSlot) return 0;
    const Record& found = records->slots[target];
    WriteKeyBack(tag, found.key, key);
    const size_t copied = std::min<size_t>(size, found.bytes.size());
    if (buffer != nullptr && copied != 0) memcpy(buffer, found.bytes.data(), copied);
    return 1;
}

namespace {

RecordStore& Store() { return CurrentDocument().records; }

int16_t LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t) {
    return Store().Load(tag, key, buffer, size);
}
int16_t SaveEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) {
    return Store().Save(tag, key, buffer, size);
}
int16_t CreateEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) {
    return Store().Create(tag, key, buffer, size);
}
int16_t DeleteEData(uint32_t tag, void* key, uint32_t) { return Store().Delete(tag, key); }
int16_t NextEData(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t) {
    return Store().Step(tag, key, buffer, size, +1);
}
int16_t PreviousEData(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t) {
    return Store().Step(tag, key, buffer, size, -1);
}

}  // namespace

void InstallRecordHandlers(Handlers& handlers) {
    handlers.NX_LoadEData = LoadEData;
    handlers.NX_SaveEData = SaveEData;
    handlers.NX_CreateEData = CreateEData;
    handlers.NX_DeleteEData = DeleteEData;
    handlers.NX_NextEData = NextEData;
    handlers.NX_PreviousEData = PreviousEData;
}

}  // namespace simhost
