// notavo-bench: measures the merge run of a plug-in in the substitute host on
// generated scores of several sizes (see score_generator.h), and prints a
// table of what it measured.
//
// For every size, over the whole score:
// - the host calls of the run by callback, beside the number that the merge
//   algorithm predicts for that document (PredictMergeCalls below);
// - the CPU time of the merge run (Invoke), of a bare walk over the same
//   region with a handler that does nothing, and of replaying the run's own
//   host calls without plug-in or framework, twice: through the host's
//   exported callbacks, which is what any plug-in calls (the floor for any
//   plug-in under this algorithm), and straight against the host's handlers,
//   without the callbacks' own count;
// - the heap that the document holds, and the heap the merge run needs at its
//   peak beyond the document (every operator new of the process is counted,
//   the plug-in's included).
// Times are medians of several runs, each on a freshly generated document
// (how many: bench::RunsForSize).
//
// This is a benchmark, never run as a test: build it with the `bench` preset
// (scripts/bench.sh does that and runs it).
#include <malloc.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/command_line.h"
#include "cli/tool_guard.h"
#include "documents/generator/score_generator.h"
#include "framework/browsers.h"
#include "framework/region.h"
#include "framework/version.h"
#include "loader/plugin_loader.h"
#include "pdk/entry_flags.h"
#include "pdk/host_binding.h"
#include "pdk/packed_value.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "symbols/artic_table.h"
#include "tools/bench/bench_measure.h"

namespace {

// ---- The prediction ---------------------------------------------------------
// What the merge run must ask of the host for a document, derived from the
// algorithm: definitions loaded once; per cell the layer questions and one
// frame per shown layer; per flagged entry its articulations up to the first
// missing incidence; for entries with two or more, per table row and
// articulation a definition load and a font name where the character
// matches, per found pair a search of the definitions by font, then a save
// and a delete for each merge. The plug-in's record access loads a definition
// that exists twice (the first load into a cleared buffer tells whether the
// host wrote anything; the second is the plain load), a missing one once.

struct DefinitionFacts {
    // The defaults describe a definition that does not exist: no character flag and character 0.
    bool exists = false;
    bool noCharacter = false;
    int character = 0;
    int font = 0;
};

using CallCounts = std::map<std::string, size_t>;

// Predicts the merge run's host calls from the document's own data, read directly and without host
// calls, so the table can compare the prediction with what the traced run counted. Predict fills
// collection_ with LoadDefinitions before walking entries, because Entry searches that collection
// for composite definitions.
class MergePrediction {
public:
    explicit MergePrediction(const simhost::Document& document) : document_(document) {}

    CallCounts Predict(const EREGION& region) {
        CallCounts calls;
        calls["NX_GetCurrentVarnelDocument"] += 1;
        LoadDefinitions(calls);
        // At most 20 layers are asked about, and the count never exceeds the entries of
        // shownLayers, which is indexed below.
        const auto layers = static_cast<int>(std::min<size_t>(document_.shownLayers.size(), 20));
        // When the start or end slot maps to no staff, each measure costs only the staff
        // questions, and no slot or layer is visited.
        const bool fits = StaffAt(region.startSlot) >= 1 && StaffAt(region.endSlot) >= 1;
        for (int measure = region.startMeas; measure <= region.endMeas; ++measure) {
            // The staves of the start and end slot, then one question per slot.
            calls["NX_SlotToInst"] += StaffAt(region.startSlot) < 1 ? 1 : 2;
            if (!fits) continue;
            for (int slot = region.startSlot; slot <= region.endSlot; ++slot) {
                calls["NX_SlotToInst"] += 1;
                const int staff = StaffAt(slot);
                if (staff < 1) continue;
                // Each staffed slot asks for the layer count twice per layer plus twice more; with
                // 4 layers that makes 2 × 5 = 10 calls.
                calls["NX_GetMaxLayers"] += 2 * static_cast<size_t>(layers + 1);
                for (int layer = 0; layer < layers; ++layer) {
                    calls["NX_GetShowLayer"] += 1;
                    // A hidden layer costs only its ShowLayer question: no slot lookup and no
                    // frame.
                    if (!document_.shownLayers[static_cast<size_t>(layer)]) continue;
                    // A shown layer loads and frees one frame even when its cell holds no entries.
                    calls["NX_InstToSlot"] += 1;
                    calls["NX_LoadTGF"] += 1;
                    calls["NX_FreeTGF"] += 1;
                    auto cell = document_.entries.cells.find(
                        {static_cast<int16_t>(measure), static_cast<int16_t>(staff), static_cast<int16_t>(layer)});
                    if (cell == document_.entries.cells.end()) continue;
                    for (const EXENTRY& entry : cell->second.entries) {
                        const int32_t position = entry.durationPos;
                        // Positions are bounded only in the first and last measures of the region;
                        // the measures between them contribute every entry.
                        if (measure == region.startMeas && region.startMeasPos > position) continue;
                        if (measure == region.endMeas && region.endMeasPos < position) continue;
                        Entry(entry, calls);
                    }
                }
            }
        }
        return calls;
    }

private:
    // Slots are 1-based. Slot 0, a negative slot or a slot past the table gives 0, which the
    // callers treat as no staff.
    int StaffAt(int slot) const {
        const std::vector<int16_t>& staves = document_.staffBySlot;
        return slot >= 1 && static_cast<size_t>(slot) <= staves.size() ? staves[static_cast<size_t>(slot) - 1] : 0;
    }

