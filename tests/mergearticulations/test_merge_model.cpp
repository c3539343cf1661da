// Randomized comparison: a few hundred small documents, each run through the
// built plug-in in the substitute host, and each compared, articulation record
// by articulation record, with what a small model of the merge written here
// says the run must leave.
#include "merge_fixtures.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>

using namespace merge_fixtures;

namespace {

// The composite pairs, written out again for the model: font, first, second,
// composite, in the order the run tries them.
struct ModelRow {
    const char* font;
    int first, second, composite;
};
std::vector<ModelRow> ModelRows() {
    std::vector<ModelRow> rows;
    const int pairs[9][2] = {{46, 94}, {46, 45}, {46, 62}, {45, 62}, {125, 35}, {125, 98}, {125, 110}, {125, 220}, {125, 186}};
    const int composites[9] = {172, 248, 249, 138, 97, 65, 78, 129, 140};
    for (const char* font : {"Solvane", "Solvane Wide", "Bopline", "Inkwell Hand"}) {
        for (int i = 0; i < 9; ++i) {
            int composite = composites[i];
            if (std::string(font) == "Bopline" && i == 3) composite = 146;
            if (std::string(font) == "Bopline" && i == 5) composite = 123;
            rows.push_back({font, pairs[i][0], pairs[i][1], composite});
        }
    }
    const int ostinel[4] = {172, 248, 249, 251};
    for (int i = 0; i < 4; ++i) rows.push_back({"OstinelFontSet", pairs[i][0], pairs[i][1], ostinel[i]});
    return rows;
}

// Saves the host refuses in a document: (entry number, inci).
std::set<std::pair<int, int>>& RefusedSaves() {
    static std::set<std::pair<int, int>> refused;
    return refused;
}

int16_t SaveUnlessRefused(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) {
    _dataid id;
    memcpy(&id, key, sizeof id);
    if (tag == NX_TAG_ARTICULATION && RefusedSaves().count({id.entryDetail.entryNumber, id.entryDetail.inci}) != 0) {
        return 0;
    }
    return simhost::CurrentDocument().records.Save(tag, key, buffer, size);
}

// A small deterministic generator, the same on every platform.
class Dice {
public:
    explicit Dice(uint32_t seed) : engine(seed) {}
    int Below(int n) { return static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
    }

private:
    std::mt19937 engine;
};

const std::vector<int> kCharacters{46, 94, 45, 62, 125, 35, 98, 110, 220, 186, 172, 248,
                                   249, 138, 97, 65, 78, 129, 140, 146, 123, 251, 33};
// Fixture fonts, one that no row names (9) and one the host has no name for (8).
const std::vector<int> kFonts{kSolvane, kSolvane, kSolvaneWide, kBopline, kInkwellHand, kOstinel, kSolvaneLower, 8, 9};

struct Generated {
    Score score;
    EREGION region{};
};

Generated Generate(Dice& dice) {
    Generated made;
    Score& score = made.score;
    score.fonts[9] = "Tallowby";
    score.measures = dice.Between(1, 3);
    int staves = dice.Between(1, 3);
    score.staves.clear();
    for (int staff = 1; staff <= staves; ++staff) score.staves.push_back(staff);
    for (int i = staves - 1; i > 0; --i) std::swap(score.staves[static_cast<size_t>(i)], score.staves[static_cast<size_t>(dice.Below(i + 1))]);
    score.shownLayers = {dice.Chance(90), dice.Chance(60), dice.Chance(40), true};

    // Symbols around one or two rows of the table, so that pairs and their
    // composites meet, and a few random ones.
    const std::map<std::string, int> fontNumbers{{"Solvane", kSolvane}, {"Solvane Wide", kSolvaneWide},
                                                 {"Bopline", kBopline}, {"Inkwell Hand", kInkwellHand},
                                                 {"OstinelFontSet", kOstinel}};
    const std::vector<int> flagChoices{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 2, 3};
    std::vector<Def> symbols;
    std::vector<ModelRow> rows = ModelRows();
    std::set<int> pieces;
    for (int theme = dice.Between(1, 2); theme > 0; --theme) {
        const ModelRow& row = dice.Pick(rows);
        // Now and then the pair in the lower-case font, which must not merge.
        int font = dice.Chance(10) ? kSolvaneLower : fontNumbers.at(row.font);
        pieces.insert(row.first);
        pieces.insert(row.second);
        for (int character : {row.first, row.second, row.composite}) {
            for (int copies = dice.Chance(15) ? 2 : 1; copies > 0; --copies) {
                if (dice.Chance(85)) symbols.push_back({0, font, character, dice.Between(-50, 50), dice.Pick(flagChoices)});
            }
        }
    }
    for (int extra = dice.Between(0, 5); extra > 0; --extra) {
        symbols.push_back({0, dice.Pick(kFonts), dice.Pick(kCharacters), dice.Between(-50, 50), dice.Pick(flagChoices)});
    }
    for (int i = static_cast<int>(symbols.size()) - 1; i > 0; --i) {
        std::swap(symbols[static_cast<size_t>(i)], symbols[static_cast<size_t>(dice.Below(i + 1))]);
    }
    // Numbers from 1 (now and then without 1), mostly in host order.
    std::vector<int> numbers;
    for (size_t i = 0; i < symbols.size(); ++i) numbers.push_back(static_cast<int>(i) + 1);
    if (!numbers.empty() && dice.Chance(8)) numbers.erase(numbers.begin());
    for (int i = static_cast<int>(numbers.size()) - 1; i > 0; --i) {
        if (dice.Chance(8)) std::swap(numbers[static_cast<size_t>(i)], numbers[static_cast<size_t>(dice.Below(i + 1))]);
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        Def def = symbols[i];
        def.number = numbers[i];
        score.definitions.push_back(def);
    }
    // Articulations mostly use the pieces of the pairs.
    std::vector<int> pieceNumbers;
    for (const Def& def : score.definitions) {
        if (pieces.count(def.character) != 0) pieceNumbers.push_back(def.number);
    }

    int entryNumber = 1;
    for (int measure = 1; measure <= score.measures; ++measure) {
        for (int staff = 1; staff <= staves; ++staff) {
            for (int layer = 0; layer < 3; ++layer) {
                int count = dice.Between(0, 3);
                for (int i = 0; i < count; ++i) {
                    Entry entry{entryNumber++, {}, measure, staff, layer};
                    entry.position = dice.Between(0, 12) * 256;
                    int articulations = dice.Between(0, 1) + dice.Between(0, 4);
                    for (int a = 0; a < articulations; ++a) {
                        int definition = numbers.empty() || dice.Chance(8) ? 50
                                         : !pieceNumbers.empty() && dice.Chance(75) ? dice.Pick(pieceNumbers)
                                                                                    : dice.Pick(numbers);
                        entry.articulations.push_back({definition, dice.Between(-20, 20), dice.Between(-60, 60),
                                                       dice.Between(0, 3), dice.Between(-2, 2)});
                    }
                    entry.articulationFlag = articulations > 0 ? dice.Chance(90) : dice.Chance(10);
                    score.entries.push_back(entry);
                }
            }
        }
    }

    RefusedSaves().clear();
    if (dice.Chance(20)) {
        for (int i = 0; i < 4; ++i) RefusedSaves().insert({dice.Between(1, std::max(1, entryNumber - 1)), dice.Between(0, 3)});
    }

    EREGION& region = made.region;
    if (dice.Chance(40)) {
        region = WholeRegion(score);
        return made;
    }
    region.startMeas = static_cast<int16_t>(dice.Between(1, score.measures));
    region.endMeas = static_cast<int16_t>(dice.Between(region.startMeas, score.measures));
    region.startSlot = static_cast<int16_t>(dice.Between(1, staves));
    region.endSlot = static_cast<int16_t>(dice.Between(region.startSlot, staves));
    region.startMeasPos = dice.Chance(50) ? 0 : dice.Between(0, 12) * 256;
    region.endMeasPos = dice.Chance(50) ? 0x7FFFFFFF : dice.Between(0, 12) * 256;

    return made;
}

// What the run must leave: the articulations of every entry.
class Model {
public:
    explicit Model(const Generated& made) : score(made.score), region(made.region) {}

