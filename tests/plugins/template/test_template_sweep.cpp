// The TemplatePlugin run against a failing host (tests/host_sweep.h): the
// built plug-in runs over a document once cleanly, then once for every host
// call k with call k failing, and once with every call from k on failing.
// After each run the host must have seen no protocol fault, every frame must
// have been freed once, entries outside the selection must hold what they
// held, and every entry inside it may hold only what a partial run leaves:
// each articulation as it was or moved back over its note, none lost, none
// added. Change MayLeave (and the document) when you change the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_sweep.h"
#include "mergearticulations/merge_fixtures.h"
#include "plugin_fixture.h"

using namespace merge_fixtures;
using namespace host_sweep;

namespace {

// "" when `now` is what a run, finished or cut short, may leave of an entry
// that held `original`, else what is wrong.
std::string MayLeave(const std::vector<Record>& original, const std::vector<Record>& now) {
    if (now.size() != original.size()) return "the entry holds another number of articulations";
    for (size_t i = 0; i < original.size(); ++i) {
        Record moved = SymbolReader::AsRead(original[i]);
        moved[2] = 0;  // the horizontal position, bytes 2 and 3
        moved[3] = 0;
        if (now[i] != original[i] && now[i] != moved) {
            return "articulation " + std::to_string(i) + " changed other than its horizontal position";
        }
    }
    return "";
}

// Entries with articulations off their notes, one already over it, one
// without the articulation flag, one in a hidden layer and one outside the
// selection (in measure 2, past the selection's end).
SweepDocument FixedDocument() {
    Score score;
    score.definitions = {{1, kSolvane, 46}, {2, kSolvane, 62}, {3, kSolvane, 45}};
    Entry withoutFlag{3, {{1, 9, 4}}, 1, 2};
    withoutFlag.articulationFlag = false;
    score.entries = {Entry{1, {{1, 12, 5}, {2, -4, 6, 1, 2}}, 1, 1},
                     Entry{2, {{3, 0, 5}}, 1, 1, 0, 1024},
                     withoutFlag,
                     Entry{4, {{2, 7, 3}}, 1, 2, 2},
                     Entry{5, {{1, 3, 3}, {3, 8, 1}}, 2, 1},
                     Entry{6, {{2, 5, 5}}, 2, 2, 0, 512}};
    simhost::Reset();
    EXPECT_TRUE(LoadScore(score));
    SweepDocument sweep;
    sweep.name = "the fixed document";
    sweep.document = simhost::CurrentDocument();
    sweep.region = WholeRegion(score);
    sweep.region.endMeasPos = 256;  // entry 6 stays outside
    return sweep;
}

std::string RunAndCheck(loader::PluginEntryPoints& plugin, const SweepDocument& sweep, const simhost::FaultPlan& plan) {
    // The run creates no record: createTag 0.
    const std::string broken = RunAndCheckHost(plugin, sweep, plan, 0);
    if (!broken.empty()) return broken;
    return CheckSweptEntries(sweep, MayLeave);
}

class TemplatePluginSweep : public plugin_fixture::PluginFixture {
protected:
    TemplatePluginSweep() : PluginFixture(NOTAVO_PLUGIN_PATH_TemplatePlugin) {}
};

TEST_F(TemplatePluginSweep, EveryFailingCallLeavesAPartialRun) {
    const SweepDocument sweep = FixedDocument();
    ASSERT_EQ(RunAndCheck(plugin, sweep, simhost::FaultPlan::None()), "") << "clean run";
    // The clean run moves something, so the sweep tests the paths of a
    // change, not only of a refusal.
    ASSERT_NE(ArticulationRecords(simhost::CurrentDocument(), 1), ArticulationRecords(sweep.document, 1));
    const std::vector<simhost::Callback> calls = simhost::PlannedCallbacks();

    for (uint64_t k = 1; k <= calls.size(); ++k) {
        for (const simhost::FaultPlan& plan : {simhost::FaultPlan::Call(k), simhost::FaultPlan::From(k)}) {
            const std::string broken = RunAndCheck(plugin, sweep, plan);
            const char* mode =
                plan.mode == simhost::FaultPlan::Mode::Call ? "call k alone fails" : "every call from k on fails";
            ASSERT_EQ(broken, "") << sweep.name << ": " << mode << ", k = " << k << " of " << calls.size() << " ("
                                  << pdk::CallbackName(calls[k - 1]) << ")";
        }
    }
}

}  // namespace