    // Reads the definition record straight from the document's store, so predicting costs no
    // counted host call; a missing record gives the default facts.
    DefinitionFacts Facts(int number) const {
        DefinitionFacts facts;
        EDTArticulationDef record{};
        if (!document_.records.GetRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(static_cast<uint16_t>(number)),
                                         record)) {
            return facts;
        }
        facts.exists = true;
        facts.noCharacter = (record.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0;
        // A definition flagged as having no character is given character 0 here, whatever its
        // mainChar holds.
        facts.character = facts.noCharacter ? 0 : record.mainChar;
        facts.font = record.mainFont;
        return facts;
    }

    std::string FontName(int font) const {
        auto found = document_.fonts.find(static_cast<int16_t>(font));
        return found == document_.fonts.end() ? std::string() : found->second;
    }

    // The collection of definitions: from definition 1 on, in host order.
    static size_t DefinitionLoads(const DefinitionFacts& facts) { return facts.exists ? 2 : 1; }

    // When definition 1 (incidence 0) is missing, one load finds that out and the collection stays
    // empty. Otherwise the first definition costs 2 loads, and each later key costs one NextEData
    // and 2 loads. One more NextEData finds the end. Keys for definitions 1, 2 and 3 give
    // LoadEData 2 + 4 = 6 and NextEData 3. Keys ordered before definition 1 are not collected.
    void LoadDefinitions(CallCounts& calls) {
        const std::vector<_dataid> keys = document_.records.Keys(NX_TAG_ARTICULATION_DEF);
        auto first = std::find_if(keys.begin(), keys.end(),
                                  [](const _dataid& key) { return key.other.cmper == 1 && key.other.inci == 0; });
        calls["NX_LoadEData"] += first == keys.end() ? 1 : 2;
        if (first == keys.end()) return;
        for (auto key = first; key != keys.end(); ++key) {
            collection_.push_back(Facts(key->other.cmper));
            collectionNumbers_.push_back(key->other.cmper);
        }
        const size_t after = collection_.size() - 1;
        calls["NX_NextEData"] += after + 1;
        calls["NX_LoadEData"] += 2 * after;
    }

