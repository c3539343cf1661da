/*
 * Wraps the simulated host for the validator: it builds the documents a check runs over, loads a
 * plug-in and plays its opening, and runs one menu item while watching every host call. RunItem
 * resets the host, puts a copy of the scene's document in place, installs the protocol monitor and
 * then the call watch over the handlers it leaves, invokes the item and gathers the facts the
 * checks judge. The watch, the set of loaded frames and the noted failed loads are process-wide
 * statics, so runs go one after another, and each run starts and ends by taking back frames. The
 * comparisons name the first difference between two documents in one line of text.
 */
#include "validate/validate_host.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "cli/text_format.h"
#include "documents/generator/score_generator.h"
#include "documents/scorefile/score_file.h"
#include "loader/native_path.h"
#include "simhost/faults.h"
#include "simhost/selection.h"
#include "validate/check_limits.h"
#include "validate/protocol_monitor.h"

namespace validate {

namespace {

// Sums the entries over every cell of the store; a document without cells gives 0.
int64_t CountEntries(const simhost::Document& document) {
    int64_t count = 0;
    for (const auto& cell : document.entries.cells) count += static_cast<int64_t>(cell.second.entries.size());
    return count;
}

// Every region built here starts at position 0 of its first measure; only the end position varies.
EREGION Region(int16_t firstSlot, int16_t lastSlot, int16_t firstMeasure, int16_t lastMeasure, int32_t lastPosition) {
    EREGION region{};
    region.startSlot = firstSlot;
    region.endSlot = lastSlot;
    region.startMeas = firstMeasure;
    region.endMeas = lastMeasure;
    region.startMeasPos = 0;
    region.endMeasPos = lastPosition;
    return region;
}

// The slot count is the number of entries in staffBySlot, narrowed to int16_t.
int16_t SlotCount(const simhost::Document& document) { return static_cast<int16_t>(document.staffBySlot.size()); }

// ---- The call watch -----------------------------------------------------------

using KeyBytes = std::array<uint8_t, 8>;

// State of one watched run, reset whole by StartWatch. budget is the count of calls admitted
// before the rest are refused, and budgetSpent records that one was refused.
struct Watch {
    simhost::Handlers inner;
    uint64_t calls = 0;
    uint64_t budget = UINT64_MAX;
    bool budgetSpent = false;
    bool invokeReturned = false;
    std::vector<std::string> afterInvoke;
    // Records whose last load the fault plan failed, by tag and key.
    std::set<std::pair<uint32_t, KeyBytes>> failedLoads;
    std::vector<std::string> savesOfFailedLoads;
};

// One watch for the process, shared by every watched callback, which are plain functions and
// cannot carry state of their own.
Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// The key bytes that name a record of the tag (the others are ignored by the
// host, so they may hold anything).
KeyBytes RecordKey(uint32_t tag, const void* key) {
    // Unused bytes stay zero, so two keys that differ only in bytes the host ignores compare equal
    // in the failed-load set.
    KeyBytes bytes{};
    if (key == nullptr) return bytes;
    // A tag of layout Other is named by its first 4 key bytes, any other layout by its first 6.
    const size_t used = simhost::CurrentDocument().records.LayoutOf(tag) == simhost::KeyLayout::Other ? 4 : 6;
    memcpy(bytes.data(), key, used);
    return bytes;
}

std::string RecordText(uint32_t tag, const KeyBytes& key) { return RecordKeyText(tag, key.data()); }

template <typename R>
R NoAnswer() {
    // Gives a refused or unhandled call a value-initialised answer, such as 0 or null; for a void
    // callback it returns nothing.
    if constexpr (!std::is_void_v<R>) return R{};
}

// Counts one call; false when the budget is spent and the call is refused.
bool Admit(const char* name) {
    // A call from outside the host thread is refused before it is counted.
    if (!OnHostThread(name)) return false;
    Watch& watch = TheWatch();
    // Once Invoke has returned, each call is still counted but also listed by name, for the
    // terminate check.
    if (watch.invokeReturned) watch.afterInvoke.push_back(name);
    // With a budget of 5, calls 1 to 5 pass and the 6th sets budgetSpent and is refused; the
    // default UINT64_MAX refuses nothing in practice.
    if (++watch.calls <= watch.budget) return true;
    watch.budgetSpent = true;
    return false;
}

// Defines a Watched_ function for each callback: it admits the call, then forwards to the handler
// that was installed when the watch started, or answers the empty value when there was none.
#define VALIDATE_WATCHED_CALLBACK(group, body, wret, cbret, name, params, args) \
    cbret Watched_##name params {                                               \
        if (!Admit(#name)) return NoAnswer<cbret>();                            \
        auto handler = TheWatch().inner.name;                                   \
        return handler != nullptr ? handler args : NoAnswer<cbret>();           \
    }
NX_CALLBACK_LIST(VALIDATE_WATCHED_CALLBACK)
#undef VALIDATE_WATCHED_CALLBACK

// A load that succeeds makes the record readable again; a save of a record
// whose last load was failed by the plan writes what the plug-in could not
// have read.
int16_t WatchedLoad(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    // Only a nonzero answer with a buffer clears the note; a load with a null buffer leaves the
    // record marked as failed.
    const int16_t answer = Watched_NX_LoadEData(tag, key, buffer, size, version);
    if (answer != 0 && buffer != nullptr) TheWatch().failedLoads.erase({tag, RecordKey(tag, key)});
    return answer;
}

int16_t WatchedSave(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    Watch& watch = TheWatch();
    const KeyBytes record = RecordKey(tag, key);
    // The save is still forwarded; it is only listed, so the fault sweep can name the record.
    if (watch.failedLoads.count({tag, record}) != 0) {
        watch.savesOfFailedLoads.push_back(RecordText(tag, record));
    }
    return Watched_NX_SaveEData(tag, key, buffer, size, version);
}

// Frames handed to the plug-in and not yet freed.
std::set<EXTGF2005a*>& LoadedFrames() {
    static std::set<EXTGF2005a*> frames;
    return frames;
}

EXTGF2005a* WatchedLoadFrame(uint16_t first, int16_t slot, int16_t measure, int16_t layer, int16_t mode,
                             uint32_t version) {
    EXTGF2005a* frame = Watched_NX_LoadTGF(first, slot, measure, layer, mode, version);
    // A null frame is not recorded, so there is nothing to free for it.
    if (frame != nullptr) LoadedFrames().insert(frame);
    return frame;
}

// A free is never refused, not even over the budget: a frame given back
// must not stay loaded.
void WatchedFreeFrame(EXTGF2005a* frame, uint32_t version) {
    // The answer of Admit is ignored: the call is counted and listed after Invoke, but the frame
    // is always forgotten and handed on.
    Admit("NX_FreeTGF");
    LoadedFrames().erase(frame);
    if (TheWatch().inner.NX_FreeTGF != nullptr) TheWatch().inner.NX_FreeTGF(frame, version);
}

// The host takes back the frames a run left loaded (a crash leaves them as
// well), so that the next run, and whatever else runs in this process, starts
// with none.
void TakeBackFrames(NX_FreeTGF_fn freeFrame) {
    // Frees with the function it is given rather than the installed handler, so a caller can free
    // without going through the watch.
    for (EXTGF2005a* frame : LoadedFrames()) {
        if (freeFrame != nullptr) freeFrame(frame, NOTAVO_FRAMEWORK_VERSION);
    }
    LoadedFrames().clear();
    // Frame violations are cleared with the frames, so the next run reports only its own.
    simhost::ClearFrameViolations();
}

// What a load failed by the fault plan runs: the answer of a failing load,
// and a note of the record.
int16_t PlanFailedLoad(uint32_t tag, void* key, void*, int32_t*, uint32_t) {
    // Answers 0 and notes the record by tag and key, so a later save of it is caught by
    // WatchedSave unless a successful load came between.
    TheWatch().failedLoads.insert({tag, RecordKey(tag, key)});
    return 0;
}

void StartWatch(uint64_t budget) {
    Watch& watch = TheWatch();
    // Resetting the whole watch clears the call count, the after-Invoke list and the failed loads
    // from the previous run.
    watch = Watch{};
    watch.budget = budget;
    MarkHostThread();
    simhost::Handlers& handlers = simhost::GetHandlers();
    // The handlers in place now, including anything installed before StartWatch, become the inner
    // ones each watched call forwards to.
    watch.inner = handlers;
#define VALIDATE_INSTALL_WATCH(group, body, wret, cbret, name, params, args) handlers.name = Watched_##name;
    NX_CALLBACK_LIST(VALIDATE_INSTALL_WATCH)
#undef VALIDATE_INSTALL_WATCH
    handlers.NX_LoadEData = WatchedLoad;
    handlers.NX_SaveEData = WatchedSave;
    handlers.NX_LoadTGF = WatchedLoadFrame;
    handlers.NX_FreeTGF = WatchedFreeFrame;
}

std::string CellText(const simhost::EntryStore::CellKey& cell) {
    // The cell key holds measure, staff and layer in that order.
    return cli::Format("measure %d, staff %d, layer %d", std::get<0>(cell), std::get<1>(cell), std::get<2>(cell));
}

// The outside entries of each cell, in order.
using OutsideEntries = std::map<simhost::EntryStore::CellKey, std::vector<const EXENTRY*>>;

// The pointers point into the document's entry store, so the result is valid only while that
// document lives unchanged. Entry numbers are gathered only when numbers is non-null.
OutsideEntries EntriesOutside(const simhost::Document& document, const simhost::SelectionJudge& selection,
                              std::unordered_set<int32_t>* numbers) {
    OutsideEntries outside;
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& entry : cell.second.entries) {
            if (selection.Contains(cell.first, entry)) continue;
            outside[cell.first].push_back(&entry);
            const int32_t number = entry.entryNumber;  // a packed field: no reference to it
            if (numbers != nullptr) numbers->insert(number);
        }
    }
    return outside;
}

// Goes over the union of cells, so a cell present on one side only compares against an empty list.
// The first difference wins: with 3 outside entries before and 2 after in one cell, the text reads
// "3 entries outside the selection became 2, in measure 4, staff 1, layer 0"; "" means no change.
std::string EntryListChange(const OutsideEntries& before, const OutsideEntries& after) {
    static const std::vector<const EXENTRY*> kNone;
    std::set<simhost::EntryStore::CellKey> cells;
    for (const auto& cell : before) cells.insert(cell.first);
    for (const auto& cell : after) cells.insert(cell.first);
    for (const auto& cell : cells) {
        auto was = before.find(cell);
        auto now = after.find(cell);
        const auto& a = was == before.end() ? kNone : was->second;
        const auto& b = now == after.end() ? kNone : now->second;
        if (a.size() != b.size()) {
            return cli::Format("%u entries outside the selection became %u, in ", static_cast<unsigned>(a.size()),
                               static_cast<unsigned>(b.size())) +
                   CellText(cell);
        }
        for (size_t i = 0; i < a.size(); ++i) {
            // Records are compared byte for byte in their order within the cell, so a reordering
            // counts as a change.
            if (memcmp(a[i], b[i], sizeof(EXENTRY)) != 0) {
                return cli::Format("the record of entry %d changed, in ", static_cast<int>(a[i]->entryNumber)) +
                       CellText(cell);
            }
        }
    }
    return "";
}

// Entry-detail records of outside entries: the same keys with the same bytes.
std::string DetailChange(const simhost::Document& before, const simhost::Document& after,
                         const std::unordered_set<int32_t>& outside) {
    // Tags of both documents are gathered, but the layout is taken from the before document, so a
    // tag it does not have as entry-detail is skipped.
    std::set<uint32_t> tags;
    for (uint32_t tag : before.records.Tags()) tags.insert(tag);
    for (uint32_t tag : after.records.Tags()) tags.insert(tag);
    for (uint32_t tag : tags) {
        if (before.records.LayoutOf(tag) != simhost::KeyLayout::EntryDetail) continue;
        // The first pass, before to after, finds deleted and changed records; the second, after to
        // before, finds added ones.
        for (int side = 0; side < 2; ++side) {
            const simhost::RecordStore& from = side == 0 ? before.records : after.records;
            const simhost::RecordStore& to = side == 0 ? after.records : before.records;
            for (const _dataid& key : from.Keys(tag)) {
                // Only records of entries that were outside the selection in the before document
                // are judged.
                if (outside.count(key.entryDetail.entryNumber) == 0) continue;
                const std::vector<uint8_t>* other = to.Find(tag, key);
                if (other != nullptr && *other == *from.Find(tag, key)) continue;
                KeyBytes bytes;
                memcpy(bytes.data(), key.bytes, bytes.size());
                const char* what = other == nullptr ? (side == 0 ? "was deleted" : "was added") : "changed";
                return RecordText(tag, bytes) + " " + what;
            }
        }
    }
    return "";
}

}  // namespace

