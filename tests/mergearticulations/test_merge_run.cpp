// The merge run of the built plug-in, through NotavoExtensionInvoke in the
// substitute host: what it does to the articulation records of a document.
#include "merge_fixtures.h"

#include <set>

#include "mergearticulations/artic_table.h"

using simhost::Callback;

using namespace merge_fixtures;

namespace {

// Definitions most cases share: the Solvane pieces and composites.
enum : int { kS46 = 1, kS62 = 2, kS45 = 3, kS94 = 4, kS249 = 5, kS248 = 6, kS138 = 7, kS172 = 8 };
// Definition 1 comes first in host order, so the run loads all eight; the fourth value of each
// composite is the vertical offset a merge gives the rewritten articulation, e.g. 46 with 62
// becomes {kS249, 0, 18}.
std::vector<Def> SolvaneDefinitions() {
    return {{kS46, kSolvane, 46},       {kS62, kSolvane, 62},       {kS45, kSolvane, 45},
            {kS94, kSolvane, 94},       {kS249, kSolvane, 249, 18}, {kS248, kSolvane, 248, 16},
            {kS138, kSolvane, 138, 20}, {kS172, kSolvane, 172, 22}};
}

// One parameterized case: the score's definitions, entry 1's articulations before the run and as
// the host must hold them after, and what the run may cost in host writes.
struct EdgeCase {
    const char* name;
    std::vector<Def> definitions;
    std::vector<Art> before;
    std::vector<Art> after;
    // False gives entry 1 no articulation flag, so the run must not look at its articulations.
    bool articulationFlag = true;
    // Saves and deletes default to 0, so a case that leaves the pair alone also proves the run
    // wrote nothing.
    size_t saves = 0;
    size_t deletes = 0;
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const EdgeCase& edge, std::ostream* out) { *out << edge.name; }

// Takes the first list by value and appends after it, so the added definitions come later in host
// order; FirstCompositeInHostOrderWins relies on that order.
std::vector<Def> With(std::vector<Def> definitions, const std::vector<Def>& more) {
    definitions.insert(definitions.end(), more.begin(), more.end());
    return definitions;
}

// Each Art reads definition, horizontal, vertical, then two carried words. A merge rewrites one
// articulation to the composite with horizontal 0 and the composite's vertical, keeps its carried
// words and deletes the partner: one save and one delete. Each table row is tried once per entry
// on the latest index of each character. So with 46, 46, 62 the second 46 is rewritten, and of two
// 46/62 pairs only the later merges. An earlier row that consumes a 46 stops later rows from using
// it: 46, 45, 62 yields 248 and 62.
const EdgeCase kEdgeCases[] = {
    {"PairBecomesComposite", SolvaneDefinitions(), {{kS46, 4, -12}, {kS62, 3, -30}}, {{kS249, 0, 18}}, true, 1, 1},
    {"CompositeMissingLeavesPair", Without(SolvaneDefinitions(), kS249), {{kS46, 4, -12}, {kS62, 3, -30}},
     {{kS46, 4, -12}, {kS62, 3, -30}}},
    {"FirstCompositeInHostOrderWins",
     With({{kS46, kSolvane, 46}, {kS62, kSolvane, 62}, {9, kSolvane, 249, 40}}, {{5, kSolvane, 249, 18}}),
     {{kS46}, {kS62}}, {{9, 0, 40}}, true, 1, 1},
    {"FontNameCaseMustMatch",
     {{kS46, kSolvaneLower, 46}, {kS62, kSolvaneLower, 62}, {kS249, kSolvaneLower, 249}}, {{kS46}, {kS62}},
     {{kS46}, {kS62}}},
    {"PairInTwoFontsIsNoPair", With(SolvaneDefinitions(), {{20, kBopline, 62}}), {{kS46}, {20}},
     {{kS46}, {20}}},
    {"ChordOfThreeMergesTheLowerRowOnly", SolvaneDefinitions(), {{kS46, 1, -12}, {kS45, 2, -20}, {kS62, 3, -34}},
     {{kS248, 0, 16}, {kS62, 3, -34}}, true, 1, 1},
    {"LastMatchingIndexIsRewritten", SolvaneDefinitions(), {{kS46, 1}, {kS46, 2}, {kS62, 3}},
     {{kS46, 1}, {kS249, 0, 18}}, true, 1, 1},
    {"SecondBeforeFirstKeepsTheFirstsPlace", SolvaneDefinitions(), {{kS62, 3, -30}, {kS46, 4, -12}},
     {{kS249, 0, 18}}, true, 1, 1},
    {"LowerRowTakesTheSharedArticulation", SolvaneDefinitions(), {{kS46}, {kS94}, {kS62}},
     {{kS172, 0, 22}, {kS62}}, true, 1, 1},
    {"CarriedWordsSurviveTheRewrite", SolvaneDefinitions(), {{kS46, 4, -12, 0x1234, -2}, {kS62}},
     {{kS249, 0, 18, 0x1234, -2}}, true, 1, 1},
    {"SingleArticulationIsLeftAlone", SolvaneDefinitions(), {{kS46, 4, -12}}, {{kS46, 4, -12}}},
    {"EntryWithoutArticulationFlagIsSkipped", SolvaneDefinitions(), {{kS46}, {kS62}}, {{kS46}, {kS62}}, false},
    {"MissingDefinitionMatchesNothing", SolvaneDefinitions(), {{99, 5}, {kS46}, {kS62}}, {{99, 5}, {kS249, 0, 18}},
     true, 1, 1},
    {"NoCharacterDefinitionsMatchNothing",
     With(Without(Without(SolvaneDefinitions(), kS46), kS62), {{kS46, kSolvane, 46, 0, 2}, {kS62, kSolvane, 62}}),
     {{kS46}, {kS62}}, {{kS46}, {kS62}}},
    {"NoCharacterCompositeIsNeverFound", With(Without(SolvaneDefinitions(), kS249), {{kS249, kSolvane, 249, 18, 2}}),
     {{kS46}, {kS62}}, {{kS46}, {kS62}}},
    {"WithoutDefinitionOneNoCompositeIsFound", Without(SolvaneDefinitions(), kS46), {{kS62}, {kS45}},
     {{kS62}, {kS45}}},
    {"DefinitionsBeforeDefinitionOneInHostOrderAreNotLoaded",
     {{kS249, kSolvane, 249, 18}, {kS46, kSolvane, 46}, {kS62, kSolvane, 62}}, {{kS46}, {kS62}}, {{kS46}, {kS62}}},
    {"TwoPairsOfOneKindMergeOncePerRun", SolvaneDefinitions(), {{kS46, 1}, {kS62, 2}, {kS46, 3}, {kS62, 4}},
     {{kS46, 1}, {kS62, 2}, {kS249, 0, 18}}, true, 1, 1},
};

// Runs PluginRun's plug-in and host once per entry of kEdgeCases.
class MergeEdgeCases : public PluginRun, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(MergeEdgeCases, ArticulationsAfterTheRun) {
    const EdgeCase& edge = GetParam();
    Score score;
    score.definitions = edge.definitions;
    // Entry 1 keeps the default measure and staff, which the narrowed region below still covers.
    Entry entry{1, edge.before};
    entry.articulationFlag = edge.articulationFlag;
    // Entry 2 sits in measure 2 on staff 2 with a pair that would merge, so any leak of the run
    // past the region shows as a change to it.
    score.entries = {entry, Entry{2, {{kS46, 7}, {kS62, 8}}, 2, 2}};
    ASSERT_TRUE(LoadScore(score));
    // Read back from the host after loading, so the later comparison sees the host's own form of
    // the records.
    const std::vector<Art> untouched = ArticulationsOf(2);