    // Only entries flagged as having articulations are read. Incidences are loaded from 0 until
    // the first missing one, and the failed load is counted too: three articulations cost 4 loads.
    void Entry(const EXENTRY& entry, CallCounts& calls) {
        if ((entry.flags & ENTRYFLAG_ARTICULATION) == 0) return;
        std::vector<int> ids;
        for (int16_t inci = 0;; ++inci) {
            calls["NX_LoadEData"] += 1;
            EDTArticulation record{};
            if (!document_.records.GetRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entry.entryNumber, inci),
                                             record)) {
                break;
            }
            ids.push_back(record.articID);
        }
        // With fewer than two articulations there is no pair to merge, so no table row is tried.
        if (ids.size() <= 1) return;
        // The rows are tried in table order against the current ids, so a merge made by one row
        // changes what the later rows see and load.
        for (const ArticTableRow& row : ArticTable) {
            int first = -1;
            int second = -1;
            for (size_t index = 0; index < ids.size(); ++index) {
                // Every row loads every articulation's definition again: 2 loads when it exists, 1
                // when it does not.
                const DefinitionFacts facts = Facts(ids[index]);
                calls["NX_LoadEData"] += DefinitionLoads(facts);
                for (int side = 0; side < 2; ++side) {
                    // Each side whose character matches costs one font name lookup. A later
                    // matching index overwrites an earlier one, so with ids [a, b, c] where a and
                    // c both match the first side in the row's font, first becomes 2.
                    if (facts.character != (side == 0 ? row.firstChar : row.secondChar)) continue;
                    calls["NX_FontNumToName"] += 1;
                    if (FontName(facts.font) == row.fontName) (side == 0 ? first : second) = static_cast<int>(index);
                }
            }
            if (first < 0 || second < 0) continue;
            int composite = -1;
            // The collection is searched in host order and the search stops at the first
            // composite. Definitions without a character are skipped at no cost, and every other
            // one checked costs a font name lookup.
            for (size_t i = 0; i < collection_.size() && composite < 0; ++i) {
                if (collection_[i].noCharacter) continue;
                calls["NX_FontNumToName"] += 1;
                if (FontName(collection_[i].font) == row.fontName && collection_[i].character == row.compositeChar) {
                    composite = collectionNumbers_[i];
                }
            }
            // A pair with no composite definition in the collection is left unmerged, with no save
            // and no delete.
            if (composite < 0) continue;
            calls["NX_SaveEData"] += 1;
            calls["NX_DeleteEData"] += 1;
            // A merge puts the composite in the first articulation's place and removes the second.
            // Later rows and loads then see one articulation fewer.
            ids[static_cast<size_t>(first)] = composite;
            ids.erase(ids.begin() + second);
        }
    }

    // Only a reference is held, so the document must outlive the prediction.
    const simhost::Document& document_;
    std::vector<DefinitionFacts> collection_;
    std::vector<int> collectionNumbers_;
};

// ---- Recording and replaying the run's host calls ---------------------------

enum class Op : uint8_t {
    Load,
    Save,
    Create,
    Delete,
    Next,
    Previous,
    LoadFrame,
    FreeFrame,
    MaxLayers,
    ShowLayer,
    InstToSlot,
    SlotToInst,
    FontName,
    DocumentId
};

// One recorded host call. key holds the first 8 bytes of the record key, and a, b and c hold the
// small integer arguments of the frame, layer, slot and font calls. withBuffer records only
// whether a buffer was passed, not its contents.
struct TracedCall {
    uint64_t key;
    uint32_t tag;
    int32_t size;
    int16_t a, b, c;
    Op op;
    bool withBuffer;
};

// Holds one run's calls in order. written is consumed in that same order by Replay's saves and
// creates. Frames are identified by load ordinal rather than by pointer, because the replay's
// frames live at other addresses. framesLoaded counts every load, failed ones included, so the
// ordinals stay in step with Replay's frames array.
struct Trace {
    std::vector<TracedCall> calls;
    std::vector<std::vector<uint8_t>> written;  // bytes of saves and creates, in order
    std::unordered_map<const EXTGF2005a*, uint32_t> frameNumbers;
    uint32_t framesLoaded = 0;
};

// While tracing is installed, this holds the handlers the wrappers forward to. Measure assigns it
// back to simhost::GetHandlers() to end tracing. g_trace must point to a live Trace for as long as
// any wrapper can run.
simhost::Handlers g_host;  // the host's own handlers
Trace* g_trace = nullptr;

// A null key is recorded as 0; Replay writes these 8 bytes back into a _dataid.
uint64_t KeyOf(const void* key) { return key != nullptr ? pdk::ReadPacked<uint64_t>(key, 0) : 0; }

void Note(Op op, uint32_t tag, const void* key, int32_t size, bool withBuffer, int16_t a = 0, int16_t b = 0,
          int16_t c = 0) {
    g_trace->calls.push_back({KeyOf(key), tag, size, a, b, c, op, withBuffer});
}