// ---- Scenes -------------------------------------------------------------------------

Scene EmptyScene() {
    Scene scene;
    scene.name = "an empty document";
    // A region of slot 1 and measure 1, to the end of the measure, over a default-constructed
    // document.
    scene.region = Region(1, 1, 1, 1, NX_END_OF_MEASURE);
    return scene;
}

bool ScoreScenes(const std::string& path, Scene& whole, Scene& partial, std::string& error) {
    simhost::Document document;
    if (!scorefile::ReadScoreFile(loader::NativePath(path), document, error)) return false;
    // The scene is named after the part of the path past its last slash or backslash, so
    // "scores/a.score" gives "a.score, whole".
    const size_t slash = path.find_last_of("/\\");
    DocumentScenes(slash == std::string::npos ? path : path.substr(slash + 1), std::move(document), whole, partial);
    return true;
}

void DocumentScenes(const std::string& name, simhost::Document document, Scene& whole, Scene& partial) {
    whole = Scene{};
    whole.document = std::move(document);
    // The whole scene covers slots 1 to the slot count and measures 1 to measureCount, each to the
    // end of the measure.
    const int16_t slots = SlotCount(whole.document), measures = whole.document.measureCount;
    whole.name = name + ", whole";
    whole.region = Region(1, slots, 1, measures, NX_END_OF_MEASURE);
    whole.entries = CountEntries(whole.document);

    // The partial scene copies the whole one, document included, and narrows only its region and
    // name.
    partial = whole;
    // Drops the last slot and measure, keeping at least 1: with 4 slots and 10 measures the part
    // is slots 1 to 3, measures 1 to 9.
    const auto lastSlot = static_cast<int16_t>(slots > 1 ? slots - 1 : 1);
    const auto lastMeasure = static_cast<int16_t>(measures > 1 ? measures - 1 : 1);
    // The part ends at half the length of its last measure: a length of 1024 ends it at position
    // 512.
    const int32_t middle = simhost::MeasureLength(whole.document, lastMeasure) / 2;
    partial.region = Region(1, lastSlot, 1, lastMeasure, middle);
    partial.name = name + cli::Format(", slots 1 to %d, measure 1 to position %d of measure %d", lastSlot,
                                      static_cast<int>(middle), lastMeasure);
}

