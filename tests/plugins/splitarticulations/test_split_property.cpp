// Split and merge undo each other: on random documents whose composites are
// all defined, a split after a merge gives every entry the symbols it had
// before the merge (font and character, as a multiset), and a merge after
// that split gives the merged document again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "split_fixtures.h"
#include "split_random.h"

using namespace merge_fixtures;

namespace {

using Symbol = std::pair<int, int>;  // font, character

std::vector<Symbol> SymbolsOf(const Score& score, const std::vector<Art>& arts) {
    std::vector<Symbol> symbols;
    for (const Art& art : arts) {
        for (const Def& def : score.definitions) {
            if (def.number == art.definition) symbols.push_back({def.font, def.character});
        }
    }
    std::sort(symbols.begin(), symbols.end());
    return symbols;
}

class SplitAfterMerge : public split_fixtures::SplitRun {
protected:
    void SetUp() override {
        SplitRun::SetUp();
        merge = loader::LoadPlugin(NOTAVO_PLUGIN_PATH_MergeArticulations);
        ASSERT_TRUE(merge.complete()) << "could not load the merge plug-in";
    }
    void Merge(const EREGION& region) {
        EREGION copy = region;
        EXPECT_EQ(merge.Invoke(0, 0, &copy, 0), 1u);
    }
    loader::PluginEntryPoints merge;
};

TEST_F(SplitAfterMerge, EachUndoesTheOther) {
    const int kDocuments = 60;
    size_t merges = 0;
    for (int document = 0; document < kDocuments && !HasFailure(); ++document) {
        merge_random::Dice dice(static_cast<uint32_t>(20261212 + document));
        const split_random::Generated made = split_random::GenerateMergeable(dice, true);
        // The document itself is written out only when it fails: as text it
        // costs more than its three runs.
        SCOPED_TRACE("document " + std::to_string(document));
        simhost::Reset();
        ASSERT_TRUE(LoadScore(made.score));

        Merge(made.region);
        std::map<int, std::vector<Art>> merged;
        for (const Entry& entry : made.score.entries) {
            merged[entry.number] = ArticulationsOf(entry.number);
            merges += entry.articulations.size() - merged[entry.number].size();
        }

        EXPECT_EQ(Invoke(made.region), 1u);
        for (const Entry& entry : made.score.entries) {
            EXPECT_EQ(SymbolsOf(made.score, ArticulationsOf(entry.number)), SymbolsOf(made.score, entry.articulations))
                << "entry " << entry.number << " after the split";
        }

        Merge(made.region);
        for (const Entry& entry : made.score.entries) {
            EXPECT_EQ(ArticulationsOf(entry.number), merged[entry.number])
                << "entry " << entry.number << " after the second merge";
        }
        if (HasFailure()) ADD_FAILURE() << "the document: " << ScoreJson(made.score);
    }
    // The documents exercise merges, not only entries without pairs.
    EXPECT_GT(merges, static_cast<size_t>(kDocuments));
}

}  // namespace