int16_t TraceLoad(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    // The size is read before the host call, so the trace keeps the buffer size the caller offered
    // rather than what the host answered.
    Note(Op::Load, tag, key, size == nullptr ? 0 : *size, buffer != nullptr);
    return g_host.NX_LoadEData(tag, key, buffer, size, version);
}
int16_t TraceSave(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    Note(Op::Save, tag, key, size, buffer != nullptr);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // The bytes are copied before the host sees them. A null buffer or negative size records an
    // empty copy, so the written entries stay in one-to-one order with saves and creates.
    g_trace->written.emplace_back(bytes, bytes + (bytes == nullptr || size < 0 ? 0 : size));
    return g_host.NX_SaveEData(tag, key, buffer, size, version);
}
int16_t TraceCreate(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    Note(Op::Create, tag, key, size, buffer != nullptr);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    g_trace->written.emplace_back(bytes, bytes + (bytes == nullptr || size < 0 ? 0 : size));
    return g_host.NX_CreateEData(tag, key, buffer, size, version);
}
int16_t TraceDelete(uint32_t tag, void* key, uint32_t version) {
    Note(Op::Delete, tag, key, 0, false);
    return g_host.NX_DeleteEData(tag, key, version);
}
int16_t TraceNext(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version) {
    Note(Op::Next, tag, key, static_cast<int32_t>(size), buffer != nullptr);
    return g_host.NX_NextEData(tag, key, buffer, size, version);
}
int16_t TracePrevious(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version) {
    Note(Op::Previous, tag, key, static_cast<int32_t>(size), buffer != nullptr);
    return g_host.NX_PreviousEData(tag, key, buffer, size, version);
}
EXTGF2005a* TraceLoadFrame(uint16_t first, int16_t slot, int16_t measure, int16_t layer, int16_t mode,
                           uint32_t version) {
    // The frame call's arguments are stored in the generic fields: first in tag, mode in size, and
    // slot, measure and layer in a, b and c.
    Note(Op::LoadFrame, first, nullptr, mode, false, slot, measure, layer);
    EXTGF2005a* frame = g_host.NX_LoadTGF(first, slot, measure, layer, mode, version);
    // A failed load gets no pointer mapping, but it still takes an ordinal, so later frames keep
    // their numbers.
    if (frame != nullptr) g_trace->frameNumbers[frame] = g_trace->framesLoaded;
    ++g_trace->framesLoaded;
    return frame;
}
void TraceFreeFrame(EXTGF2005a* frame, uint32_t version) {
    auto number = g_trace->frameNumbers.find(frame);
    // Freeing a pointer this trace never loaded is recorded as 0xFFFFFFFF, an ordinal Replay's
    // bounds check skips.
    Note(Op::FreeFrame, number == g_trace->frameNumbers.end() ? 0xFFFFFFFFu : number->second, nullptr, 0, false);
    g_host.NX_FreeTGF(frame, version);
}
int16_t TraceMaxLayers(uint32_t version) {
    Note(Op::MaxLayers, 0, nullptr, 0, false);
    return g_host.NX_GetMaxLayers(version);
}
int16_t TraceShowLayer(int16_t layer, uint32_t version) {
    Note(Op::ShowLayer, 0, nullptr, 0, false, layer);
    return g_host.NX_GetShowLayer(layer, version);
}
int16_t TraceInstToSlot(int16_t staff, uint16_t list, uint32_t version) {
    // The list argument goes in tag and the staff in a, which is where Replay reads them from.
    Note(Op::InstToSlot, list, nullptr, 0, false, staff);
    return g_host.NX_InstToSlot(staff, list, version);
}
int16_t TraceSlotToInst(int16_t slot, uint16_t list, uint32_t version) {
    Note(Op::SlotToInst, list, nullptr, 0, false, slot);
    return g_host.NX_SlotToInst(slot, list, version);
}
int16_t TraceFontName(int16_t font, char* name, uint32_t version) {
    // The font name buffer's contents are not kept; Replay uses its own 256-byte buffer.
    Note(Op::FontName, 0, nullptr, 0, name != nullptr, font);
    return g_host.NX_FontNumToName(font, name, version);
}
int32_t TraceDocumentId(uint32_t version) {
    Note(Op::DocumentId, 0, nullptr, 0, false);
    return g_host.NX_GetCurrentVarnelDocument(version);
}