bool GeneratedScene(int64_t entries, bool inner, Scene& scene, std::string& error) {
    scene = Scene{};
    generator::GeneratorSettings settings;
    settings.entries = entries;
    if (!generator::GenerateScore(settings, scene.document, error)) return false;
    const int16_t slots = SlotCount(scene.document), measures = scene.document.measureCount;
    // entries is the count actually generated, while the name shows the count asked for.
    scene.entries = CountEntries(scene.document);
    // The inner selection leaves out the first and last slot and measure; with 5 slots and 40
    // measures it is slots 2 to 4, measures 2 to 39. Fewer than 3 of either gives the whole score.
    if (inner && slots > 2 && measures > 2) {
        scene.region =
            Region(2, static_cast<int16_t>(slots - 1), 2, static_cast<int16_t>(measures - 1), NX_END_OF_MEASURE);
        scene.name = cli::Format("a generated score of %" PRId64 " entries, slots 2 to %d, measures 2 to %d", entries,
                                 slots - 1, measures - 1);
    } else {
        scene.region = Region(1, slots, 1, measures, NX_END_OF_MEASURE);
        scene.name = cli::Format("a generated score of %" PRId64 " entries, whole", entries);
    }
    return true;
}

// ---- The plug-in ----------------------------------------------------------------------

