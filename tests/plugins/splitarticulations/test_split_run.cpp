// The split run of the built plug-in, through Invoke in the substitute host:
// which articulations become their pair again, which definitions they take,
// and what a refusing host leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "split_fixtures.h"

using simhost::Callback;

using namespace merge_fixtures;
using split_fixtures::SplitRun;

namespace {

// Solvane pieces, their composites, and pieces in other fonts.
enum : int {
    // Definition numbers: the *Lower names are the same characters in font kSolvaneLower, and
    // k46Again is a second definition of Solvane 46 with another value.
    k46 = 1, k62 = 2, k45 = 3, k249 = 4, k248 = 5, k138 = 6, k46Again = 7, k249Lower = 8, k46Lower = 9,
    k62Lower = 10, k35 = 11, k97 = 12
};

// A definition's last field is the vertical position a split gives an articulation it places on
// that definition: k46's 11 and k62's -7 reappear in the expected results.
std::vector<Def> AllDefinitions() {
    return {{k46, kSolvane, 46, 11},      {k62, kSolvane, 62, -7},           {k45, kSolvane, 45, 5},
            {k249, kSolvane, 249, 18},    {k248, kSolvane, 248, 16},         {k138, kSolvane, 138, 20},
            {k46Again, kSolvane, 46, 30}, {k249Lower, kSolvaneLower, 249, 2}, {k46Lower, kSolvaneLower, 46},
            {k62Lower, kSolvaneLower, 62}, {k35, kSolvane, 35},              {k97, kSolvane, 97, 9}};
}

// One entry's articulations before and after a run over the whole score. With articulationFlag
// false the entry is loaded without its articulation flag.
struct SplitCase {
    const char* name;
    std::vector<Def> definitions;
    std::vector<Art> before;
    std::vector<Art> after;
    bool articulationFlag = true;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

// Traced: {k249, 4, -3, 2, 1} becomes k46 in place, with horizontal 0, vertical 11 from its
// definition and the last two fields kept, and k62 is appended with only vertical -7. In the
// two-composite case, 248 gives 46 and 138 gives 45 in place, then their seconds follow in entry
// order: 45 for 248, then 62 for 138.
const SplitCase kCases[] = {
    {"CompositeBecomesItsPairTheSecondAddedAtTheEnd", AllDefinitions(),
     {{k249, 4, -3, 2, 1}},
     {{k46, 0, 11, 2, 1}, {k62, 0, -7}}},
    {"OtherArticulationsStayWhereTheyAre", AllDefinitions(),
     {{k35, 1, 2}, {k249, 4, -3}, {k45, 5, 6}},
     {{k35, 1, 2}, {k46, 0, 11}, {k45, 5, 6}, {k62, 0, -7}}},
    {"TwoCompositesAddTheirSecondsInOrder", AllDefinitions(),
     {{k248, 1}, {k35}, {k138, 2}},
     {{k46, 0, 11}, {k35}, {k45, 0, 5}, {k45, 0, 5}, {k62, 0, -7}}},
    {"TheFirstDefinitionInHostOrderIsTaken",
     // Loaded from definition 1 on, in host order: 7 comes before 3.
     {{1, kSolvane, 249, 18}, {7, kSolvane, 46, 30}, {2, kSolvane, 62, -7}, {3, kSolvane, 46, 11}},
     {{1}},
     {{7, 0, 30}, {2, 0, -7}}},
    {"DefinitionsBeforeDefinitionOneAreNotLoaded",
     {{7, kSolvane, 46, 30}, {1, kSolvane, 249, 18}, {2, kSolvane, 62, -7}},
     {{1}},
     {{1}}},
    {"WithoutTheFirstSymbolNothingChanges",
     Without(Without(AllDefinitions(), k46), k46Again),
     {{k249, 4, -3}},
     {{k249, 4, -3}}},
    {"WithoutTheSecondSymbolNothingChanges", Without(AllDefinitions(), k62), {{k249, 4, -3}}, {{k249, 4, -3}}},
    {"TheFontNameMatchesByteForByte", AllDefinitions(), {{k249Lower, 1, 1}}, {{k249Lower, 1, 1}}},
    {"AnEntryWithoutTheFlagIsNotLookedAt", AllDefinitions(), {{k249, 4, -3}}, {{k249, 4, -3}}, false},
    // 97 is a composite only of 125 and 35; without a 125 it stays.
    {"ACompositeOfUndefinedPiecesStays", AllDefinitions(), {{k97, 1, 1}, {k35}}, {{k97, 1, 1}, {k35}}},
    {"PiecesAloneStay", AllDefinitions(), {{k46, 3}, {k62, 4}}, {{k46, 3}, {k62, 4}}},
};

class SplitCases : public SplitRun, public ::testing::WithParamInterface<SplitCase> {};

// Each case loads one entry as entry 1 and splits over the whole score. The run must return 1,
// leave the row's articulations, and never call NX_SaveTGF.
TEST_P(SplitCases, EntryHoldsThePairsAfterwards) {
    const SplitCase& c = GetParam();
    Score score;
    score.definitions = c.definitions;
    Entry entry{1, c.before};
    entry.articulationFlag = c.articulationFlag;
    score.entries = {entry};
    ASSERT_TRUE(LoadScore(score));
    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    EXPECT_EQ(ArticulationsOf(1), c.after);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Host refusals, on an entry with one composite between two other symbols.
struct RefusalCase {
    const char* name;
    // Callbacks set failing for the whole run, before Invoke.
    std::vector<Callback> failing;
    std::vector<Art> after;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// A refused create adds nothing, so the composite stays. A refused rewrite takes the added k62
// back. When the delete is refused too, the composite stays and k62 stays at the end.
const RefusalCase kRefusals[] = {
    {"RefusedAddLeavesTheComposite", {Callback::NX_CreateEData}, {{k35}, {k249, 4, -3}, {k45}}},
    {"RefusedRewriteTakesTheAddedSymbolBack", {Callback::NX_SaveEData}, {{k35}, {k249, 4, -3}, {k45}}},
    // Nothing can be undone any more: the composite stays beside the added
    // symbol, so nothing is lost.
    {"RefusedRewriteAndDeleteKeepBoth",
     {Callback::NX_SaveEData, Callback::NX_DeleteEData},
     {{k35}, {k249, 4, -3}, {k45}, {k62, 0, -7}}},
};

class SplitRefusals : public SplitRun, public ::testing::WithParamInterface<RefusalCase> {};

// The run still returns 1 when the host refuses; the check is only on what entry 1 holds
// afterwards.
TEST_P(SplitRefusals, NoSymbolIsLost) {
    Score score;
    score.definitions = AllDefinitions();
    score.entries = {Entry{1, {{k35}, {k249, 4, -3}, {k45}}}};
    ASSERT_TRUE(LoadScore(score));
    for (Callback callback : GetParam().failing) simhost::SetCallbackFailing(callback, true);
    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    EXPECT_EQ(ArticulationsOf(1), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Ending at measure 1 and slot 1 leaves out entry 2 (measure 2) and entry 3 (staff 2), so only
// entry 1 is split.
TEST_F(SplitRun, EntriesOutsideTheSelectionStay) {
    Score score;
    score.definitions = AllDefinitions();
    score.entries = {Entry{1, {{k249}}, 1, 1}, Entry{2, {{k249}}, 2, 1}, Entry{3, {{k249}}, 1, 2}};
    ASSERT_TRUE(LoadScore(score));
    EREGION region = WholeRegion(score);
    region.endMeas = 1;
    region.endSlot = 1;
    EXPECT_EQ(Invoke(region), 1u);
    EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{k46, 0, 11}, {k62, 0, -7}}));
    EXPECT_EQ(ArticulationsOf(2), (std::vector<Art>{{k249}}));
    EXPECT_EQ(ArticulationsOf(3), (std::vector<Art>{{k249}}));
}

// Filling the item with 0xCC and reading at most 64 bytes shows text the plug-in left unterminated
// or unset. Enumerate returns 0 for item 1, so the plug-in offers exactly one item.
TEST_F(SplitRun, MenuItemNamesTheSplit) {
    NX_MENUITEM item;
    memset(&item, 0xCC, sizeof item);
    EXPECT_EQ(plugin.Enumerate(0, 0, &item), 1u);
    EXPECT_EQ(std::string(item.menuText, strnlen(item.menuText, 64)), "KQ Split Articulations");
    EXPECT_EQ(std::string(item.shortTitle, strnlen(item.shortTitle, 64)), "Split Articulations");
    EXPECT_EQ(item.value1, 1);
    EXPECT_EQ(item.value2, 0);
    EXPECT_EQ(plugin.Enumerate(0, 1, &item), 0u);
    EXPECT_EQ(plugin.GetMenuStatus(0), 1u);
}

}  // namespace