// Every traced callback's handler is replaced in place in the host's handler table, so the host
// calls of the next run pass through the wrappers. They keep doing so until g_host is assigned
// back.
void InstallTracing(Trace& trace) {
    g_trace = &trace;
    simhost::Handlers& handlers = simhost::GetHandlers();
    // The table is copied before it is overwritten; otherwise the wrappers would forward to
    // themselves.
    g_host = handlers;
    handlers.NX_LoadEData = TraceLoad;
    handlers.NX_SaveEData = TraceSave;
    handlers.NX_CreateEData = TraceCreate;
    handlers.NX_DeleteEData = TraceDelete;
    handlers.NX_NextEData = TraceNext;
    handlers.NX_PreviousEData = TracePrevious;
    handlers.NX_LoadTGF = TraceLoadFrame;
    handlers.NX_FreeTGF = TraceFreeFrame;
    handlers.NX_GetMaxLayers = TraceMaxLayers;
    handlers.NX_GetShowLayer = TraceShowLayer;
    handlers.NX_InstToSlot = TraceInstToSlot;
    handlers.NX_SlotToInst = TraceSlotToInst;
    handlers.NX_FontNumToName = TraceFontName;
    handlers.NX_GetCurrentVarnelDocument = TraceDocumentId;
}

// The host's exported callbacks that the replay sends, looked up by name as
// a plug-in does: each counts the call before it runs its handler.
simhost::Handlers ExportedCallbacks() {
    simhost::Handlers exported;
// Each callback is looked up by its exported name, with its type taken from the matching field.
#define BENCH_RESOLVE(name) exported.name = pdk::ResolveCallback<decltype(exported.name)>(#name)
    BENCH_RESOLVE(NX_LoadEData);
    BENCH_RESOLVE(NX_SaveEData);
    BENCH_RESOLVE(NX_CreateEData);
    BENCH_RESOLVE(NX_DeleteEData);
    BENCH_RESOLVE(NX_NextEData);
    BENCH_RESOLVE(NX_PreviousEData);
    BENCH_RESOLVE(NX_LoadTGF);
    BENCH_RESOLVE(NX_FreeTGF);
    BENCH_RESOLVE(NX_GetMaxLayers);
    BENCH_RESOLVE(NX_GetShowLayer);
    BENCH_RESOLVE(NX_InstToSlot);
    BENCH_RESOLVE(NX_SlotToInst);
    BENCH_RESOLVE(NX_FontNumToName);
    BENCH_RESOLVE(NX_GetCurrentVarnelDocument);
#undef BENCH_RESOLVE
    return exported;
}

// Sends the traced calls to `host`, with buffers of the sizes the run used.
// Answers a checksum of the answers, so that nothing is left out by the
// optimiser.
uint64_t Replay(const simhost::Handlers& host, const Trace& trace) {
    const uint32_t version = NOTAVO_FRAMEWORK_VERSION;
    // Indexed by load ordinal, with one slot for every load in the trace.
    std::vector<EXTGF2005a*> frames(trace.framesLoaded, nullptr);
    uint32_t framesLoaded = 0;
    size_t written = 0;
    // Loads and steps with larger recorded sizes are clamped to this buffer: a recorded 600
    // replays as 512.
    uint8_t buffer[512];
    char name[256];
    uint64_t sum = 0;
    for (const TracedCall& call : trace.calls) {
        _dataid key;
        pdk::WritePacked(&key, 0, call.key);
        switch (call.op) {
            case Op::Load: {
                // The size is in/out for the host, so it is set afresh for each call.
                int32_t size = std::min<int32_t>(call.size, sizeof buffer);
                sum += static_cast<uint64_t>(
                    host.NX_LoadEData(call.tag, &key, call.withBuffer ? buffer : nullptr, &size, version));
                break;
            }
            case Op::Save: {
                // Each save and each create takes the next written copy, relying on the replay
                // following the recorded order.
                auto* bytes = const_cast<uint8_t*>(trace.written[written++].data());
                sum += static_cast<uint64_t>(host.NX_SaveEData(call.tag, &key, bytes, call.size, version));
                break;
            }
            case Op::Create: {
                auto* bytes = const_cast<uint8_t*>(trace.written[written++].data());
                sum += static_cast<uint64_t>(host.NX_CreateEData(call.tag, &key, bytes, call.size, version));
                break;
            }
            case Op::Delete: sum += static_cast<uint64_t>(host.NX_DeleteEData(call.tag, &key, version)); break;
            case Op::Next:
            case Op::Previous: {
                auto step = call.op == Op::Next ? host.NX_NextEData : host.NX_PreviousEData;
                const auto size = static_cast<uint32_t>(std::min<int32_t>(call.size, sizeof buffer));
                sum += static_cast<uint64_t>(step(call.tag, &key, call.withBuffer ? buffer : nullptr, size, version));
                break;
            }
            case Op::LoadFrame:
                frames[framesLoaded++] = host.NX_LoadTGF(static_cast<uint16_t>(call.tag), call.a, call.b, call.c,
                                                         static_cast<int16_t>(call.size), version);
                break;
            case Op::FreeFrame:
                // Frees are sent only for ordinals that were loaded here and came back non-null.
                if (call.tag < frames.size() && frames[call.tag] != nullptr) host.NX_FreeTGF(frames[call.tag], version);
                break;
            case Op::MaxLayers: sum += static_cast<uint64_t>(host.NX_GetMaxLayers(version)); break;
            case Op::ShowLayer: sum += static_cast<uint64_t>(host.NX_GetShowLayer(call.a, version)); break;
            case Op::InstToSlot:
                sum += static_cast<uint64_t>(host.NX_InstToSlot(call.a, static_cast<uint16_t>(call.tag), version));
                break;
            case Op::SlotToInst:
                sum += static_cast<uint64_t>(host.NX_SlotToInst(call.a, static_cast<uint16_t>(call.tag), version));
                break;
            case Op::FontName: sum += static_cast<uint64_t>(host.NX_FontNumToName(call.a, name, version)); break;
            case Op::DocumentId: sum += static_cast<uint64_t>(host.NX_GetCurrentVarnelDocument(version)); break;
        }
    }
    // The answers are summed into one value the caller uses, so none of the calls can be dropped
    // as unused.
    return sum;
}