bool OpenPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error) {
    // Starts from an empty plugin, so on failure nothing of an earlier load remains in it.
    plugin = LoadedPlugin{};
    plugin.entry = loader::LoadPlugin(path.c_str());
    GuardEntryPoints(plugin.entry);
    if (plugin.entry.library == nullptr) {
#ifdef _WIN32
        error = cli::Format("cannot be loaded (Windows error %lu)", static_cast<unsigned long>(GetLastError()));
#else
        const char* reason = dlerror();
        error = std::string("cannot be loaded: ") + (reason != nullptr ? reason : "no reason given");
#endif
        return false;
    }
    // A library that loaded but misses an entry point is refused before any of them is called.
    if (!plugin.entry.complete()) {
        error = "lacks one of the six entry points";
        return false;
    }
    // The answers of Version and Init are not judged here; the flags start at 0.
    plugin.entry.Version(NOTAVO_FRAMEWORK_VERSION);
    uint32_t flags = 0;
    plugin.entry.Init(0, &flags);
    for (uint32_t index = 0; index < kMaxMenuItems; ++index) {
        // Room beyond the 196 bytes, as a host's longer record has: a plug-in
        // that writes past them is the enumerate check's finding, not a
        // crash of every check.
        uint8_t item[1024] = {};
        // Enumeration stops at the first item that answers 0 or at kMaxMenuItems, and items holds
        // the count that answered nonzero.
        if (plugin.entry.Enumerate(0, index, item) == 0) break;
        plugin.items = index + 1;
    }
    return true;
}

