// The TemplatePlugin plug-in, built and loaded into the substitute host: a
// table of one-entry documents, each row what the entry holds before and
// after a run over the whole score, and what the run tells the user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mergearticulations/merge_fixtures.h"
#include "plugin_fixture.h"

using namespace merge_fixtures;

namespace {

// The texts of the host alerts of a run, in order (the alert's text lives
// only as long as the call, so it is copied here).
std::vector<std::string>& Alerts() {
    static std::vector<std::string> alerts;
    return alerts;
}

int16_t RecordAlert(uint32_t, uint16_t, uint32_t, const char* text, uint32_t) {
    Alerts().emplace_back(text == nullptr ? "(null)" : text);
    return 1;
}

class TemplatePluginTest : public plugin_fixture::PluginFixture {
protected:
    TemplatePluginTest() : PluginFixture(NOTAVO_PLUGIN_PATH_TemplatePlugin) {}

    void SetUp() override {
        PluginFixture::SetUp();
        Alerts().clear();
        simhost::GetHandlers().NX_AlertMessage = RecordAlert;
    }
};

struct Case {
    const char* name;
    std::vector<Art> before;
    std::vector<Art> after;
    const char* alert;
    bool articulationFlag = true;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Articulation: definition, horizontal, vertical, the two words carried.
const Case kCases[] = {
    {"HorizontalPositionsBecomeZero",
     {{1, 12, 5}, {2, -4, 6, 1, 2}},
     {{1, 0, 5}, {2, 0, 6, 1, 2}},
     "KQ Template Plugin: 2 articulations moved back over their notes."},
    {"OneMoved",
     {{1, 0, 5}, {2, 7, 6}},
     {{1, 0, 5}, {2, 0, 6}},
     "KQ Template Plugin: 1 articulation moved back over its note."},
    {"AlreadyZeroStays", {{1, 0, 5}}, {{1, 0, 5}}, "KQ Template Plugin: 0 articulations moved back over their notes."},
    {"EntryWithoutTheFlagIsLeftAlone",
     {{1, 12, 5}},
     {{1, 12, 5}},
     "KQ Template Plugin: 0 articulations moved back over their notes.",
     false},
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
    EXPECT_EQ(Alerts(), std::vector<std::string>{GetParam().alert});
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplatePluginCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A save the host refuses is not counted: the message says what the score
// now holds.
TEST_F(TemplatePluginTest, RefusedSavesAreNotCounted) {
    Score score;
    score.definitions = {{1, kSolvane, 46}};
    score.entries = {Entry{1, {{1, 12, 5}}}};
    ASSERT_TRUE(LoadScore(score));
    simhost::SetCallbackFailing(simhost::Callback::NX_SaveEData, true);
    EXPECT_EQ(Invoke(WholeRegion(score)), 1u);
    EXPECT_EQ(ArticulationsOf(1), (std::vector<Art>{{1, 12, 5}}));
    EXPECT_EQ(Alerts(), std::vector<std::string>{"KQ Template Plugin: 0 articulations moved back over their notes."});
}

}  // namespace