// ---- Runs -------------------------------------------------------------------

class DoNothing : public NCIteratorHandler {
public:
    // Answers true for every entry and does no work, so timing the walk measures only the browser.
    bool Iterate(__NCBase&) override { return true; }
};

// Every callback the merge may reach, for the table.
const char* const kCallbackNames[] = {
    "NX_LoadEData",      "NX_NextEData",     "NX_SaveEData",   "NX_DeleteEData", "NX_CreateEData",
    "NX_PreviousEData",  "NX_FontNumToName", "NX_LoadTGF",     "NX_FreeTGF",     "NX_SaveTGF",
    "NX_GetMaxLayers",   "NX_GetShowLayer",  "NX_InstToSlot",  "NX_SlotToInst",  "NX_GetCurrentVarnelDocument",
    "NX_GetCurERegions", "NX_FontNameToNum", "NX_AlertMessage"};

// Times are medians of CPU seconds. documentBytes is the last run's document heap, and peakBeyond
// is the median of the heap added on top of the document at the merge run's peak.
struct SizeResult {
    int64_t entries = 0;
    CallCounts calls, predicted;
    double merge = 0, walk = 0, replay = 0, handlerReplay = 0;
    double documentBytes = 0, peakBeyond = 0;
};

// A fresh document of the size, in the host; answers the heap it took.
double FreshDocument(const generator::GeneratorSettings& settings) {
    // Dropping the previous document first means the heap difference below counts only the new
    // one. A generator failure ends the program with exit code 2.
    simhost::Reset();
    simhost::SetCallLogRecording(false);
    const size_t before = bench::LiveHeapBytes();
    std::string error;
    if (!generator::GenerateScore(settings, simhost::CurrentDocument(), error)) {
        fprintf(stderr, "notavo-bench: %s\n", error.c_str());
        exit(2);
    }
    return static_cast<double>(bench::LiveHeapBytes()) - static_cast<double>(before);
}

// Covers every slot from 1 to the last, every measure, and every position from 0 to the end of the
// measure.
EREGION WholeRegion(const simhost::Document& document) {
    EREGION region{};
    region.startSlot = 1;
    region.endSlot = static_cast<int16_t>(document.staffBySlot.size());
    region.startMeas = 1;
    region.endMeas = document.measureCount;
    region.startMeasPos = 0;
    region.endMeasPos = NX_END_OF_MEASURE;
    return region;
}

