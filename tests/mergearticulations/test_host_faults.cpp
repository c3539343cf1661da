// The merge run against a failing or lying host.
// - Fault-injection sweep: the built plug-in runs over a few documents once
//   cleanly, then once for every host call k with call k failing, and once
//   with every call from k on failing (simhost/faults.h says how each call
//   fails). A break is reported with the document, the mode, k and the call
//   that k was.
// - Hostile host data: documents and host answers out of range or
//   inconsistent (counts, sizes, missing definitions, failing font look-ups,
//   incidence gaps, duplicate entry numbers).
// After each run the host must have seen no protocol fault, every frame must
// have been freed once, and the document must hold what it held or a valid
// partial merge of it.
#include "merge_random.h"

#include "host_sweep.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "mergearticulations/artic_table.h"
#include "simhost/faults.h"

using simhost::Callback;

using namespace merge_fixtures;

namespace {

using namespace host_sweep;

// ---- Valid partial merges -----------------------------------------------------

// What a run may leave on one entry: its own articulations, or those reached
// by merging pairs row by row (each merge rewrites one articulation of the
// row's pair to a composite definition and deletes the other).
class MergeSpace : private SymbolReader {
public:
    explicit MergeSpace(const simhost::Document& document) : SymbolReader(document) {}

    enum class Reached { No, Fully, WithHalfStep };

    // `halfStep`: the last merge may end after its rewrite, its partner still
    // there (a delete refused when nothing could be undone any more).
    Reached Reach(const std::vector<Record>& from, const std::vector<Record>& to, bool halfStep) const {
        if (ReachFrom(from, to, 0, false)) return Reached::Fully;
        if (halfStep && ReachFrom(from, to, 0, true)) return Reached::WithHalfStep;
        return Reached::No;
    }

private:
    bool ReachFrom(const std::vector<Record>& state, const std::vector<Record>& to, int32_t firstRow,
                   bool halfStep) const {
        if (!halfStep && state == to) return true;
        if (state.size() < to.size()) return false;
        for (int32_t row = firstRow; row < kArticTableRowCount; ++row) {
            const ArticTableRow& pair = ArticTable[row];
            const Symbol first{pair.fontName, pair.firstChar};
            const Symbol second{pair.fontName, pair.secondChar};
            const Symbol composite{pair.fontName, pair.compositeChar};
            for (size_t i = 0; i < state.size(); ++i) {
                if (!(SymbolOfArticulation(state[i]) == first)) continue;
                for (size_t j = 0; j < state.size(); ++j) {
                    if (!(SymbolOfArticulation(state[j]) == second)) continue;
                    for (uint16_t number : loaded_) {
                        if (!(SymbolOfDefinition(number) == composite)) continue;
                        std::vector<Record> next = state;
                        next[i] = Placed(state[i], number);
                        if (halfStep && next == to) return true;
                        next.erase(next.begin() + static_cast<std::ptrdiff_t>(j));
                        if (ReachFrom(next, to, row + 1, halfStep)) return true;
                    }
                }
            }
        }
        return false;
    }
};

// ---- One run and its checks -------------------------------------------------

// Runs the plug-in over the document under the plan; answers the first
// broken invariant, or "" when the run left host and document sound.
std::string RunAndCheck(loader::PluginEntryPoints& plugin, const SweepDocument& sweep, const simhost::FaultPlan& plan) {
    const std::string broken = RunAndCheckHost(plugin, sweep, plan);
    if (!broken.empty()) return broken;
    const MergeSpace space(sweep.document);
    const bool halfStepAllowed = plan.mode == simhost::FaultPlan::Mode::From;
    size_t halfSteps = 0;
    const std::string wrong = CheckSweptEntries(
        sweep, [&](const std::vector<Record>& original, const std::vector<Record>& now) -> std::string {
            switch (space.Reach(original, now, halfStepAllowed)) {
                case MergeSpace::Reached::No: return "neither its own nor a valid partial merge";
                case MergeSpace::Reached::WithHalfStep: ++halfSteps; break;
                case MergeSpace::Reached::Fully: break;
            }
            return "";
        });
    if (!wrong.empty()) return wrong;
    // Only the entry that the first refused call fell on may be caught half
    // way: after it every call was refused.
    if (halfSteps > 1) return std::to_string(halfSteps) + " entries hold a rewrite beside its partner";
    return "";
}

// ---- The documents ------------------------------------------------------------

SweepDocument ExampleDocument() {
    SweepDocument sweep;
    sweep.name = "the bundled example, measures 1 to 3 up to position 1024";
    std::string error;
    EXPECT_TRUE(scorefile::ReadScoreFile(NOTAVO_EXAMPLE_SCORE, sweep.document, error)) << error;
    sweep.region.startSlot = 1;
    sweep.region.endSlot = static_cast<int16_t>(sweep.document.staffBySlot.size());
    sweep.region.startMeas = 1;
    sweep.region.endMeas = 3;
    sweep.region.startMeasPos = 0;
    sweep.region.endMeasPos = 1024;
    return sweep;
}

// A small random document whose clean run merges at least twice. Small,
// since each run of the sweep is a whole run of the plug-in and the sweep
// makes about twice as many runs as a clean run makes host calls (a few
// hundred here, some 1600 for the example).
SweepDocument RandomDocument(loader::PluginEntryPoints& plugin, uint32_t seed) {
    merge_random::Dice dice(seed);
    merge_random::Generated made = merge_random::Generate(dice);
    SweepDocument sweep;
    sweep.name = "random document " + std::to_string(seed);
    simhost::Reset();
    EXPECT_TRUE(LoadScore(made.score)) << sweep.name;
    sweep.document = simhost::CurrentDocument();
    sweep.region = made.region;
    RunAndCheck(plugin, sweep, simhost::FaultPlan::None());  // checked again, and reported, by the sweep
    const size_t merges = sweep.document.records.Count(NX_TAG_ARTICULATION) -
                          simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION);
    EXPECT_GE(merges, 2u) << sweep.name << ": the generator changed; choose another seed";
    return sweep;
}