    std::map<int, std::vector<Art>> Run() const {
        std::map<int, std::vector<Art>> result;
        for (const Entry& entry : score.entries) {
            std::vector<Art> arts = entry.articulations;
            if (Visited(entry) && arts.size() > 1) Merge(entry.number, arts);
            result[entry.number] = arts;
        }
        return result;
    }

private:
    struct Symbol {
        std::string font;
        int character = 0;
    };

    // A definition's symbol as the plug-in reads it: nothing for a missing
    // definition, nothing under the no-character flag.
    Symbol SymbolOf(int definitionID) const {
        auto number = static_cast<uint16_t>(definitionID);
        for (const Def& def : score.definitions) {
            if (def.number != number || (def.flags & 2) != 0) continue;
            auto font = score.fonts.find(def.font);
            return {font == score.fonts.end() ? std::string() : font->second, def.character};
        }
        return {};
    }

    // The definitions the run loads: from definition 1 on, in host order.
    std::vector<Def> Loaded() const {
        for (size_t i = 0; i < score.definitions.size(); ++i) {
            if (score.definitions[i].number == 1) return {score.definitions.begin() + static_cast<long>(i), score.definitions.end()};
        }
        return {};
    }

    int StaffAtSlot(int slot) const { return score.staves[static_cast<size_t>(slot - 1)]; }