// First one untimed run, on a document of its own, gives the call counts, the prediction and the
// trace. Then each timed run regenerates the document before the merge and again before each of
// the two replays.
SizeResult Measure(const loader::PluginEntryPoints& plugin, generator::GeneratorSettings settings, int repeat) {
    SizeResult result;
    result.entries = settings.entries;

    // The counts, the prediction and the trace, on a document of their own.
    FreshDocument(settings);
    EREGION region = WholeRegion(simhost::CurrentDocument());
    // The prediction is made before the plug-in runs, because the merge saves and deletes records
    // and the prediction must see the document as the run first found it.
    result.predicted = MergePrediction(simhost::CurrentDocument()).Predict(region);
    Trace trace;
    InstallTracing(trace);
    // Clearing the log before the run means the counts read below are those of this one
    // invocation.
    simhost::ClearCallLog();
    plugin.Invoke(0, 0, &region, 0);
    for (const char* name : kCallbackNames) {
        const size_t count = simhost::CountCalls(name);
        // A callback that was not called is listed only if the prediction expects it, so a call
        // the run never made still shows against its prediction.
        if (count != 0 || result.predicted.count(name) != 0) result.calls[name] = count;
    }
    // Tracing ends here, so the timed runs and the handler replay go to the host's own handlers.
    simhost::GetHandlers() = g_host;

    const simhost::Handlers exported = ExportedCallbacks();
    std::vector<double> merges, walks, replays, handlerReplays, peaks;
    // Every run starts from a freshly generated document, because the merge changes the document
    // it runs on.
    for (int run = 0; run < repeat; ++run) {
        result.documentBytes = FreshDocument(settings);
        region = WholeRegion(simhost::CurrentDocument());
        malloc_trim(0);
        const size_t start = bench::LiveHeapBytes();
        // The peak is restarted at the heap held now, so the peak minus start is what the merge
        // added at its highest.
        bench::ResetHeapPeak();
        double begin = bench::CpuSeconds();
        plugin.Invoke(0, 0, &region, 0);
        merges.push_back(bench::CpuSeconds() - begin);
        peaks.push_back(static_cast<double>(bench::PeakHeapBytes() - start));

        // The bare walk covers the same region on the document the merge run just changed.
        NCMusicRegion musicRegion(&region);
        DoNothing nothing;
        NCBrowserNoteEntries browser;
        begin = bench::CpuSeconds();
        browser.ForEachInRegion(nothing, musicRegion);
        walks.push_back(bench::CpuSeconds() - begin);

        // Each replay needs the unmerged document the traced run saw, so a fresh one is generated
        // before each.
        FreshDocument(settings);
        begin = bench::CpuSeconds();
        const uint64_t exportedSum = Replay(exported, trace);
        replays.push_back(bench::CpuSeconds() - begin);

        FreshDocument(settings);
        begin = bench::CpuSeconds();
        const uint64_t handlerSum = Replay(simhost::GetHandlers(), trace);
        handlerReplays.push_back(bench::CpuSeconds() - begin);
        // A zero checksum is reported, not fatal; the timings are still kept.
        if (exportedSum == 0 || handlerSum == 0) fprintf(stderr, "notavo-bench: a replay answered nothing\n");
    }
    result.merge = bench::Median(merges);
    result.walk = bench::Median(walks);
    result.replay = bench::Median(replays);
    result.handlerReplay = bench::Median(handlerReplays);
    result.peakBeyond = bench::Median(peaks);
    return result;
}