uint32_t InvokeItem(const LoadedPlugin& plugin, uint32_t item, EREGION& region) {
    // The region goes by address, so the plug-in may write it; RunItem passes a copy so the
    // scene's region stays as it was.
    return plugin.entry.Invoke(item, 0, &region, 0);
}

RunFacts RunItem(LoadedPlugin& plugin, const Scene& scene, uint32_t item, const RunOptions& options) {
    // The host is reset and leftover frames are freed before the scene's document is copied in, so
    // no earlier run leaks into this one.
    simhost::Reset();
    TakeBackFrames(simhost::GetHandlers().NX_FreeTGF);
    simhost::SetCallLogRecording(false);
    simhost::CurrentDocument() = scene.document;
    InstallProtocolMonitor();
    // The watch starts after the protocol monitor is installed, so the handlers it wraps are those
    // in place after InstallProtocolMonitor.
    StartWatch(options.callBudget);
    if (options.plan != nullptr) {
        simhost::SetFaultPlan(*options.plan);
        // Loads failed by the plan go through PlanFailedLoad, which notes the record for the
        // saves-of-failed-loads finding.
        simhost::FailureHandlers().NX_LoadEData = PlanFailedLoad;
    }
    // Frames are counted against the live count before Invoke, and a count that fell gives 0, not
    // a wrapped number.
    const size_t liveBefore = simhost::LiveFrameCount();
    RunFacts facts;
    EREGION region = scene.region;
    facts.answer = InvokeItem(plugin, item, region);
    // From here on every watched call is listed as coming after Invoke.
    MarkInvokeReturned();
    const Watch& watch = TheWatch();
    facts.calls = watch.calls;
    facts.budgetSpent = watch.budgetSpent;
    const size_t liveAfter = simhost::LiveFrameCount();
    facts.framesLeft = liveAfter > liveBefore ? liveAfter - liveBefore : 0;
    facts.frameMisuses = simhost::FrameViolations();
    facts.savesOfFailedLoads = watch.savesOfFailedLoads;
    facts.protocolBreaches = ProtocolBreaches();
    facts.writes = ProtocolWriteCounts();
    if (options.invariants != nullptr) {
        // The invariants are judged knowing whether every call from the k-th on failed.
        const bool fromOn = options.plan != nullptr && options.plan->mode == simhost::FaultPlan::Mode::From;
        facts.invariantBreach =
            JudgeInvariants(*options.invariants, scene.document, simhost::CurrentDocument(), fromOn);
    }
    if (options.compareOutside)
        facts.outsideChange = OutsideChange(scene.document, simhost::CurrentDocument(), scene.region);
    // Freeing through the inner handler keeps these frees off the call count and out of the
    // after-Invoke list; frame misuses were read above, before this clears them.
    TakeBackFrames(watch.inner.NX_FreeTGF);
    return facts;
}

