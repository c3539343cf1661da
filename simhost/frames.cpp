#include "frames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <set>

#include "document.h"
#include "simhost.h"

#if defined(__SANITIZE_ADDRESS__)
#define SIMHOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMHOST_ASAN 1
#endif
#endif
#if defined(SIMHOST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace simhost {

// ---- EntryStore -------------------------------------------------------------

std::vector<EXENTRY>& EntryStore::Entries(int16_t measure, int16_t staff, int16_t layer) {
    const CellKey key{measure, staff, layer};
    // A score is read cell after cell in order: a new last cell goes to the
    // end without a search.
    if (cells.empty() || std::prev(cells.end())->first < key)
        return cells.emplace_hint(cells.end(), key, Cell{})->second.entries;
    return cells[key].entries;
}

std::vector<EXTUPLET>& EntryStore::Tuplets(int16_t measure, int16_t staff, int16_t layer) {
    return cells[CellKey{measure, staff, layer}].tuplets;
}

EXENTRY* EntryStore::FindEntry(int32_t entryNumber) {
    if (entryNumber == 0) return nullptr;
    for (auto& cell : cells) {
        for (EXENTRY& entry : cell.second.entries) {
            if (entry.entryNumber == entryNumber) return &entry;
        }
    }
    return nullptr;
}

bool EntryStore::FindEntryCell(int32_t entryNumber, CellKey& key) const {
    if (entryNumber == 0) return false;
    for (const auto& cell : cells) {
        for (const EXENTRY& entry : cell.second.entries) {
            if (entry.entryNumber == entryNumber) {
                key = cell.first;
                return true;
            }
        }
    }
    return false;
}

int32_t EntryStore::HighestEntryNumber() const {
    int32_t highest = 0;
    for (const auto& cell : cells) {
        for (const EXENTRY& entry : cell.second.entries) {
            if (entry.entryNumber > highest) highest = entry.entryNumber;
        }
    }
    return highest;
}

void EntryStore::NumberNewEntries() {
    int32_t next = HighestEntryNumber();
    for (auto& cell : cells) {
        for (EXENTRY& entry : cell.second.entries) {
            if (entry.entryNumber == 0) entry.entryNumber = ++next;
        }
    }
}

// ---- Frames -----------------------------------------------------------------

namespace {

// The entry array of a frame, followed by guard records that hold a fixed
// pattern: a plug-in that writes past its last entry changes the pattern
// (inside the allocation, where no sanitizer sees it), and the frame
// callbacks look at it before they use the frame.
class GuardedEntries {
public:
    static constexpr size_t kGuardRecords = 2;
    static constexpr uint8_t kGuardByte = 0xFD;

    void Assign(const std::vector<EXENTRY>& records) {
        storage_ = records;
        count_ = records.size();
        Seal();
    }
    size_t size() const { return count_; }
    // Null for no entries, as the host hands out an empty frame.
    EXENTRY* data() { return count_ == 0 ? nullptr : storage_.data(); }
    const EXENTRY& operator[](size_t index) const { return storage_[index]; }
    std::vector<EXENTRY> Records() const {
        return std::vector<EXENTRY>(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(count_));
    }
    void Insert(size_t at, size_t added) {
        storage_.resize(count_);
        storage_.insert(storage_.begin() + static_cast<std::ptrdiff_t>(at), added, EXENTRY{});
        count_ += added;
        Seal();
    }
    void Erase(size_t from, size_t to) {
        storage_.resize(count_);
        storage_.erase(storage_.begin() + static_cast<std::ptrdiff_t>(from),
                       storage_.begin() + static_cast<std::ptrdiff_t>(to));
        count_ -= to - from;
        Seal();
    }
    // The first guard byte that lost its pattern, counted from the end of
    // the last entry; -1 when the guard is whole. An empty frame hands out no
    // array, so it has nothing to overrun.
    int FirstOverrun() const {
        if (count_ == 0) return -1;
        const auto* guard = reinterpret_cast<const uint8_t*>(storage_.data() + count_);
        for (size_t i = 0; i < kGuardRecords * sizeof(EXENTRY); ++i) {
            if (guard[i] != kGuardByte) return static_cast<int>(i);
        }
        return -1;
    }
    // Writes the guard afresh.
    void Seal() {
        storage_.resize(count_ + kGuardRecords);
        memset(static_cast<void*>(storage_.data() + count_), kGuardByte, kGuardRecords * sizeof(EXENTRY));
    }

private:
    std::vector<EXENTRY> storage_;
    size_t count_ = 0;
};

// A frame handed out to the plug-in: the header it sees, the arrays behind
// it, and the cell it was loaded from.
struct HostFrame {
    EXTGF2005a* header = nullptr;
    EntryStore::CellKey cell;
    GuardedEntries entries;
    std::vector<EXTUPLET> tuplets;