// The growth exponent compares each size's merge time with the previous size's: 1 s at 10000
// entries and 12 s at 100000 give log(12)/log(10) ≈ 1.08. The first row has no previous size and
// shows a dash.
void PrintTables(const std::vector<SizeResult>& results) {
    printf(
        "| entries | merge run | bare walk | replay through the callbacks | replay to the handlers |"
        " merge / walk | merge / replay | merge / handler replay | growth exponent | document heap |"
        " merge peak beyond it |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const SizeResult& r = results[i];
        const std::string exponent =
            i == 0 ? "–"
                   : bench::GrowthExponent(results[i - 1].merge, r.merge, static_cast<double>(results[i - 1].entries),
                                           static_cast<double>(r.entries));
        printf("| %" PRId64
               " | %.3f s | %.3f s | %.3f s | %.3f s | %.1f× | %.2f× | %.2f× | %s | %.1f MiB |"
               " %.2f MiB (%.2f%%) |\n",
               r.entries, r.merge, r.walk, r.replay, r.handlerReplay, bench::Ratio(r.merge, r.walk),
               bench::Ratio(r.merge, r.replay), bench::Ratio(r.merge, r.handlerReplay), exponent.c_str(),
               r.documentBytes / bench::kMiB, r.peakBeyond / bench::kMiB,
               100.0 * bench::Ratio(r.peakBeyond, r.documentBytes));
    }
    printf("\nHost calls of the merge run (measured / predicted by the algorithm):\n\n");
    printf("| callback |");
    for (const SizeResult& r : results) printf(" %" PRId64 " entries |", r.entries);
    printf("\n|---|");
    for (size_t i = 0; i < results.size(); ++i) printf("---|");
    printf("\n");
    // Callback names are gathered from every size, both measured and predicted, and the map prints
    // them in name order.
    std::map<std::string, bool> names;
    for (const SizeResult& r : results) {
        for (const auto& call : r.calls) names[call.first] = true;
        for (const auto& call : r.predicted) names[call.first] = true;
    }
    bool allMatch = true;
    for (const auto& name : names) {
        printf("| %s |", name.first.c_str());
        for (const SizeResult& r : results) {
            // A callback absent from one size's counts is taken as 0 there.
            const size_t measured = r.calls.count(name.first) ? r.calls.at(name.first) : 0;
            const size_t predicted = r.predicted.count(name.first) ? r.predicted.at(name.first) : 0;
            allMatch = allMatch && measured == predicted;
            if (measured == predicted) {
                printf(" %zu |", measured);
            } else {
                printf(" %zu / predicted %zu |", measured, predicted);
            }
        }
        printf("\n");
    }
    printf("\n%s\n", allMatch ? "Every count is the one the algorithm predicts."
                              : "Some counts differ from the prediction (shown as measured / predicted).");
}

int Bench(int argc, char** argv, cli::ToolStage& stage) {
    const char* usage =
        "usage: notavo-bench PLUGIN [--sizes 10000,100000,1000000] [--repeat 3] [--seed 1]\n"
        "Exit codes: 0 done, 2 usage, 4 plug-in not loadable, " NOTAVO_EXIT_STOPPED_TEXT ".\n";
    std::string pluginPath;
    bench::SizeOptions options;
    for (int i = 1; i < argc; ++i) {
        const bench::OptionRead read = bench::ReadSizeOption(argc, argv, i, options);
        bool understood = read == bench::OptionRead::Read;
        // The first argument that is not an option and does not start with '-' becomes the plug-in
        // path; a second such argument, or any refused option, prints the usage.
        if (read == bench::OptionRead::NotOurs && pluginPath.empty() && argv[i][0] != '-') {
            pluginPath = argv[i];
            understood = true;
        }
        if (!understood) {
            fputs(usage, stderr);
            return cli::kExitUsage;
        }
    }
    if (pluginPath.empty()) {
        fputs(usage, stderr);
        return cli::kExitUsage;
    }
    stage.Set(pluginPath, "measuring the plug-in");
    loader::PluginEntryPoints plugin = loader::LoadPlugin(pluginPath.c_str());
    // A library without all six entry points is refused before any of them is called.
    if (!plugin.complete()) {
        fprintf(stderr, "notavo-bench: %s: not a plug-in with the six entry points\n", pluginPath.c_str());
        return cli::kExitBadPlugin;
    }
    // The host is reset, then the plug-in's Version and Init entry points are called before any
    // measuring. Init's flags are not used, and this program's own framework code is set to the
    // same version.
    simhost::Reset();
    plugin.Version(NOTAVO_FRAMEWORK_VERSION);
    uint32_t flags = 0;
    plugin.Init(0, &flags);
    SetNotavoFrameworkVersion(NOTAVO_FRAMEWORK_VERSION);

    std::vector<SizeResult> results;
    // Sizes are measured in the order given, which is also the order the growth exponent compares
    // them in.
    for (int64_t entries : options.sizes) {
        generator::GeneratorSettings settings;
        settings.entries = entries;
        settings.seed = static_cast<uint32_t>(options.seed);
        // Narrowing the seed is safe because ReadSizeOption allows only values up to 0xFFFFFFFF.
        results.push_back(Measure(plugin, settings, bench::RunsForSize(entries, options.repeat)));
        fprintf(stderr, "notavo-bench: %" PRId64 " entries measured\n", entries);
    }
    PrintTables(results);
    return cli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    cli::ToolStage stage;
    // The stage set in Bench is shared with RunGuarded, which can use it to say what the tool was
    // doing if the run stops.
    return cli::RunGuarded("notavo-bench", stage, [&] { return Bench(argc, argv, stage); });
}
