// The TemplatePlugin plug-in, built and loaded into the substitute host: a
// table of one-entry documents, each row what the entry holds before and
// after a run over the whole score.
#include <gtest/gtest.h>

#include <vector>

#include "mergearticulations/merge_fixtures.h"
#include "plugin_fixture.h"

using namespace merge_fixtures;

namespace {

class TemplatePluginTest : public plugin_fixture::PluginFixture {
protected:
    TemplatePluginTest() : PluginFixture(NOTAVO_PLUGIN_PATH_TemplatePlugin) {}
};

struct Case {
    const char* name;
    std::vector<Art> before;
    std::vector<Art> after;
    bool articulationFlag = true;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Articulation: definition, horizontal, vertical, the two words carried.
const Case kCases[] = {
    {"HorizontalPositionsBecomeZero", {{1, 12, 5}, {2, -4, 6, 1, 2}}, {{1, 0, 5}, {2, 0, 6, 1, 2}}},
    {"AlreadyZeroStays", {{1, 0, 5}}, {{1, 0, 5}}},
    {"EntryWithoutTheFlagIsLeftAlone", {{1, 12, 5}}, {{1, 12, 5}}, false},
};

class TemplatePluginCases : public TemplatePluginTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TemplatePluginCases, EntryHoldsWhatTheRowSays) {
    Score score;
    score.definitions = {{1, kSolvane, 46}, {2, kSolvane, 62}};
    Entry entry{1, GetParam().before};
    entry.articulationFlag = GetParam().articulationFlag;
    score.entries = {entry};
    ASSERT_TRUE(LoadScore(score));
    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    EXPECT_EQ(ArticulationsOf(1), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplatePluginCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