    // Points the header at the current arrays.
    void Publish() {
        header->entries = entries.data();
        header->entryCount = static_cast<int16_t>(entries.size());
        header->tuplets = tuplets.empty() ? nullptr : tuplets.data();
        header->tupletCount = static_cast<int16_t>(tuplets.size());
    }
};

struct FrameRegistry {
    std::map<const EXTGF2005a*, std::unique_ptr<HostFrame>> live;
    // Headers of the most recently freed frames, oldest first. While kept
    // they are not released, so no later frame can take their address; the
    // oldest is released once more than kFreedHeadersKept are kept, so that a
    // long run does not hold one header per frame it ever loaded.
    std::set<const EXTGF2005a*> freed;
    std::deque<EXTGF2005a*> freedOrder;
    std::vector<std::string> violations;
    int16_t serial = 0;
};

// Allocated once and never destroyed: kept headers stay reachable to the end
// of the process.
FrameRegistry& Registry() {
    static FrameRegistry* registry = new FrameRegistry;
    return *registry;
}

constexpr size_t kMaxFrameRecords = 32767;
constexpr size_t kFreedHeadersKept = 1024;

// Keeps a freed header, releasing the oldest kept one beyond the limit.
void KeepFreedHeader(FrameRegistry& registry, EXTGF2005a* header) {
    registry.freed.insert(header);
    registry.freedOrder.push_back(header);
    if (registry.freedOrder.size() <= kFreedHeadersKept) return;
    EXTGF2005a* oldest = registry.freedOrder.front();
    registry.freedOrder.pop_front();
    registry.freed.erase(oldest);
#if defined(SIMHOST_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(oldest, sizeof *oldest);
#endif
    delete oldest;
}

void RecordViolation(const char* callback, const EXTGF2005a* frame, const char* what) {
    char text[160];
    snprintf(text, sizeof text, "%s: %s %p", callback, what, static_cast<const void*>(frame));
    Registry().violations.push_back(text);
}

// A write past the frame's last entry, recorded once with the callback
// that found it; the guard is written afresh after it.
void CheckGuard(HostFrame& host, const char* callback) {
    const int overrun = host.entries.FirstOverrun();
    if (overrun < 0) return;
    char text[256];
    snprintf(text, sizeof text,
             "%s: frame %p (measure %d, staff %d, layer %d) was written past its %u entries: byte %d of entry "
             "index %u, which the frame does not hold",
             callback, static_cast<const void*>(host.header), std::get<0>(host.cell), std::get<1>(host.cell),
             std::get<2>(host.cell), static_cast<unsigned>(host.entries.size()),
             overrun % static_cast<int>(sizeof(EXENTRY)),
             static_cast<unsigned>(host.entries.size() + static_cast<size_t>(overrun) / sizeof(EXENTRY)));
    Registry().violations.push_back(text);
    host.entries.Seal();
}

// The live frame at that address; null (and a recorded violation) for an
// address that is not a live frame.
HostFrame* LiveFrame(const EXTGF2005a* frame, const char* callback) {
    if (frame == nullptr) return nullptr;
    FrameRegistry& registry = Registry();
    auto found = registry.live.find(frame);
    if (found != registry.live.end()) {
        CheckGuard(*found->second, callback);
        return found->second.get();
    }
    RecordViolation(callback, frame,
                    registry.freed.count(frame) != 0 ? "frame already freed" : "frame never handed out");
    return nullptr;
}

// The tuplet definitions saved as details of the frame's entries: each
// replaces the definition of the tuplet record with the same entry and number,
// or joins the array as a new record. An entry's definitions are read from
// inci 0 up to the first missing one.
void AddSavedTupletDefinitions(const RecordStore& records, const GuardedEntries& entries,
                               std::vector<EXTUPLET>& tuplets) {
    for (size_t index = 0; index < entries.size() && index <= INT16_MAX; ++index) {
        const int32_t entryNumber = entries[index].entryNumber;
        if (entryNumber == 0) continue;
        for (int16_t number = 0; number < INT16_MAX; ++number) {
            const std::vector<uint8_t>* saved = records.Find(NX_TAG_TUPLET_DEF, EntryDetailKey(entryNumber, number));
            if (saved == nullptr) break;
            auto same = std::find_if(tuplets.begin(), tuplets.end(), [&](const EXTUPLET& tuplet) {
                return tuplet.entryIndex == static_cast<int16_t>(index) && tuplet.tupletNumber == number;
            });
            if (same == tuplets.end()) {
                EXTUPLET added{};
                added.entryIndex = static_cast<int16_t>(index);
                added.tupletNumber = number;
                same = tuplets.insert(tuplets.end(), added);
            }
            memset(same->definition, 0, sizeof same->definition);
            memcpy(same->definition, saved->data(), std::min(saved->size(), sizeof same->definition));
        }
    }
}

EXTGF2005a* LoadTGF(uint16_t first, int16_t slot, int16_t measure, int16_t layer, int16_t, uint32_t) {
    Document& document = CurrentDocument();
    const int16_t staff = StaffAtSlot(document, slot);
    if (staff == 0 || measure < 1 || measure > document.measureCount) return nullptr;
    if (layer < 0 || static_cast<size_t>(layer) >= document.shownLayers.size()) return nullptr;

    auto frame = std::make_unique<HostFrame>();
    frame->cell = EntryStore::CellKey{measure, staff, layer};
    auto stored = document.entries.cells.find(frame->cell);
    if (stored != document.entries.cells.end()) {
        frame->entries.Assign(stored->second.entries);
        frame->tuplets = stored->second.tuplets;
    }
    AddSavedTupletDefinitions(document.records, frame->entries, frame->tuplets);
    FrameRegistry& registry = Registry();
    frame->header = new EXTGF2005a{};
    frame->header->firstLoadArg = first;
    frame->header->staffSlot = staff;
    frame->header->inst = slot;
    frame->header->meas = measure;
    frame->header->layer = layer;
    registry.serial = static_cast<int16_t>(registry.serial == INT16_MAX ? 1 : registry.serial + 1);
    frame->header->frame = registry.serial;
    frame->Publish();
    EXTGF2005a* header = frame->header;
    registry.live[header] = std::move(frame);
    return header;
}

int16_t SaveTGF(EXTGF2005a* frame, uint32_t) {
    HostFrame* host = LiveFrame(frame, "NX_SaveTGF");
    if (host == nullptr) return 0;
    EntryStore& store = CurrentDocument().entries;
    EntryStore::Cell& cell = store.cells[host->cell];
    cell.entries = host->entries.Records();
    cell.tuplets = host->tuplets;
    store.NumberNewEntries();
    return 1;
}

int16_t InsertEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t) {
    HostFrame* host = LiveFrame(frame, "NX_InsertEXENTRY");
    if (host == nullptr || index < 0 || count < 0) return 0;
    const size_t at = static_cast<size_t>(index);
    const size_t added = static_cast<size_t>(count);
    if (at > host->entries.size() || host->entries.size() + added > kMaxFrameRecords) return 0;
    host->entries.Insert(at, added);
    for (EXTUPLET& tuplet : host->tuplets) {
        if (tuplet.entryIndex >= index) tuplet.entryIndex = static_cast<int16_t>(tuplet.entryIndex + count);
    }
    host->Publish();
    return 1;
}

