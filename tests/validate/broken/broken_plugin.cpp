// A plug-in with one deliberate fault, for the tests of notavo-validate. It
// is built once per fault, with BROKEN_FAULT set to one of the values below.
// Apart from its fault it is a sound plug-in behind one menu item, so that
// each build differs from a sound one in one place: the merge run, or for
// the last three a run that removes doubled articulations (an articulation
// whose definition an earlier one of its entry has), which states the
// invariant that every symbol stays.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/region.h"
#include "mergearticulations/merge_run.h"
#include "pdk/entry_flags.h"
#include "pdk/host_binding.h"
#include "pdk/notavo_records.h"
#include "shell/plugin_declaration.h"

#define BROKEN_FAULT_CRASH_ON_EMPTY 1          // reads the first entry of a frame that has none
#define BROKEN_FAULT_LEAK_FRAME 2              // loads a frame and never frees it
#define BROKEN_FAULT_WRITE_OUTSIDE 3           // its measure walk goes one measure too far and writes there
#define BROKEN_FAULT_EXTRA_EXPORT 4            // exports a seventh name
#define BROKEN_FAULT_TEXT_OVERFLOW 5           // copies a short title longer than its field
#define BROKEN_FAULT_CALL_AFTER_TERMINATE 6    // a global object calls the host when the library is unloaded
#define BROKEN_FAULT_IGNORE_FAILED_LOAD 7      // saves a record back whether or not it could load it
#define BROKEN_FAULT_RELOAD_DOCUMENT 8         // reloads every frame of the selection again and again
#define BROKEN_FAULT_THROW_STD 9               // lets a std::runtime_error escape Invoke
#define BROKEN_FAULT_THROW_OWN 10              // lets its own exception class (a std::exception) escape Invoke
#define BROKEN_FAULT_THROW_OTHER 11            // lets a type that is no std::exception escape Invoke
#define BROKEN_FAULT_ENDLESS_LOOP 12           // never returns from Invoke
#define BROKEN_FAULT_GREEDY_MEMORY 13          // allocates 3 GB in every Invoke and keeps it
#define BROKEN_FAULT_FRAME_OVERRUN 14          // writes one entry past the end of a frame's entry array
#define BROKEN_FAULT_OTHER_THREAD 15           // calls the host from a thread of its own
#define BROKEN_FAULT_EXIT 16                   // ends the process with exit(0) in Invoke
#define BROKEN_FAULT_ABORT 17                  // calls abort() in Invoke
#define BROKEN_FAULT_INIT_REFUSES 18           // Init answers 0
#define BROKEN_FAULT_CLOSE_OUTPUT 19           // closes standard output in Invoke
#define BROKEN_FAULT_DELETE_FRONT_TO_BACK 20   // deletes doubles by their first incidences, front to back
#define BROKEN_FAULT_IGNORE_REFUSED_DELETE 21  // goes on as if a delete the host refused had been made
#define BROKEN_FAULT_WRITE_NOTHING 22          // finds the doubles and removes none: no fault, nothing to judge

#ifndef BROKEN_FAULT
#error "BROKEN_FAULT names the fault of this build"
#endif

#if defined(_WIN32)
#define BROKEN_EXPORT  // exported through the module definition file
#else
#define BROKEN_EXPORT __attribute__((visibility("default")))
#endif

namespace broken {
#if BROKEN_FAULT == BROKEN_FAULT_THROW_OWN
// An author's own error, as a plug-in's code might throw it deep in a run.
class MergeFailure : public std::exception {
public:
    const char* what() const noexcept override { return "the selection holds no staff"; }
};
#elif BROKEN_FAULT == BROKEN_FAULT_THROW_OTHER
struct MergeStatus {
    int code;
};
#endif
}  // namespace broken