    // Only the first measure and staff: the other entry is outside.
    EREGION region = WholeRegion(score);
    region.endMeas = 1;
    region.endSlot = 1;
    // Invoke answers 1 on each run in these files, whatever the run changed.
    EXPECT_EQ(Invoke(region), 1u);

    EXPECT_EQ(ArticulationsOf(1), edge.after);
    EXPECT_EQ(ArticulationsOf(2), untouched);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData), edge.saves);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_DeleteEData), edge.deletes);
    // A merge only rewrites and deletes existing records, so no case may create one.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_CreateEData), 0u);
    // No frame the plug-in obtained may be left live once the run returns.
    EXPECT_EQ(simhost::LiveFrameCount(), 0u);
    EXPECT_TRUE(simhost::FrameViolations().empty());
}

// The name generator reuses each case's name, so the names in kEdgeCases must stay unique and
// valid as gtest test names.
INSTANTIATE_TEST_SUITE_P(Cases, MergeEdgeCases, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(PluginRun, EntryWithoutTheFlagCostsNoArticulationLoad) {
    Score score;
    score.definitions = SolvaneDefinitions();
    Entry entry{1, {{kS46}, {kS62}}};
    entry.articulationFlag = false;
    score.entries = {entry};
    ASSERT_TRUE(LoadScore(score));
    // Clearing after LoadScore leaves only the calls the run itself makes in the log.
    simhost::ClearCallLog();
    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    for (const simhost::CallRecord& call : simhost::CallLog()) {
        if (call.callback == Callback::NX_LoadEData) {
            // The first argument of a load is the record tag: the run may load other records, but
            // never the articulations of an entry without the flag.
            EXPECT_NE(static_cast<uint32_t>(call.args[0]), NX_TAG_ARTICULATION);
        }
    }
}

// Every row of the table merges its own pair in its own font.
TEST_F(PluginRun, EveryRowOfTheTableMerges) {
    // Reset before each row gives every row a fresh document, so an earlier row's records cannot
    // satisfy a later one.
    for (int32_t row = 0; row < kArticTableRowCount; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        simhost::Reset();
        const ArticTableRow& pair = ArticTable[row];
        Score score;
        // Font number 7 carries the row's own font name, so the match depends on the table's font,
        // not on kSolvane.
        score.fonts = {{7, pair.fontName}};
        // The composite's vertical differs per row, 10 + row, so a row that picked another row's
        // composite fails: row 4 must leave {3, 0, 14}.
        score.definitions = {{1, 7, pair.firstChar}, {2, 7, pair.secondChar}, {3, 7, pair.compositeChar, 10 + row}};
        score.entries = {Entry{1, {{1, 5, -5}, {2, 6, -6}}}};
        ASSERT_TRUE(LoadScore(score));
        EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
        EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{3, 0, 10 + row}}));
    }
}