    bool Visited(const Entry& entry) const {
        if (!entry.articulationFlag) return false;
        if (entry.measure < region.startMeas || entry.measure > region.endMeas) return false;
        if (entry.staff < StaffAtSlot(region.startSlot) || entry.staff > StaffAtSlot(region.endSlot)) return false;
        if (!score.shownLayers[static_cast<size_t>(entry.layer)]) return false;
        if (entry.measure == region.startMeas && entry.position < region.startMeasPos) return false;
        if (entry.measure == region.endMeas && entry.position > region.endMeasPos) return false;
        return true;
    }

    void Merge(int entryNumber, std::vector<Art>& arts) const {
        std::vector<Def> loaded = Loaded();
        for (const ModelRow& row : ModelRows()) {
            int first = -1;
            int second = -1;
            for (size_t j = 0; j < arts.size(); ++j) {
                Symbol symbol = SymbolOf(arts[j].definition);
                if (symbol.font == row.font && symbol.character == row.first) first = static_cast<int>(j);
                if (symbol.font == row.font && symbol.character == row.second) second = static_cast<int>(j);
            }
            if (first < 0 || second < 0) continue;
            const Def* composite = nullptr;
            for (const Def& def : loaded) {
                Symbol symbol = SymbolOf(def.number);
                if (symbol.font == row.font && symbol.character == row.composite) {
                    composite = &def;
                    break;
                }
            }
            if (composite == nullptr) continue;
            if (RefusedSaves().count({entryNumber, first}) != 0) continue;
            Art& kept = arts[static_cast<size_t>(first)];
            kept.definition = composite->number;
            kept.horizontal = 0;
            kept.vertical = composite->defaultVertical;
            arts.erase(arts.begin() + second);
        }
    }

    const Score& score;
    EREGION region;
};

TEST_F(PluginRun, RandomDocumentsMatchTheModel) {
    const int kDocuments = 300;
    int merged = 0;
    for (int document = 0; document < kDocuments; ++document) {
        Dice dice(static_cast<uint32_t>(20261211 + document));
        simhost::Reset();
        Generated made = Generate(dice);
        SCOPED_TRACE("document " + std::to_string(document) + ": " + ScoreJson(made.score));
        ASSERT_TRUE(LoadScore(made.score));
        simhost::GetHandlers().NX_SaveEData = SaveUnlessRefused;
        size_t recordsBefore = simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION);

        EXPECT_EQ(Invoke(made.region), 1u);

        std::map<int, std::vector<Art>> expected = Model(made).Run();
        size_t expectedRecords = 0;
        for (const auto& entry : expected) {
            EXPECT_EQ(ArticulationsOf(entry.first), entry.second) << "entry " << entry.first;
            expectedRecords += entry.second.size();
        }
        // No record elsewhere, and every removal a real one.
        EXPECT_EQ(simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION), expectedRecords);
        merged += static_cast<int>(recordsBefore - expectedRecords);
        EXPECT_EQ(simhost::LiveFrameCount(), 0u);
        if (HasFailure()) break;
    }
    // The documents exercise the merge, not only its refusals.
    EXPECT_GT(merged, kDocuments / 4);
}

}  // namespace