uint64_t WatchedCalls() { return TheWatch().calls; }

// Marked separately so Terminate and unloading can be watched after a run; StartWatch clears it
// again.
void MarkInvokeReturned() { TheWatch().invokeReturned = true; }

const std::vector<std::string>& CallsAfterInvoke() { return TheWatch().afterInvoke; }

// ---- Comparisons ------------------------------------------------------------------------

std::string OutsideChange(const simhost::Document& before, const simhost::Document& after, const EREGION& region) {
    const simhost::SelectionJudge was(before, region), now(after, region);
    std::unordered_set<int32_t> outsideNumbers;
    const std::string entries =
        EntryListChange(EntriesOutside(before, was, &outsideNumbers), EntriesOutside(after, now, nullptr));
    // Entry-detail records are compared only when the entry lists match, and only for entry
    // numbers outside the selection before the run.
    return !entries.empty() ? entries : DetailChange(before, after, outsideNumbers);
}

std::string DocumentDifference(const simhost::Document& a, const simhost::Document& b) {
    std::set<simhost::EntryStore::CellKey> cells;
    for (const auto& cell : a.entries.cells) cells.insert(cell.first);
    for (const auto& cell : b.entries.cells) cells.insert(cell.first);
    for (const auto& cell : cells) {
        auto x = a.entries.cells.find(cell), y = b.entries.cells.find(cell);
        const size_t nx = x == a.entries.cells.end() ? 0 : x->second.entries.size();
        const size_t ny = y == b.entries.cells.end() ? 0 : y->second.entries.size();
        // Entries are compared first, cell by cell in key order, and the first difference ends the
        // comparison.
        if (nx != ny)
            return cli::Format("%u entries against %u, in ", static_cast<unsigned>(nx), static_cast<unsigned>(ny)) +
                   CellText(cell);
        for (size_t i = 0; i < nx; ++i) {
            if (memcmp(&x->second.entries[i], &y->second.entries[i], sizeof(EXENTRY)) != 0) {
                return cli::Format("entry %d differs, in ", static_cast<int>(x->second.entries[i].entryNumber)) +
                       CellText(cell);
            }
        }
    }
    std::set<uint32_t> tags;
    for (uint32_t tag : a.records.Tags()) tags.insert(tag);
    for (uint32_t tag : b.records.Tags()) tags.insert(tag);
    for (uint32_t tag : tags) {
        const std::vector<_dataid> keys = a.records.Keys(tag), otherKeys = b.records.Keys(tag);
        // Keys are walked by index in each document's own order; past the end of a's list the key
        // comes from b's.
        for (size_t i = 0; i < keys.size() || i < otherKeys.size(); ++i) {
            const _dataid& key = i < keys.size() ? keys[i] : otherKeys[i];
            const std::vector<uint8_t>* x = a.records.Find(tag, key);
            const std::vector<uint8_t>* y = b.records.Find(tag, key);
            // Equal bytes still differ when the keys at this index are not the same: keys [K1, K2]
            // against [K2, K1] with equal records give "stands elsewhere in the host order" for
            // K1.
            const bool sameOrder = i < keys.size() && i < otherKeys.size() && memcmp(&keys[i], &otherKeys[i], 8) == 0;
            if (x != nullptr && y != nullptr && *x == *y && sameOrder) continue;
            KeyBytes bytes;
            memcpy(bytes.data(), key.bytes, bytes.size());
            return RecordText(tag, bytes) + (x == nullptr || y == nullptr ? " is in one document only"
                                             : *x != *y                   ? " holds other bytes"
                                                                          : " stands elsewhere in the host order");
        }
    }
    return "";
}

}  // namespace validate
