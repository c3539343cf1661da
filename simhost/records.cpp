#include "records.h"

#include <algorithm>
#include <cstring>

#include "document.h"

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
    {MakeTag('e', 'd', 'I', 'M'), KeyLayout::EntryDetail},   // articulations on an entry
    {MakeTag('E', '\x03', 'T', 'P'), KeyLayout::EntryDetail}, // tuplet definitions on an entry
    {MakeTag('d', 't', 'M', 'E'), KeyLayout::Detail},         // MIDI expressions of a cell
};

constexpr uint16_t kNewItemNumber = 0xFFFF;
constexpr int16_t kNewIncidence = -1;

template <typename Bytes>
int16_t InciOf(const Bytes& key, LayoutShape shape) {
    int16_t inci;
    memcpy(&inci, key.data() + shape.inciOffset, sizeof inci);
    return inci;
}

template <typename Bytes>
void SetInci(Bytes& key, LayoutShape shape, int16_t inci) {
    memcpy(key.data() + shape.inciOffset, &inci, sizeof inci);
}

template <typename Bytes>
bool SameOwner(const Bytes& a, const Bytes& b, LayoutShape shape) {
    return memcmp(a.data(), b.data(), shape.ownerBytes) == 0;
}

size_t Capacity(int32_t value) { return value < 0 ? 0 : static_cast<size_t>(value); }

}  // namespace

KeyLayout RecordStore::LayoutOf(uint32_t tag) const {
    auto set = layouts_.find(tag);
    if (set != layouts_.end()) return set->second;
    for (const BuiltInLayout& row : kBuiltInLayouts) {
        if (row.tag == tag) return row.layout;
    }
    return KeyLayout::Other;
}

void RecordStore::SetLayout(uint32_t tag, KeyLayout layout) { layouts_[tag] = layout; }

RecordStore::KeyBytes RecordStore::Normalized(uint32_t tag, const void* key) const {
    KeyBytes bytes{};
    if (key != nullptr) memcpy(bytes.data(), key, ShapeOf(LayoutOf(tag)).UsedBytes());
    return bytes;
}

void RecordStore::WriteKeyBack(uint32_t tag, const KeyBytes& from, void* key) const {
    memcpy(key, from.data(), ShapeOf(LayoutOf(tag)).UsedBytes());
}

const RecordStore::Record* RecordStore::FindRecord(uint32_t tag, const KeyBytes& key) const {
    auto list = records_.find(tag);
    if (list == records_.end()) return nullptr;
    for (const Record& record : list->second) {
        if (record.key == key) return &record;
    }
    return nullptr;
}

RecordStore::Record* RecordStore::FindRecord(uint32_t tag, const KeyBytes& key) {
    return const_cast<Record*>(static_cast<const RecordStore*>(this)->FindRecord(tag, key));
}

RecordFault RecordStore::FaultOf(uint32_t tag, const KeyBytes& key) const {
    auto fault = faults_.find({tag, key});
    return fault == faults_.end() ? RecordFault{} : fault->second;
}

void RecordStore::Put(uint32_t tag, const _dataid& key, std::vector<uint8_t> bytes) {
    const KeyBytes normalized = Normalized(tag, &key);
    if (Record* existing = FindRecord(tag, normalized)) {
        existing->bytes = std::move(bytes);
        return;
    }
    records_[tag].push_back({normalized, std::move(bytes)});
}

const std::vector<uint8_t>* RecordStore::Find(uint32_t tag, const _dataid& key) const {
    const Record* record = FindRecord(tag, Normalized(tag, &key));
    return record == nullptr ? nullptr : &record->bytes;
}

bool RecordStore::Erase(uint32_t tag, const _dataid& key) {
    auto list = records_.find(tag);
    if (list == records_.end()) return false;
    const KeyBytes normalized = Normalized(tag, &key);
    auto& records = list->second;
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const Record& record) { return record.key == normalized; });
    if (found == records.end()) return false;
    records.erase(found);
    return true;
}