// Four entries in each of three measures at positions 0, 512, 1024 and 2048, all holding the same
// mergeable pair.
TEST_F(PluginRun, OnlyEntriesInsideThePositionsOfAPartialSelectionChange) {
    Score score;
    score.definitions = SolvaneDefinitions();
    score.measures = 3;
    int number = 1;
    for (int measure = 1; measure <= 3; ++measure) {
        for (int position : {0, 512, 1024, 2048}) {
            Entry entry{number++, {{kS46}, {kS62}}, measure};
            entry.position = position;
            score.entries.push_back(entry);
        }
    }
    ASSERT_TRUE(LoadScore(score));
    EREGION region = WholeRegion(score);
    // The start position limits only the start measure and the end position only the end measure;
    // the measures between are taken whole.
    region.startMeasPos = 512;
    region.endMeasPos = 1024;
    EXPECT_EQ(Invoke(region), 1u);

    const std::vector<Art> merged{{kS249, 0, 18}};
    const std::vector<Art> kept{{kS46}, {kS62}};
    number = 1;
    for (int measure = 1; measure <= 3; ++measure) {
        for (int position : {0, 512, 1024, 2048}) {
            // Worked out: measure 1 keeps position 0, measure 2 merges all four, and measure 3
            // keeps 2048, so 10 of the 12 entries merge.
            bool inside = (measure != 1 || position >= 512) && (measure != 3 || position <= 1024);
            EXPECT_EQ(ArticulationsOf(number), inside ? merged : kept) << "measure " << measure << " position "
                                                                        << position;
            ++number;
        }
    }
}

TEST_F(PluginRun, SlotsSelectStavesAndHiddenLayersAreNotVisited) {
    Score score;
    score.definitions = SolvaneDefinitions();
    score.staves = {3, 1, 2};  // slot 1 holds staff 3
    score.entries = {Entry{1, {{kS46}, {kS62}}, 1, 3}, Entry{2, {{kS46}, {kS62}}, 1, 1},
                     Entry{3, {{kS46}, {kS62}}, 1, 2, 1}, Entry{4, {{kS46}, {kS62}}, 1, 2, 2}};
    ASSERT_TRUE(LoadScore(score));
    // Slots 2 and 3: staves 1 and 2.
    EREGION region = WholeRegion(score);
    // With the slot order {3, 1, 2}, slots 2 to 3 select staves 1 and 2 and leave out staff 3, the
    // top staff.
    region.startSlot = 2;
    EXPECT_EQ(Invoke(region), 1u);
    EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{kS46}, {kS62}}));  // staff 3, not selected
    EXPECT_EQ(ArticulationsOf(2), (std::vector<Art>{{kS249, 0, 18}}));
    EXPECT_EQ(ArticulationsOf(3), (std::vector<Art>{{kS249, 0, 18}}));  // shown layer 1
    EXPECT_EQ(ArticulationsOf(4), (std::vector<Art>{{kS46}, {kS62}}));  // hidden layer 2
}