// Its selection starts at an inner staff (neither staff 1 nor slot 1), so
// that the walk's staff range is swept too.
SweepDocument RandomDocumentOfInnerStaves(loader::PluginEntryPoints& plugin, uint32_t seed) {
    SweepDocument sweep = RandomDocument(plugin, seed);
    EXPECT_GT(sweep.region.startSlot, 1) << sweep.name << " selects from slot 1";
    EXPECT_GT(simhost::StaffAtSlot(sweep.document, sweep.region.startSlot), 1) << sweep.name << " selects from staff 1";
    return sweep;
}

using Plan = simhost::FaultPlan;

struct SweepCase {
    const char* name;
    SweepDocument (*document)(loader::PluginEntryPoints& plugin);
    Plan (*plan)(uint64_t k);
    const char* mode;
    bool fontCallsOnly;  // only the k that are font look-ups (the scribbling plans)
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

SweepDocument Example(loader::PluginEntryPoints&) { return ExampleDocument(); }
SweepDocument Random4128(loader::PluginEntryPoints& plugin) { return RandomDocument(plugin, 4128); }
SweepDocument Random4854(loader::PluginEntryPoints& plugin) { return RandomDocumentOfInnerStaves(plugin, 4854); }

Plan CallAlone(uint64_t k) { return Plan::Call(k); }
Plan FromCall(uint64_t k) { return Plan::From(k); }
Plan CallAloneScribbling(uint64_t k) { return Plan::Call(k, Plan::FontBuffer::Scribbled); }
Plan FromCallScribbling(uint64_t k) { return Plan::From(k, Plan::FontBuffer::Scribbled); }

#define SWEEP_MODES(document)                                                             \
    {#document "_CallAlone", document, CallAlone, "call k alone fails", false},           \
        {#document "_FromCall", document, FromCall, "every call from k on fails", false}, \
        {#document "_CallAloneScribbling", document, CallAloneScribbling,                 \
         "call k alone fails, writing junk into the font name", true},                    \
    {                                                                                     \
#document "_FromCallScribbling", document, FromCallScribbling,                    \
            "every call from k on fails, writing junk into font names", true              \
    }

const SweepCase kSweepCases[] = {SWEEP_MODES(Example), SWEEP_MODES(Random4128), SWEEP_MODES(Random4854)};

#undef SWEEP_MODES

class MergeFaultSweep : public PluginRun, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(MergeFaultSweep, EveryFailingCallLeavesHostAndDocumentSound) {
    const SweepCase& sweepCase = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const SweepDocument sweep = sweepCase.document(plugin);

    ASSERT_EQ(RunAndCheck(plugin, sweep, Plan::None()), "") << sweep.name << ", clean run";
    const std::vector<Callback> calls = simhost::PlannedCallbacks();
    ASSERT_FALSE(calls.empty()) << sweep.name;

    size_t runs = 0;
    for (uint64_t k = 1; k <= calls.size(); ++k) {
        const Callback call = calls[k - 1];
        if (sweepCase.fontCallsOnly && call != Callback::NX_FontNumToName) continue;
        const std::string broken = RunAndCheck(plugin, sweep, sweepCase.plan(k));
        ++runs;
        if (!broken.empty()) {
            // The first k that breaks is the one to look at.
            FAIL() << sweep.name << ": " << sweepCase.mode << ", k = " << k << " of " << calls.size() << " ("
                   << pdk::CallbackName(call) << "): " << broken;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("[ sweep    ] %s, %s: %zu runs, %zu host calls in the clean run, %.1f s\n", sweep.name.c_str(),
           sweepCase.mode, runs, calls.size(), seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeFaultSweep, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// ---- Hostile host data ----------------------------------------------------------

// Solvane pieces and composites, and entries on two staves, two measures and
// two layers that merge in several ways.
enum : int { kH46 = 1, kH62 = 2, kH45 = 3, kH94 = 4, kH249 = 5, kH248 = 6, kH138 = 7, kH172 = 8 };

Score HostileBaseScore() {
    Score score;
    score.definitions = {{kH46, kSolvane, 46},       {kH62, kSolvane, 62},       {kH45, kSolvane, 45},
                         {kH94, kSolvane, 94},       {kH249, kSolvane, 249, 18}, {kH248, kSolvane, 248, 16},
                         {kH138, kSolvane, 138, 20}, {kH172, kSolvane, 172, 22}};
    score.entries = {Entry{1, {{kH46, 1, -12}, {kH62, 3, -34}}, 1, 1},
                     Entry{2, {{kH46, 1}, {kH45, 2}, {kH62, 3}}, 1, 2},
                     Entry{3, {{kH62, 4}, {kH46, 5}, {kH94, 6}}, 2, 1, 1}, Entry{4, {{kH45}, {kH62}}, 2, 2},
                     Entry{5, {{kH46}}, 2, 2}};
    return score;
}

// The default handlers as the monitor wraps them, for the hostile answers.
simhost::Handlers& Monitored() {
    static simhost::Handlers monitored;
    return monitored;
}

void KeepMonitored() { Monitored() = simhost::GetHandlers(); }

// Frames whose headers say something else than the host holds.
template <void (*Change)(EXTGF2005a&)>
EXTGF2005a* ChangedFrame(uint16_t first, int16_t slot, int16_t measure, int16_t layer, int16_t mode, uint32_t version) {
    EXTGF2005a* frame = Monitored().NX_LoadTGF(first, slot, measure, layer, mode, version);
    if (frame != nullptr) Change(*frame);
    return frame;
}

template <void (*Change)(EXTGF2005a&)>
void ChangeFrames() {
    KeepMonitored();
    simhost::GetHandlers().NX_LoadTGF = ChangedFrame<Change>;
}

void NegativeEntryCount(EXTGF2005a& frame) { frame.entryCount = -3; }
void NullEntryArray(EXTGF2005a& frame) { frame.entries = nullptr; }
void EntryCountBelowTheArray(EXTGF2005a& frame) {
    if (frame.entryCount > 0) frame.entryCount = static_cast<int16_t>(frame.entryCount - 1);
}

// Host answers replaced outright.
template <int16_t kLayers>
void LayerCount() {
    simhost::GetHandlers().NX_GetMaxLayers = [](uint32_t) -> int16_t { return kLayers; };
}

template <int16_t kSlot>
void EveryStaffAtSlot() {
    simhost::GetHandlers().NX_InstToSlot = [](int16_t, uint16_t, uint32_t) -> int16_t { return kSlot; };
}

// The region's start slot names no staff (the host answers 0 for it).
void StartSlotWithoutStaff() {
    KeepMonitored();
    simhost::GetHandlers().NX_SlotToInst = [](int16_t slot, uint16_t list, uint32_t version) -> int16_t {
        return slot == 2 ? 0 : Monitored().NX_SlotToInst(slot, list, version);
    };
}

void LastSlotNamesTheHighestStaff() {
    KeepMonitored();
    simhost::GetHandlers().NX_SlotToInst = [](int16_t slot, uint16_t list, uint32_t version) -> int16_t {
        return slot == 2 ? INT16_MAX : Monitored().NX_SlotToInst(slot, list, version);
    };
}

template <int16_t kAnswer, bool kWrite>
int16_t FontAnswer(int16_t font, char* name256, uint32_t version) {
    if (kWrite) {
        if (Monitored().NX_FontNumToName(font, name256, version) == 0 && name256 != nullptr) memset(name256, '?', 256);
    }
    return kAnswer;
}

template <int16_t kAnswer, bool kWrite>
void FontLookups() {
    KeepMonitored();
    simhost::GetHandlers().NX_FontNumToName = FontAnswer<kAnswer, kWrite>;
}

void FontLookupsWriteWithoutEnd() {
    simhost::GetHandlers().NX_FontNumToName = [](int16_t, char* name256, uint32_t) -> int16_t {
        if (name256 != nullptr) memset(name256, 'S', 256);
        return 1;
    };
}

// Changes to the document itself.
void Resize(simhost::Document& document, uint32_t tag, const _dataid& key, size_t size) {
    std::vector<uint8_t> bytes = *document.records.Find(tag, key);
    bytes.resize(size, 0x5A);
    document.records.Put(tag, key, bytes);
}

EXENTRY& EntryNumbered(simhost::Document& document, int32_t number) { return *document.entries.FindEntry(number); }

struct HostileCase {
    const char* name;
    void (*shape)(simhost::Document& document, EREGION& region);
    void (*hostAnswers)();
};

void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

void Unchanged(simhost::Document&, EREGION&) {}

const HostileCase kHostileCases[] = {
    // Entry and note counts out of range.
    {"FrameEntryCountNegative", Unchanged, ChangeFrames<NegativeEntryCount>},
    {"FrameEntryArrayNullWithACount", Unchanged, ChangeFrames<NullEntryArray>},
    {"FrameEntryCountBelowTheArray", Unchanged, ChangeFrames<EntryCountBelowTheArray>},
    {"NoteCountNegative", [](simhost::Document& d, EREGION&) { EntryNumbered(d, 1).noteCount = -5; }, nullptr},
    {"NoteCountLowest", [](simhost::Document& d, EREGION&) { EntryNumbered(d, 1).noteCount = INT16_MIN; }, nullptr},
    {"NoteCountAboveTwelve", [](simhost::Document& d, EREGION&) { EntryNumbered(d, 2).noteCount = 300; }, nullptr},
    {"LayerCountNegative", Unchanged, LayerCount<-1>},
    {"LayerCountZero", Unchanged, LayerCount<0>},
    {"LayerCountAboveTheHostsLayers", Unchanged, LayerCount<INT16_MAX>},
    // Staves, slots and the region.
    {"StaffAnswersNoSlot", Unchanged, EveryStaffAtSlot<0>},
    {"StaffAnswersANegativeSlot", Unchanged, EveryStaffAtSlot<-1>},
    {"StartSlotNamesNoStaff",
     [](simhost::Document& d, EREGION& region) {
         d.staffBySlot = {1, 2, 3};
         region.startSlot = 2;
         region.endSlot = 3;
     },
     StartSlotWithoutStaff},
    {"EndSlotNamesTheHighestStaff", [](simhost::Document&, EREGION& region) { region.endMeas = 1; },
     LastSlotNamesTheHighestStaff},
    {"RegionBackwards",
     [](simhost::Document&, EREGION& region) {
         region.startMeas = 2;
         region.endMeas = 1;
     },
     nullptr},
    {"RegionOfMeasuresTheDocumentLacks",
     [](simhost::Document&, EREGION& region) {
         region.startMeas = -3;
         region.endMeas = 40;
     },
     nullptr},
    {"RegionSlotsOutsideTheScore",
     [](simhost::Document&, EREGION& region) {
         region.startSlot = -4;
         region.endSlot = 9;
     },
     nullptr},
    // Definitions missing or of the wrong size.
    {"ArticulationsOfMissingDefinitions",
     [](simhost::Document& d, EREGION&) {
         d.records.Erase(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH62));
         d.records.Erase(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH94));
     },
     nullptr},
    {"NoDefinitionOne",
     [](simhost::Document& d, EREGION&) { d.records.Erase(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH46)); },
     nullptr},
    {"NoDefinitionsAtAll",
     [](simhost::Document& d, EREGION&) {
         for (const _dataid& key : d.records.Keys(NX_TAG_ARTICULATION_DEF))
             d.records.Erase(NX_TAG_ARTICULATION_DEF, key);
     },
     nullptr},
    {"DefinitionRecordShort",
     [](simhost::Document& d, EREGION&) { Resize(d, NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH249), 3); }, nullptr},
    {"DefinitionRecordLong",
     [](simhost::Document& d, EREGION&) { Resize(d, NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH46), 400); }, nullptr},
    {"DefinitionLoadClaimsMoreThanTheBuffer",
     [](simhost::Document& d, EREGION&) {
         d.records.FailRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH249), simhost::RecordFault::Deliver(4096));
     },
     nullptr},
    {"DefinitionLoadClaimsANegativeSize",
     [](simhost::Document& d, EREGION&) {
         d.records.FailRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH46), simhost::RecordFault::Deliver(-100));
     },
     nullptr},
    {"DefinitionLoadDeliversNothing",
     [](simhost::Document& d, EREGION&) {
         d.records.FailRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH62), simhost::RecordFault::Deliver(0));
     },
     nullptr},
    {"DefinitionLoadRefused",
     [](simhost::Document& d, EREGION&) {
         d.records.FailRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(kH45), simhost::RecordFault::Fail());
     },
     nullptr},
    // Font look-ups.
    {"FontLookupsFailWithoutWriting", Unchanged, FontLookups<0, false>},
    {"FontLookupsFailAfterWritingWithoutAnEnd", Unchanged, FontLookups<0, true>},
    {"FontLookupsSucceedWithoutWriting", Unchanged, FontLookups<1, false>},
    {"FontNamesWithoutAnEnd", Unchanged, FontLookupsWriteWithoutEnd},
    {"FontUnknownToTheHost", [](simhost::Document& d, EREGION&) { d.fonts.erase(kSolvane); }, nullptr},
    {"FontNameOfTheLongestLength", [](simhost::Document& d, EREGION&) { d.fonts[kSolvane] = std::string(255, 'S'); },
     nullptr},
    // Articulation records of the wrong size, and incidence gaps.
    // A short record reads with zeros for what it lacks and is saved whole;
    // a long one (here the partner of a pair) is deleted whole.
    {"ArticulationRecordShort",
     [](simhost::Document& d, EREGION&) { Resize(d, NX_TAG_ARTICULATION, simhost::EntryDetailKey(1, 0), 4); }, nullptr},
    {"ArticulationRecordLong",
     [](simhost::Document& d, EREGION&) { Resize(d, NX_TAG_ARTICULATION, simhost::EntryDetailKey(2, 1), 64); },
     nullptr},
    {"ArticulationLoadClaimsMoreThanTheBuffer",
     [](simhost::Document& d, EREGION&) {
         d.records.FailRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(1, 0), simhost::RecordFault::Deliver(4096));
     },
     nullptr},
    {"ArticulationLoadClaimsANegativeSize",
     [](simhost::Document& d, EREGION&) {
         d.records.FailRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(2, 0), simhost::RecordFault::Deliver(-1));
     },
     nullptr},
    {"IncidenceGap",
     [](simhost::Document& d, EREGION&) {
         // Entry 3 keeps incidences 0 and 2: the walk ends at the gap.
         d.records.Erase(NX_TAG_ARTICULATION, simhost::EntryDetailKey(3, 1));
     },
     nullptr},
    {"NoIncidenceZero",
     [](simhost::Document& d, EREGION&) { d.records.Erase(NX_TAG_ARTICULATION, simhost::EntryDetailKey(2, 0)); },
     nullptr},
    // Entry numbers.
    {"DuplicateEntryNumbers", [](simhost::Document& d, EREGION&) { EntryNumbered(d, 4).entryNumber = 1; }, nullptr},
    {"EntryNumberZero", [](simhost::Document& d, EREGION&) { EntryNumbered(d, 2).entryNumber = 0; }, nullptr},
    {"EntryNumberNegative", [](simhost::Document& d, EREGION&) { EntryNumbered(d, 3).entryNumber = -3; }, nullptr},
    {"ArticulationFlagWithoutRecords", [](simhost::Document& d, EREGION&) { EntryNumbered(d, 4).entryNumber = 99; },
     nullptr},
};