std::vector<_dataid> RecordStore::Keys(uint32_t tag) const {
    std::vector<_dataid> keys;
    auto list = records_.find(tag);
    if (list == records_.end()) return keys;
    for (const Record& record : list->second) {
        _dataid key{};
        memcpy(key.bytes, record.key.data(), sizeof key.bytes);
        keys.push_back(key);
    }
    return keys;
}

size_t RecordStore::Count(uint32_t tag) const {
    auto list = records_.find(tag);
    return list == records_.end() ? 0 : list->second.size();
}

bool RecordStore::SetOrder(uint32_t tag, const std::vector<_dataid>& order) {
    auto list = records_.find(tag);
    const size_t count = list == records_.end() ? 0 : list->second.size();
    if (order.size() != count) return false;
    std::vector<Record> reordered;
    for (const _dataid& key : order) {
        const KeyBytes normalized = Normalized(tag, &key);
        const Record* record = FindRecord(tag, normalized);
        bool repeated = std::any_of(reordered.begin(), reordered.end(),
                                    [&](const Record& taken) { return taken.key == normalized; });
        if (record == nullptr || repeated) return false;
        reordered.push_back(*record);
    }
    if (count != 0) list->second = std::move(reordered);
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
    memcpy(buffer, record->bytes.data(), copied);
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
    const LayoutShape shape = ShapeOf(LayoutOf(tag));
    auto list = records_.find(tag);
    static const std::vector<Record> none;
    const std::vector<Record>& records = list == records_.end() ? none : list->second;
    if (LayoutOf(tag) == KeyLayout::Other) {
        uint16_t cmper;
        memcpy(&cmper, key.data(), sizeof cmper);
        if (cmper == kNewItemNumber) {
            uint32_t highest = 0;
            for (const Record& record : records) {
                uint16_t used;
                memcpy(&used, record.key.data(), sizeof used);
                highest = std::max<uint32_t>(highest, used);
            }
            if (highest + 1 >= kNewItemNumber) return false;
            cmper = static_cast<uint16_t>(highest + 1);
            memcpy(key.data(), &cmper, sizeof cmper);
        }
    }
    if (InciOf(key, shape) == kNewIncidence) {
        int32_t highest = -1;
        for (const Record& record : records) {
            if (SameOwner(record.key, key, shape)) highest = std::max<int32_t>(highest, InciOf(record.key, shape));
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
    records_[tag].push_back({chosen, std::vector<uint8_t>(bytes, bytes + size)});
    WriteKeyBack(tag, chosen, key);
    return 1;
}

int16_t RecordStore::Delete(uint32_t tag, const void* key) {
    if (key == nullptr) return 0;
    const KeyBytes normalized = Normalized(tag, key);
    if (FindRecord(tag, normalized) == nullptr || FaultOf(tag, normalized).kind == RecordFault::Kind::Fail) return 0;
    _dataid erased{};
    memcpy(erased.bytes, normalized.data(), sizeof erased.bytes);
    Erase(tag, erased);
    // Close the gap: later incidences of the same owner move down by one.
    const LayoutShape shape = ShapeOf(LayoutOf(tag));
    const int16_t deletedInci = InciOf(normalized, shape);
    for (Record& record : records_[tag]) {
        const int16_t inci = InciOf(record.key, shape);
        if (SameOwner(record.key, normalized, shape) && inci > deletedInci) {
            SetInci(record.key, shape, static_cast<int16_t>(inci - 1));
        }
    }
    return 1;
}

int16_t RecordStore::Step(uint32_t tag, void* key, void* buffer, uint32_t size, int direction) const {
    if (key == nullptr) return 0;
    auto list = records_.find(tag);
    if (list == records_.end()) return 0;
    const std::vector<Record>& records = list->second;
    const KeyBytes normalized = Normalized(tag, key);
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const Record& record) { return record.key == normalized; });
    if (found == records.end()) return 0;
    const auto position = found - records.begin() + direction;
    if (position < 0 || position >= static_cast<std::ptrdiff_t>(records.size())) return 0;
    const Record& target = records[static_cast<size_t>(position)];
    WriteKeyBack(tag, target.key, key);
    if (buffer != nullptr) memcpy(buffer, target.bytes.data(), std::min<size_t>(size, target.bytes.size()));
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