namespace {

const char kMenuText[] = "KQ Broken Plug-in";
const char kDescription[] = "A plug-in with one deliberate fault.";
#if BROKEN_FAULT == BROKEN_FAULT_TEXT_OVERFLOW
const char kShortTitle[] = "Broken Plug-in, whose short title is longer than the sixty-four bytes of its field";
#else
const char kShortTitle[] = "Broken Plug-in";
#endif

#if BROKEN_FAULT == BROKEN_FAULT_CALL_AFTER_TERMINATE
// Asks the host for something when the library goes away: after Terminate,
// when nothing may call the host any more.
struct HostStateAtUnload {
    ~HostStateAtUnload() { NX_GetMaxLayers(NOTAVO_FRAMEWORK_VERSION); }
} hostStateAtUnload;
#endif

// Loads every frame of the selection, cell by cell over every layer, and
// hands each to `visit(frame, measure)`, which frees it.
template <typename Visit>
void ForEachFrameOfSelection(const EREGION& region, Visit visit) {
    const auto layers = static_cast<int16_t>(NX_GetMaxLayers(NOTAVO_FRAMEWORK_VERSION));
    for (int16_t measure = region.startMeas; measure <= region.endMeas; ++measure) {
        for (int16_t slot = region.startSlot; slot <= region.endSlot; ++slot) {
            for (int16_t layer = 0; layer < layers; ++layer) {
                EXTGF2005a* frame = NX_LoadTGF(0, slot, measure, layer, 1, NOTAVO_FRAMEWORK_VERSION);
                if (frame != nullptr) visit(frame, measure);
            }
        }
    }
}

#if BROKEN_FAULT == BROKEN_FAULT_IGNORE_FAILED_LOAD
// Reads articulation definition 1 and writes it back, without looking at the
// load's answer: when the load fails, the buffer's junk is saved.
void RewriteFirstDefinition() {
    _dataid key{};
    key.other.cmper = 1;
    uint8_t buffer[sizeof(EDTArticulationDef)];
    memset(buffer, 0xEE, sizeof buffer);
    int32_t size = sizeof buffer;
    NX_LoadEData(NX_TAG_ARTICULATION_DEF, &key, buffer, &size, NOTAVO_FRAMEWORK_VERSION);
    NX_SaveEData(NX_TAG_ARTICULATION_DEF, &key, buffer, sizeof buffer, NOTAVO_FRAMEWORK_VERSION);
}
#endif

#define BROKEN_REMOVES_DOUBLES                                                                                  \
    (BROKEN_FAULT == BROKEN_FAULT_DELETE_FRONT_TO_BACK || BROKEN_FAULT == BROKEN_FAULT_IGNORE_REFUSED_DELETE || \
     BROKEN_FAULT == BROKEN_FAULT_WRITE_NOTHING)

#if BROKEN_REMOVES_DOUBLES
// The invariant the run states, read by notavo-validate from the library.
const char kInvariants[] = NOTAVO_INVARIANTS_MARKER "articulation-doubles-removed";

_dataid ArticulationKey(int32_t entryNumber, int16_t inci) {
    _dataid key{};
    key.entryDetail.entryNumber = entryNumber;
    key.entryDetail.inci = inci;
    return key;
}

// Removes the entry's doubled articulations front to back. Each delete
// moves the entry's later articulations down by one, so the incidence of
// a double is its first incidence less the deletes already made; a refused
// delete ends the entry's work, as the host still holds what it held.
void RemoveDoubles(int32_t entryNumber) {
    std::vector<int16_t> definitions;
    for (int16_t inci = 0; inci < 256; ++inci) {
        EDTArticulation articulation{};
        int32_t size = sizeof articulation;
        _dataid key = ArticulationKey(entryNumber, inci);
        if (NX_LoadEData(NX_TAG_ARTICULATION, &key, &articulation, &size, NOTAVO_FRAMEWORK_VERSION) == 0) break;
        definitions.push_back(articulation.articID);
    }
    int16_t deleted = 0;
    for (size_t i = 1; i < definitions.size(); ++i) {
        bool doubled = false;
        for (size_t j = 0; j < i; ++j) doubled = doubled || definitions[j] == definitions[i];
        if (!doubled) continue;
#if BROKEN_FAULT == BROKEN_FAULT_WRITE_NOTHING
        (void)deleted;
#elif BROKEN_FAULT == BROKEN_FAULT_DELETE_FRONT_TO_BACK
        (void)deleted;
        _dataid key = ArticulationKey(entryNumber, static_cast<int16_t>(i));
        if (NX_DeleteEData(NX_TAG_ARTICULATION, &key, NOTAVO_FRAMEWORK_VERSION) == 0) return;
#else
        _dataid key = ArticulationKey(entryNumber, static_cast<int16_t>(static_cast<int16_t>(i) - deleted));
        NX_DeleteEData(NX_TAG_ARTICULATION, &key, NOTAVO_FRAMEWORK_VERSION);
        ++deleted;
#endif
    }
}

bool Selected(const EREGION& region, int16_t measure, int32_t position) {
    if (measure == region.startMeas && position < region.startMeasPos) return false;
    return measure != region.endMeas || position <= region.endMeasPos;
}

void RemoveDoublesInSelection(const EREGION& region) {
    ForEachFrameOfSelection(region, [&region](EXTGF2005a* frame, int16_t measure) {
        std::vector<int32_t> numbers;
        for (int16_t i = 0; i < frame->entryCount; ++i) {
            EXENTRY entry;  // the frame's records need not be aligned
            memcpy(&entry, &frame->entries[i], sizeof entry);
            if ((entry.flags & ENTRYFLAG_ARTICULATION) != 0 && Selected(region, measure, entry.durationPos)) {
                numbers.push_back(entry.entryNumber);
            }
        }
        NX_FreeTGF(frame, NOTAVO_FRAMEWORK_VERSION);
        for (int32_t number : numbers) RemoveDoubles(number);
    });
}
#endif

#if BROKEN_FAULT == BROKEN_FAULT_RELOAD_DOCUMENT
// Every eighth entry of the selection it loads and frees every frame of the
// selection again: the host calls grow with the square of the selection.
void ReloadSelection(const EREGION& region) {
    ForEachFrameOfSelection(region, [](EXTGF2005a* frame, int16_t) { NX_FreeTGF(frame, NOTAVO_FRAMEWORK_VERSION); });
}

void ReloadPerEntries(const EREGION& region) {
    int64_t entries = 0;
    for (int16_t measure = region.startMeas; measure <= region.endMeas; ++measure) {
        for (int16_t slot = region.startSlot; slot <= region.endSlot; ++slot) {
            EXTGF2005a* frame = NX_LoadTGF(0, slot, measure, 0, 1, NOTAVO_FRAMEWORK_VERSION);
            if (frame == nullptr) continue;
            const int16_t count = frame->entryCount;
            NX_FreeTGF(frame, NOTAVO_FRAMEWORK_VERSION);
            for (int16_t i = 0; i < count; ++i) {
                if (++entries % 8 == 0) ReloadSelection(region);
            }
        }
    }
}
#endif

#if BROKEN_FAULT == BROKEN_FAULT_GREEDY_MEMORY
// What every Invoke allocates, never given back.
char* volatile greedyMemory = nullptr;
#endif

// The fault of this build inside Invoke, before the merge run.
void MistakeInInvoke(const EREGION& region) {
    (void)region;
#if BROKEN_FAULT == BROKEN_FAULT_THROW_STD
    throw std::runtime_error("no articulation definitions to merge");
#elif BROKEN_FAULT == BROKEN_FAULT_THROW_OWN
    throw broken::MergeFailure();
#elif BROKEN_FAULT == BROKEN_FAULT_THROW_OTHER
    throw broken::MergeStatus{3};
#elif BROKEN_FAULT == BROKEN_FAULT_ENDLESS_LOOP
    for (volatile int forever = 1; forever != 0;) {}
#elif BROKEN_FAULT == BROKEN_FAULT_GREEDY_MEMORY
    greedyMemory = new char[static_cast<size_t>(3) << 30];
#elif BROKEN_FAULT == BROKEN_FAULT_FRAME_OVERRUN
    // Clears "one more" entry after the cell's last, as a loop to <= would.
    if (EXTGF2005a* frame = NX_LoadTGF(0, region.startSlot, region.startMeas, 0, 1, NOTAVO_FRAMEWORK_VERSION)) {
        if (frame->entryCount > 0) memset(static_cast<void*>(&frame->entries[frame->entryCount]), 0, 8);
        NX_SaveTGF(frame, NOTAVO_FRAMEWORK_VERSION);
        NX_FreeTGF(frame, NOTAVO_FRAMEWORK_VERSION);
    }
#elif BROKEN_FAULT == BROKEN_FAULT_OTHER_THREAD
    std::thread worker([] { NX_GetMaxLayers(NOTAVO_FRAMEWORK_VERSION); });
    worker.join();
#elif BROKEN_FAULT == BROKEN_FAULT_EXIT
    exit(0);
#elif BROKEN_FAULT == BROKEN_FAULT_ABORT
    abort();
#elif BROKEN_FAULT == BROKEN_FAULT_CLOSE_OUTPUT
    fclose(stdout);
#endif
}

}  // namespace