int16_t DeleteEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t) {
    HostFrame* host = LiveFrame(frame, "NX_DeleteEXENTRY");
    if (host == nullptr || index < 0 || count < 0) return 0;
    const size_t size = host->entries.size();
    const size_t from = static_cast<size_t>(index);
    if (from > size) return 0;
    const size_t to = std::min(size, from + static_cast<size_t>(count));
    host->entries.Erase(from, to);
    const int removed = static_cast<int>(to - from);
    std::vector<EXTUPLET> kept;
    for (EXTUPLET tuplet : host->tuplets) {
        if (tuplet.entryIndex >= index && tuplet.entryIndex < index + removed) continue;
        if (tuplet.entryIndex >= index + removed) tuplet.entryIndex = static_cast<int16_t>(tuplet.entryIndex - removed);
        kept.push_back(tuplet);
    }
    host->tuplets = std::move(kept);
    host->Publish();
    return 1;
}

int32_t GetTGFDuration(EXTGF2005a* frame, uint32_t) {
    HostFrame* host = LiveFrame(frame, "NX_GetTGFDuration");
    if (host == nullptr) return 0;
    return MeasureLength(CurrentDocument(), std::get<0>(host->cell));
}

void FreeTGF(EXTGF2005a* frame, uint32_t) {
    HostFrame* host = LiveFrame(frame, "NX_FreeTGF");
    if (host == nullptr) return;
    FrameRegistry& registry = Registry();
    EXTGF2005a* header = host->header;
    *header = EXTGF2005a{};
    registry.live.erase(header);  // releases the entry and tuplet arrays
#if defined(SIMHOST_ASAN)
    ASAN_POISON_MEMORY_REGION(header, sizeof *header);
#endif
    KeepFreedHeader(registry, header);
}

}  // namespace

size_t LiveFrameCount() { return Registry().live.size(); }

const std::vector<std::string>& FrameViolations() { return Registry().violations; }

void ClearFrameViolations() { Registry().violations.clear(); }

void InstallFrameHandlers(Handlers& handlers) {
    handlers.NX_LoadTGF = LoadTGF;
    handlers.NX_SaveTGF = SaveTGF;
    handlers.NX_InsertEXENTRY = InsertEXENTRY;
    handlers.NX_DeleteEXENTRY = DeleteEXENTRY;
    handlers.NX_GetTGFDuration = GetTGFDuration;
    handlers.NX_FreeTGF = FreeTGF;
}

}  // namespace simhost