class MergeHostileHostData : public PluginRun, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(MergeHostileHostData, LeavesHostAndDocumentSound) {
    const HostileCase& hostile = GetParam();
    ASSERT_TRUE(LoadScore(HostileBaseScore()));
    SweepDocument sweep;
    sweep.name = hostile.name;
    sweep.document = simhost::CurrentDocument();
    sweep.region = WholeRegion(HostileBaseScore());
    hostile.shape(sweep.document, sweep.region);
    sweep.hostAnswers = hostile.hostAnswers;
    EXPECT_EQ(RunAndCheck(plugin, sweep, simhost::FaultPlan::None()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeHostileHostData, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// The base document merges when nothing is hostile: the cases above test the
// paths of a merge, not only of a refusal.
class MergeHostileBase : public PluginRun {};

TEST_F(MergeHostileBase, DocumentMergesWhenNothingIsHostile) {
    ASSERT_TRUE(LoadScore(HostileBaseScore()));
    EXPECT_EQ(Invoke(WholeRegion(HostileBaseScore())), 1u);
    EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{kH249, 0, 18}}));
    EXPECT_EQ(ArticulationsOf(2), (std::vector<Art>{{kH248, 0, 16}, {kH62, 3}}));
    EXPECT_EQ(ArticulationsOf(3), (std::vector<Art>{{kH62, 4}, {kH172, 0, 22}}));
    EXPECT_EQ(ArticulationsOf(4), (std::vector<Art>{{kH138, 0, 20}}));
}

}  // namespace
