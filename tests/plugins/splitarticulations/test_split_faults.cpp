// The split run against a failing host: the built plug-in runs over a few
// documents once cleanly, then once for every host call k with call k
// failing, and once with every call from k on failing (simhost/faults.h says
// how each call fails). After each run the host must have seen no protocol
// fault, every frame must have been freed once, and every entry must hold
// its own articulations with some of its composites split, in place, and the
// added symbols after them: no symbol lost. Only when every call from some k
// on fails may one composite stay beside the second symbol of its pair (the
// rewrite and the taking back both refused): doubled, not lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "host_sweep.h"
#include "split_fixtures.h"
#include "split_random.h"
#include "symbols/artic_table.h"

using simhost::Callback;

using namespace merge_fixtures;
using namespace host_sweep;

namespace {

// What a split may leave on one entry; "" when `now` is such a result of
// `original`, else what is wrong. `halfSteps` counts the composites kept
// beside their added second symbol.
class SplitSpace : private SymbolReader {
public:
    explicit SplitSpace(const simhost::Document& document) : SymbolReader(document) {}

    std::string Check(const std::vector<Record>& original, const std::vector<Record>& now, bool halfStepAllowed,
                      size_t& halfSteps) const {
        if (now.size() < original.size()) return "fewer articulations than before";
        size_t added = original.size();
        for (size_t i = 0; i < original.size(); ++i) {
            uint16_t first = 0, second = 0;
            const bool splittable = PairOf(original[i], first, second);
            const bool split = now[i] != original[i];
            if (split && (!splittable || now[i] != Placed(original[i], first))) {
                return "articulation " + std::to_string(i) + " is no split of what it was";
            }
            const bool secondFollows = splittable && added < now.size() && now[added] == AddedOn(second);
            if (split && !secondFollows) return "articulation " + std::to_string(i) + " was split without its second";
            if (!split && secondFollows && halfStepAllowed) ++halfSteps;  // kept beside its added second
            if (secondFollows && (split || halfStepAllowed)) ++added;
        }
        if (added != now.size()) return "articulations added that no split explains";
        return "";
    }

private:
    // The definitions a split of the articulation takes, when it is the
    // composite of a row whose two symbols the document defines.
    bool PairOf(const Record& articulation, uint16_t& first, uint16_t& second) const {
        const Symbol symbol = SymbolOfArticulation(articulation);
        for (int32_t row = 0; row < kArticTableRowCount; ++row) {
            const ArticTableRow& pair = ArticTable[row];
            if (!(symbol == Symbol{pair.fontName, pair.compositeChar})) continue;
            first = FirstDefinitionOf({pair.fontName, pair.firstChar});
            second = FirstDefinitionOf({pair.fontName, pair.secondChar});
            return first != 0 && second != 0;
        }
        return false;
    }

