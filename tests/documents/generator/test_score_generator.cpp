// The score generator: the same score from the same settings, exactly the
// entries asked for, articulations that name defined symbols in the share
// asked for, a score file that reads back as the same document, and refusals
// of settings that make no score.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "documents/generator/score_generator.h"
#include "documents/scorefile/score_file.h"

namespace {

// Counts gathered from a generated document's entries and their articulation records.
struct GeneratedFacts {
    int64_t entries = 0;
    int64_t withPair = 0;  // entries with two or more articulations
    int64_t without = 0;
    int32_t highestNumber = 0;
    // Turns false once any articulation names a definition that the record store lacks.
    bool everyArticulationDefined = true;
};

GeneratedFacts FactsOf(const simhost::Document& document) {
    GeneratedFacts facts;
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& entry : cell.second.entries) {
            ++facts.entries;
            const int32_t number = entry.entryNumber;  // a packed field: read as a value
            facts.highestNumber = std::max(facts.highestNumber, number);
            int16_t count = 0;
            EDTArticulation record;
            // Articulations are read by index from 0 until the first missing one, so count is the
            // number of consecutive records of the entry.
            while (document.records.GetRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(number, count), record)) {
                facts.everyArticulationDefined =
                    facts.everyArticulationDefined &&
                    document.records.Find(NX_TAG_ARTICULATION_DEF,
                                          simhost::OtherKey(static_cast<uint16_t>(record.articID))) != nullptr;
                ++count;
            }
            // An entry with exactly one articulation counts in neither tally.
            facts.withPair += count >= 2 ? 1 : 0;
            facts.without += count == 0 ? 1 : 0;
        }
    }
    return facts;
}

TEST(ScoreGenerator, MakesExactlyTheEntriesAskedForWithThePairShareAskedFor) {
    generator::GeneratorSettings settings;
    settings.entries = 5003;
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(generator::GenerateScore(settings, document, error)) << error;
    const GeneratedFacts facts = FactsOf(document);
    EXPECT_EQ(facts.entries, 5003);
    EXPECT_EQ(facts.highestNumber, 5003) << "entry numbers run from 1 without gaps";
    EXPECT_TRUE(facts.everyArticulationDefined);
    // With only the entry count set, the defaults must give shares within 3 points of 30% with
    // pairs and 35% without, e.g. 1501 of 5003 is 0.300.
    EXPECT_NEAR(static_cast<double>(facts.withPair) / 5003, 0.30, 0.03);
    EXPECT_NEAR(static_cast<double>(facts.without) / 5003, 0.35, 0.03);
    EXPECT_EQ(document.staffBySlot.size(), 8u);
    // The fonts of the merge table and one more.
    EXPECT_EQ(document.fonts.size(), 6u);
}

TEST(ScoreGenerator, TheSameSettingsGiveTheSameFileAndItReadsBackAsTheSameDocument) {
    generator::GeneratorSettings settings;
    settings.entries = 700;
    settings.seed = 42;
    simhost::Document first, second, other;
    std::string error;
    ASSERT_TRUE(generator::GenerateScore(settings, first, error));
    ASSERT_TRUE(generator::GenerateScore(settings, second, error));
    settings.seed = 43;
    ASSERT_TRUE(generator::GenerateScore(settings, other, error));
    // The same seed must give the same text and seed 43 a different one.
    const std::string text = scorefile::WriteScore(first, {});
    EXPECT_EQ(text, scorefile::WriteScore(second, {}));
    EXPECT_NE(text, scorefile::WriteScore(other, {}));

    // Reading the file and writing it again must reproduce it byte for byte.
    simhost::Document reread;
    ASSERT_TRUE(scorefile::ReadScore(text, "generated", reread, error)) << error;
    EXPECT_EQ(scorefile::WriteScore(reread, {}), text);
}

struct RefusedSettings {
    const char* name;
    generator::GeneratorSettings settings;
};

TEST(ScoreGenerator, RefusesSettingsThatMakeNoScoreAndLeavesTheDocumentAlone) {
    // Builds settings from the defaults with one change applied, so each row differs from them
    // only in the field it tests.
    auto with = [](auto change) {
        generator::GeneratorSettings settings;
        change(settings);
        return settings;
    };
    const RefusedSettings cases[] = {
        {"more measures than a score has", with([](generator::GeneratorSettings& s) {
             s.entries = 2000000;
             s.staves = 1;
         })},
        {"no staff", with([](generator::GeneratorSettings& s) { s.staves = 0; })},
        {"shares above 100", with([](generator::GeneratorSettings& s) {
             // 80 plus 30 makes 110 percent, more than all the entries.
             s.pairPercent = 80;
             s.singlePercent = 30;
         })},
        {"empty first layer", with([](generator::GeneratorSettings& s) { s.layer0Entries = 0; })},
    };
    for (const RefusedSettings& c : cases) {
        simhost::Document document;
        // Set before each call, so any change a refused call makes to the document shows.
        document.measureCount = 9;
        std::string error;
        EXPECT_FALSE(generator::GenerateScore(c.settings, document, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(document.measureCount, 9) << c.name;
    }
}

}  // namespace
