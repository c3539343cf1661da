// How notavo-sim's report says things: symbol names, beats, and which
// articulations of an entry were kept, rewritten, removed and added.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "documents/scorefile/score_file.h"
#include "tools/sim/entry_changes.h"
#include "tools/sim/report_words.h"

namespace {

// SymbolName answers only for a font and character that the pair table lists, and answers ""
// otherwise. The font is matched regardless of letter case.
TEST(ReportWords, SymbolsAreNamedOnlyInTheFontsOfThePairTable) {
    struct Case {
        const char* font;
        int character;
        const char* name;
    };
    // Bopline 138 is empty while Solvane 138 is named, because the table is keyed by font as well
    // as by character.
    const Case cases[] = {
        {"Solvane", 46, "staccato"},
        {"solvane", 62, "accent"},  // the font's characters, whatever its name's letter case
        {"Bopline", 146, "tenuto with accent"},
        {"Bopline", 138, ""},  // Solvane's composite of that pair, not Bopline's
        {"Solvane", 138, "tenuto with accent"},
        {"Tallowby Text", 46, ""},
        {"Solvane", 200, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::SymbolName(c.font, c.character), c.name) << c.font << " " << c.character;
    }
    // A named symbol is given with its font and character in parentheses. An unnamed one is given
    // by font and character alone.
    EXPECT_EQ(sim::SymbolWords("Solvane", 249), "staccato with accent (Solvane 249)");
    EXPECT_EQ(sim::SymbolWords("Tallowby Text", 112), "Tallowby Text 112");
}

// A position becomes beat = position / beat length + 1, with the remainder shown as a fraction of
// a beat.
TEST(ReportWords, BeatsFollowTheMeasuresTimeSignature) {
    // Measure 2 in 3/8 (a beat of 512), measure 3 in 6/8 (a beat of 1536);
    // measure 1 has no record: quarters.
    constexpr char kScore[] = R"({"measures": 3, "staves": [1], "measureRecords": [
        {"measure": 2, "timeBeats": 3, "timeBeatDuration": 512},
        {"measure": 3, "timeBeats": 2, "timeBeatDuration": 1536}]})";
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(kScore, "beats.json", document, error)) << error;
    struct Case {
        int measure;
        int32_t position;
        const char* beat;
    };
    // Some traces: in measure 1, 512/1024 gives "beat 1 + 1/2". The value 100/1024 reduces to
    // 25/256. The values 341 and 683 are shown as thirds. In measure 2, 1024/512 gives beat 3. The
    // value -512 gives beat 0 + 1/2.
    const Case cases[] = {
        {1, 0, "beat 1"},         {1, 1024, "beat 2"},         {1, 512, "beat 1 + 1/2"}, {1, 341, "beat 1 + 1/3"},
        {2, 1024, "beat 3"},      {3, 768, "beat 1 + 1/2"},    {3, 1536, "beat 2"},      {1, -512, "beat 0 + 1/2"},
        {1, 683, "beat 1 + 2/3"}, {1, 100, "beat 1 + 25/256"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::BeatText(document, c.measure, c.position), c.beat) << c.measure << ":" << c.position;
    }
    // 2048/1024 is two beats past the start, so this is beat 3, followed by the raw position.
    EXPECT_EQ(sim::BeatAndPosition(document, 1, 2048), "beat 3 (position 2048)");
}

// Builds an articulation from its definition, font, character and horizontal offset, with the two
// fields between them fixed at 0 and true.
sim::ComparedArticulation Artic(int definition, const char* font, int character, int horizontal = 0) {
    return {definition, horizontal, 0, true, font, character};
}

using Pairs = std::vector<std::pair<size_t, size_t>>;
using Indexes = std::vector<size_t>;