    // A new articulation on the definition: only its ID and vertical position
    // set.
    Record AddedOn(uint16_t number) const { return Placed(Record(sizeof(EDTArticulation), 0), number); }
};

std::string RunAndCheck(loader::PluginEntryPoints& plugin, const SweepDocument& sweep, const simhost::FaultPlan& plan) {
    const std::string broken = RunAndCheckHost(plugin, sweep, plan, NX_TAG_ARTICULATION);
    if (!broken.empty()) return broken;
    const SplitSpace space(sweep.document);
    const bool halfStepAllowed = plan.mode == simhost::FaultPlan::Mode::From;
    size_t halfSteps = 0;
    const std::string wrong =
        CheckSweptEntries(sweep, [&](const std::vector<Record>& original, const std::vector<Record>& now) {
            return space.Check(original, now, halfStepAllowed, halfSteps);
        });
    if (!wrong.empty()) return wrong;
    if (halfSteps > 1) return std::to_string(halfSteps) + " composites kept beside an added symbol";
    return "";
}

// Solvane pieces and composites; entries with one composite, two, a
// composite whose pieces are not both defined, and none.
SweepDocument FixedDocument() {
    enum : int { k46 = 1, k62 = 2, k45 = 3, k249 = 4, k248 = 5, k138 = 6, k97 = 7, k35 = 8 };
    Score score;
    score.definitions = {{k46, kSolvane, 46, 11},   {k62, kSolvane, 62, -7},   {k45, kSolvane, 45, 5},
                         {k249, kSolvane, 249, 18}, {k248, kSolvane, 248, 16}, {k138, kSolvane, 138, 20},
                         {k97, kSolvane, 97, 9},    {k35, kSolvane, 35}};
    score.entries = {Entry{1, {{k249, 3, 4, 1, 2}}, 1, 1}, Entry{2, {{k248, 1}, {k35}, {k138, 2}}, 1, 2},
                     Entry{3, {{k97}, {k35}, {k249, 5}}, 2, 1, 1}, Entry{4, {{k46}, {k62}}, 2, 2}};
    simhost::Reset();
    EXPECT_TRUE(LoadScore(score));
    SweepDocument sweep;
    sweep.name = "the fixed document";
    sweep.document = simhost::CurrentDocument();
    sweep.region = WholeRegion(score);
    return sweep;
}

// A random document after a merge over all of it, split over a part: the
// first from `seed` on whose clean split splits something.
SweepDocument MergedRandomDocument(loader::PluginEntryPoints& split, uint32_t seed) {
    loader::PluginEntryPoints merge = loader::LoadPlugin(NOTAVO_PLUGIN_PATH_MergeArticulations);
    EXPECT_TRUE(merge.complete()) << "could not load the merge plug-in";
    SweepDocument sweep;
    for (uint32_t tried = seed; tried < seed + 100 && merge.complete(); ++tried) {
        merge_random::Dice dice(tried);
        const split_random::Generated made = split_random::GenerateMergeable(dice, false);
        simhost::Reset();
        EXPECT_TRUE(LoadScore(made.score));
        EREGION whole = WholeRegion(made.score);
        merge.Invoke(0, 0, &whole, 0);
        sweep.name = "random document " + std::to_string(tried) + " after a merge";
        sweep.document = simhost::CurrentDocument();
        sweep.region = made.region;
        EREGION region = made.region;
        split.Invoke(0, 0, &region, 0);
        if (simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION) >
            sweep.document.records.Count(NX_TAG_ARTICULATION)) {
            break;
        }
    }
    return sweep;
}

using Plan = simhost::FaultPlan;

struct SweepCase {
    const char* name;
    SweepDocument (*document)(loader::PluginEntryPoints& split);
    Plan (*plan)(uint64_t k);
    const char* mode;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

SweepDocument Fixed(loader::PluginEntryPoints&) { return FixedDocument(); }
SweepDocument Random7(loader::PluginEntryPoints& split) { return MergedRandomDocument(split, 7); }
SweepDocument Random31(loader::PluginEntryPoints& split) { return MergedRandomDocument(split, 31); }

Plan CallAlone(uint64_t k) { return Plan::Call(k); }
Plan FromCall(uint64_t k) { return Plan::From(k); }

#define SPLIT_SWEEP_MODES(document)                                             \
    {#document "_CallAlone", document, CallAlone, "call k alone fails"}, {      \
#document "_FromCall", document, FromCall, "every call from k on fails" \
    }

const SweepCase kSweepCases[] = {SPLIT_SWEEP_MODES(Fixed), SPLIT_SWEEP_MODES(Random7), SPLIT_SWEEP_MODES(Random31)};

#undef SPLIT_SWEEP_MODES

class SplitFaultSweep : public split_fixtures::SplitRun, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SplitFaultSweep, EveryFailingCallLosesNoSymbol) {
    const SweepCase& sweepCase = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const SweepDocument sweep = sweepCase.document(plugin);

    ASSERT_EQ(RunAndCheck(plugin, sweep, Plan::None()), "") << sweep.name << ", clean run";
    // The clean run splits: the sweep tests the paths of a split, not only
    // of a refusal.
    ASSERT_GT(simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION),
              sweep.document.records.Count(NX_TAG_ARTICULATION))
        << sweep.name << " has nothing to split; choose another seed";
    const std::vector<Callback> calls = simhost::PlannedCallbacks();

    for (uint64_t k = 1; k <= calls.size(); ++k) {
        const std::string broken = RunAndCheck(plugin, sweep, sweepCase.plan(k));
        if (!broken.empty()) {
            FAIL() << sweep.name << ": " << sweepCase.mode << ", k = " << k << " of " << calls.size() << " ("
                   << pdk::CallbackName(calls[k - 1]) << "): " << broken;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf("[ sweep    ] %s, %s: %zu host calls in the clean run, %.1f s\n", sweep.name.c_str(), sweepCase.mode,
           calls.size(), seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFaultSweep, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