// Staves 1 to 4 hold a pair in measures 1 and 2 (entry 10 * measure +
// staff). Each row sets the score's slot order and a selection of slots and
// names the staves whose entries must merge; every other staff's entries,
// those of a staff missing from the order among them, must stay as they are.
TEST_F(PluginRun, TheSelectedSlotsAndNothingElseChange) {
    // One row of the table below; changed lists staves, not slots.
    struct SlotCase {
        const char* what;
        std::vector<int16_t> order;  // staff at slot 1, 2, ...
        int16_t firstSlot, lastSlot;
        std::set<int> changed;
    };
    const std::vector<SlotCase> cases = {
        {"rising, all", {1, 2, 3, 4}, 1, 4, {1, 2, 3, 4}},
        {"rising, one slot", {1, 2, 3, 4}, 2, 2, {2}},
        {"rising, middle", {1, 2, 3, 4}, 2, 3, {2, 3}},
        {"falling, all", {4, 3, 2, 1}, 1, 4, {1, 2, 3, 4}},
        {"falling, one slot", {4, 3, 2, 1}, 2, 2, {3}},
        {"falling, middle", {4, 3, 2, 1}, 2, 3, {2, 3}},
        {"staff 2 above staff 1, all", {2, 1}, 1, 2, {1, 2}},
        {"1 3 2, all", {1, 3, 2}, 1, 3, {1, 2, 3}},
        {"1 3 2, one slot", {1, 3, 2}, 3, 3, {2}},
        {"1 3 2, slots 1 to 2", {1, 3, 2}, 1, 2, {1, 3}},
        {"1 3 2 4, middle", {1, 3, 2, 4}, 2, 3, {2, 3}},
        {"staff 2 missing, all", {1, 3, 4}, 1, 3, {1, 3, 4}},
        {"staff 2 missing, one slot", {1, 3, 4}, 2, 2, {3}},
        {"staff 2 missing, slots 1 to 2", {1, 3, 4}, 1, 2, {1, 3}},
    };
    const std::vector<Art> pair{{kS46}, {kS62}};
    const std::vector<Art> merged{{kS249, 0, 18}};
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.what);
        simhost::Reset();
        Score score;
        score.definitions = SolvaneDefinitions();
        // Every staff starts in order here; the host's slot order is replaced after loading, so a
        // staff left out of c.order falls in no slot.
        score.staves = {1, 2, 3, 4};
        for (int measure = 1; measure <= 2; ++measure) {
            // Entry numbers encode the place: 23 is measure 2, staff 3.
            for (int staff = 1; staff <= 4; ++staff) score.entries.push_back(Entry{10 * measure + staff, pair, measure, staff});
        }
        ASSERT_TRUE(LoadScore(score));
        // Example: the falling order {4, 3, 2, 1} with slots 2 to 2 selects staff 3, so only
        // entries 13 and 23 may merge.
        simhost::CurrentDocument().staffBySlot = c.order;
        EREGION region = WholeRegion(score);
        region.startSlot = c.firstSlot;
        region.endSlot = c.lastSlot;
        EXPECT_EQ(Invoke(region), 1u);
        for (int measure = 1; measure <= 2; ++measure) {
            for (int staff = 1; staff <= 4; ++staff) {
                const bool mustChange = c.changed.count(staff) != 0;
                EXPECT_EQ(ArticulationsOf(10 * measure + staff), mustChange ? merged : pair)
                    << "staff " << staff << " in measure " << measure << (mustChange ? " must change" : " must not change");
            }
        }
        // Checked per case, so a frame left live by any slot order is caught on its own row.
        EXPECT_EQ(simhost::LiveFrameCount(), 0u);
    }
}