extern "C" {

BROKEN_EXPORT uint32_t NotavoExtensionVersion(uint32_t hostVersion) { return hostVersion; }

BROKEN_EXPORT uint32_t NotavoExtensionInit(uint32_t, uint32_t* hostFlags) {
#if BROKEN_REMOVES_DOUBLES
    // Keeps the stated invariant's text in the library.
    const char* volatile invariants = kInvariants;
    (void)invariants;
#endif
    if (hostFlags != nullptr) *hostFlags |= 1u;
#if BROKEN_FAULT == BROKEN_FAULT_INIT_REFUSES
    return 0;
#else
    return 1;
#endif
}

BROKEN_EXPORT uint32_t NotavoExtensionEnumerate(uint32_t, uint32_t index, void* menuItem) {
    if (static_cast<int16_t>(index & 0xFFFFu) > 0 || menuItem == nullptr) return 0;
    auto* item = static_cast<NX_MENUITEM*>(menuItem);
    strncpy(item->menuText, kMenuText, sizeof item->menuText);
    strncpy(item->description, kDescription, sizeof item->description);
#if BROKEN_FAULT == BROKEN_FAULT_TEXT_OVERFLOW
    strcpy(item->shortTitle, kShortTitle);
#else
    strncpy(item->shortTitle, kShortTitle, sizeof item->shortTitle);
#endif
    item->value1 = 1;
    item->value2 = 0;
    return 1;
}

BROKEN_EXPORT uint32_t NotavoExtensionInvoke(uint32_t, uint32_t, const EREGION* region, uint32_t) {
#if BROKEN_FAULT == BROKEN_FAULT_IGNORE_FAILED_LOAD
    RewriteFirstDefinition();
#endif
    MistakeInInvoke(*region);
#if BROKEN_REMOVES_DOUBLES
    RemoveDoublesInSelection(*region);
    const bool merged = true;
#else
    const bool merged = ProcessDocument(NCMusicRegion(region));
#endif
#if BROKEN_FAULT == BROKEN_FAULT_CRASH_ON_EMPTY
    // Peeks at the first entry of the first cell without asking whether the
    // cell has one.
    if (EXTGF2005a* frame = NX_LoadTGF(0, region->startSlot, region->startMeas, 0, 1, NOTAVO_FRAMEWORK_VERSION)) {
        const volatile int32_t first = frame->entries->entryNumber;
        (void)first;
        NX_FreeTGF(frame, NOTAVO_FRAMEWORK_VERSION);
    }
#elif BROKEN_FAULT == BROKEN_FAULT_LEAK_FRAME
    NX_LoadTGF(0, region->startSlot, region->startMeas, 0, 1, NOTAVO_FRAMEWORK_VERSION);
#elif BROKEN_FAULT == BROKEN_FAULT_WRITE_OUTSIDE
    for (int16_t measure = region->startMeas; measure <= region->endMeas + 1; ++measure) {
        EXTGF2005a* frame = NX_LoadTGF(0, region->startSlot, measure, 0, 1, NOTAVO_FRAMEWORK_VERSION);
        if (frame == nullptr) continue;
        // Marks the cell's last entry, inside the selection or not.
        if (frame->entryCount > 0) {
            frame->entries[frame->entryCount - 1].flags2 ^= 0x0100;
            NX_SaveTGF(frame, NOTAVO_FRAMEWORK_VERSION);
        }
        NX_FreeTGF(frame, NOTAVO_FRAMEWORK_VERSION);
    }
#elif BROKEN_FAULT == BROKEN_FAULT_RELOAD_DOCUMENT
    ReloadPerEntries(*region);
#endif
    return merged ? 1u : 0u;
}

BROKEN_EXPORT void NotavoExtensionTerminate(uint32_t) {}

BROKEN_EXPORT uint32_t NotavoExtensionGetMenuStatus(uint32_t) { return 1; }

#if BROKEN_FAULT == BROKEN_FAULT_EXTRA_EXPORT
BROKEN_EXPORT uint32_t NotavoExtensionDebugDump(uint32_t) { return 0; }
#endif

}  // extern "C"