// Pairs are (before index, after index). The removed list holds indexes into before and the added
// list indexes into after. For example, the first merge keeps accent (2→1), rewrites staccato into
// the composite (0→0) and removes tenuto (1).
TEST(EntryChanges, EachArticulationIsKeptRewrittenRemovedOrAdded) {
    const sim::ComparedArticulation staccato = Artic(1, "Solvane", 46), accent = Artic(2, "Solvane", 62),
                                    tenuto = Artic(3, "Solvane", 45), staccatoTenuto = Artic(5, "Solvane", 248),
                                    staccatoAccent = Artic(4, "Solvane", 249), other = Artic(15, "Tallowby Text", 112);
    struct Case {
        const char* what;
        std::vector<sim::ComparedArticulation> before, after;
        Pairs kept, rewritten;
        Indexes removed, added;
    };
    // A different horizontal offset alone, as in "an articulation moved", counts as rewritten and
    // not kept.
    const Case cases[] = {
        {"a merge keeping an articulation outside the pair",
         {staccato, tenuto, accent},
         {staccatoTenuto, accent},
         {{2, 1}},
         {{0, 0}},
         {1},
         {}},
        {"a merge whose pair's first symbol comes second",
         {accent, staccato, other},
         {staccatoAccent, other},
         {{2, 1}},
         {{1, 0}},
         {0},
         {}},
        {"a split adding the second symbol at the end",
         {staccatoTenuto, accent},
         {staccato, accent, tenuto},
         {{1, 1}},
         {{0, 0}},
         {},
         {2}},
        {"an articulation moved", {Artic(1, "Solvane", 46, 4), accent}, {staccato, accent}, {{1, 1}}, {{0, 0}}, {}, {}},
        {"the later of two equal articulations removed",
         {staccato, accent, staccato},
         {staccato, accent},
         {{0, 0}, {1, 1}},
         {},
         {2},
         {}},
        {"one symbol replaced by an unrelated one", {tenuto}, {other}, {}, {{0, 0}}, {}, {}},
        {"all removed", {staccato, accent}, {}, {}, {}, {0, 1}, {}},
        {"added to an entry without any", {}, {accent}, {}, {}, {}, {0}},
    };
    for (const Case& c : cases) {
        const sim::ArticulationChanges changes = sim::CompareArticulations(c.before, c.after);
        EXPECT_EQ(changes.kept, c.kept) << c.what;
        EXPECT_EQ(changes.rewritten, c.rewritten) << c.what;
        EXPECT_EQ(changes.removed, c.removed) << c.what;
        EXPECT_EQ(changes.added, c.added) << c.what;
    }
}

// An entry far larger than any score's is compared by its equal ends only,
// in time linear in its size, and still accounts for every articulation.
TEST(EntryChanges, AHugeEntryIsComparedByItsEqualEnds) {
    std::vector<sim::ComparedArticulation> before, after;
    // 3000 articulations with distinct definitions, so no two of them are equal.
    for (int i = 0; i < 3000; ++i) before.push_back(Artic(i, "Solvane", 46));
    after = before;
    // Index 1500 is dropped and index 10 is shifted.
    after.erase(after.begin() + 1500);
    after[10].horizontal = 7;
    const sim::ArticulationChanges changes = sim::CompareArticulations(before, after);
    // 3000 × 2999 exceeds kMaxComparedProduct, so these counts come from the comparison by equal
    // ends.
    ASSERT_GT(before.size() * after.size(), sim::kMaxComparedProduct);
    // Each before index is accounted for exactly once (kept, rewritten or removed), and the next
    // check does the same for each after index.
    EXPECT_EQ(changes.kept.size() + changes.rewritten.size() + changes.removed.size(), before.size());
    EXPECT_EQ(changes.kept.size() + changes.rewritten.size() + changes.added.size(), after.size());
    // The equal front is indexes 0–9 (index 10 differs) and the equal back is 1499 items. The
    // middle, 1491 before against 1490 after, yields 1 removal and, by the sums, 1490 rewrites.
    EXPECT_EQ(changes.kept.size(), 10u + 1499u);
    EXPECT_EQ(changes.removed.size(), 1u);
}

}  // namespace