// The host refuses to save the rewritten articulation of inci 0; saves of
// other incidences go through.
int16_t RefuseSavesOfInciZero(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) {
    // Copies the key into a _dataid to read the entry's incidence without touching the host's key.
    _dataid id;
    memcpy(&id, key, sizeof id);
    // Answering 0 without storing is the refusal; saves of other tags or incidences go on to the
    // document's records.
    if (tag == NX_TAG_ARTICULATION && id.entryDetail.inci == 0) return 0;
    return simhost::CurrentDocument().records.Save(tag, key, buffer, size);
}

TEST_F(PluginRun, RefusedSaveKeepsBothArticulationsAndTheRunGoesOn) {
    Score score;
    score.definitions = SolvaneDefinitions();
    // Entry 2 holds the 46 at inci 1, so its rewrite avoids the refused incidence while the 62 at
    // inci 0 is only deleted.
    score.entries = {Entry{1, {{kS46, 1, -12}, {kS45, 2, -20}, {kS62, 3, -34}}}, Entry{2, {{kS62, 4}, {kS46, 5}}}};
    ASSERT_TRUE(LoadScore(score));
    simhost::GetHandlers().NX_SaveEData = RefuseSavesOfInciZero;

    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    // Rows 1 and 2 would rewrite inci 0 and are refused: nothing of theirs is
    // deleted. Row 3 rewrites inci 1 and removes inci 2.
    EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{kS46, 1, -12}, {kS138, 0, 20}}));
    // Here the kept articulation sits at inci 1: the save goes through.
    EXPECT_EQ(ArticulationsOf(2), (std::vector<Art>{{kS249, 0, 18}}));
    // One delete per entry: inci 2 of entry 1 and the 62 of entry 2; refused rows deleted nothing.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_DeleteEData), 2u);
}

// A refused delete of the partner: the rewritten articulation gets its old
// values back, so the entry shows no doubled symbol.
TEST_F(PluginRun, RefusedDeleteRestoresTheRewrittenArticulation) {
    Score score;
    score.definitions = SolvaneDefinitions();
    // The carried words 7 and -1 must come back as well, not just the definition and offsets.
    score.entries = {Entry{1, {{kS46, 1, -12, 7, -1}, {kS62, 3, -34}}}};
    ASSERT_TRUE(LoadScore(score));
    // Every delete fails, so each merge the run tries must be undone.
    simhost::SetCallbackFailing(Callback::NX_DeleteEData, true);
    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{kS46, 1, -12, 7, -1}, {kS62, 3, -34}}));
    // Two saves: the rewrite, then the save that puts the old values back after the refused
    // delete.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData), 2u);
}

// Only the first save goes through: the rewrite stays beside its partner,
// and the later rows see the composite the host holds. Row 0 (46 and 94)
// cannot use the 46 any more: it is now the 249 composite.
int16_t AcceptOnlyTheFirstSave(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) {
    // The count already includes the save in progress, so the first save sees 1 and is stored, and
    // every later one sees more and is refused.
    if (simhost::CountCalls(Callback::NX_SaveEData) > 1) return 0;
    return simhost::CurrentDocument().records.Save(tag, key, buffer, size);
}

TEST_F(PluginRun, RefusedDeleteAndRefusedRestoreLeaveWhatTheHostHolds) {
    Score score;
    score.definitions = SolvaneDefinitions();
    // Only the 46 takes part in two table rows here; the 62 and 94 each pair only with it.
    score.entries = {Entry{1, {{kS62, 3, -34}, {kS46, 1, -12}, {kS94, 2, -2}}}};
    ASSERT_TRUE(LoadScore(score));
    simhost::SetCallbackFailing(Callback::NX_DeleteEData, true);
    simhost::GetHandlers().NX_SaveEData = AcceptOnlyTheFirstSave;
    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    // Row 0 (46, 94 into 172) comes first: its delete and restore are refused.
    EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{kS62, 3, -34}, {kS172, 0, 22}, {kS94, 2, -2}}));
    // No later row tried to save: the 46 is gone for them.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData), 2u);
}

// The first call passes no region at all; the second passes an all-zero region, and neither may
// write to the host.
TEST_F(PluginRun, EmptyDocumentAndNullRegionChangeNothing) {
    EXPECT_EQ(plugin.Invoke(0, 0, nullptr, 0), 1u);
    EREGION region{};
    EXPECT_EQ(Invoke(region), 1u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData) + simhost::CountCalls(Callback::NX_DeleteEData), 0u);
    EXPECT_EQ(simhost::LiveFrameCount(), 0u);
}

}  // namespace
