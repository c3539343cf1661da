// Random small documents for runs of the plug-in: a deterministic generator
// (the same documents on every platform) and the composite pairs written out
// again, independently of the plug-in's own table.
#ifndef TESTS_MERGEARTICULATIONS_MERGE_RANDOM_H
#define TESTS_MERGEARTICULATIONS_MERGE_RANDOM_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "merge_fixtures.h"

namespace merge_random {

using namespace merge_fixtures;

// The composite pairs, written out again for the model: font, first, second,
// composite, in the order the run tries them.
struct ModelRow {
    const char* font;
    int first, second, composite;
};
inline std::vector<ModelRow> ModelRows() {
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

const std::vector<int> kRandomCharacters{46, 94, 45, 62, 125, 35, 98, 110, 220, 186, 172, 248,
                                   249, 138, 97, 65, 78, 129, 140, 146, 123, 251, 33};
// Fixture fonts, one that no row names (9) and one the host has no name for (8).
const std::vector<int> kRandomFonts{kSolvane, kSolvane, kSolvaneWide, kBopline, kInkwellHand, kOstinel, kSolvaneLower, 8, 9};

struct Generated {
    Score score;
    EREGION region{};
    // (entry number, inci) of articulation saves to refuse, for the model test.
    std::set<std::pair<int, int>> refusedSaves;
};

inline Generated Generate(Dice& dice) {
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
        symbols.push_back({0, dice.Pick(kRandomFonts), dice.Pick(kRandomCharacters), dice.Between(-50, 50), dice.Pick(flagChoices)});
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

    // Saves a host may be made to refuse, drawn here so that the documents
    // stay the same whoever uses them.
    if (dice.Chance(20)) {
        for (int i = 0; i < 4; ++i) made.refusedSaves.insert({dice.Between(1, std::max(1, entryNumber - 1)), dice.Between(0, 3)});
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
    region.endMeasPos = dice.Chance(50) ? NX_END_OF_MEASURE : dice.Between(0, 12) * 256;

    return made;
}

}  // namespace merge_random

#endif
