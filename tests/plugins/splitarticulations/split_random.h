// Random small documents in which every composite of the chosen pairs is
// defined: before a merge their entries carry only the pieces of pairs (and
// a symbol of no pair), so that a merge followed by a split must give every
// entry its symbols back.
#ifndef TESTS_PLUGINS_SPLITARTICULATIONS_SPLIT_RANDOM_H
#define TESTS_PLUGINS_SPLITARTICULATIONS_SPLIT_RANDOM_H

#include <map>
#include <string>
#include <vector>

#include "mergearticulations/merge_random.h"

namespace split_random {

using namespace merge_fixtures;
using merge_random::Dice;

// A generated score and the region a run is to use over it; `region` stays zeroed until
// GenerateMergeable fills it from WholeRegion.
struct Generated {
    Score score;
    EREGION region{};
};

// Scans FixtureFonts for the entry whose name equals `name` and returns its number; a name no
// fixture font has gives 0.
inline int FontNumber(const std::string& name) {
    for (const auto& font : FixtureFonts()) {
        if (font.second == name) return font.first;
    }
    return 0;
}

// `wholeScore`: the region selects everything; otherwise a random part.
inline Generated GenerateMergeable(Dice& dice, bool wholeScore) {
    Generated made;
    Score& score = made.score;
    // One or two measures on staves 1 and 2. Layer 2 is shown 70% of the time and layers 3 and 4
    // never, while entries are made only in layers 0 and 1.
    score.measures = dice.Between(1, 2);
    score.staves = {1, 2};
    score.shownLayers = {true, dice.Chance(70), false, false};

    const std::vector<merge_random::ModelRow> rows = merge_random::ModelRows();
    std::vector<Def> symbols;
    // One to three model rows are picked, and a row may be picked more than once. Each gives its
    // first, second and composite character, each defined once or, 15% of the time, twice, with a
    // random value from -50 to 50 in the definition's last field.
    for (int pairs = dice.Between(1, 3); pairs > 0; --pairs) {
        const merge_random::ModelRow& row = dice.Pick(rows);
        const int font = FontNumber(row.font);
        for (int character : {row.first, row.second, row.composite}) {
            for (int copies = dice.Chance(15) ? 2 : 1; copies > 0; --copies) {
                symbols.push_back({0, font, character, dice.Between(-50, 50)});
            }
        }
    }
    symbols.push_back({0, kSolvane, 33, 4});  // a symbol of no pair
    // Shuffles the collected definitions from the last index down, so that definition numbers and
    // host order do not follow the rows.
    for (int i = static_cast<int>(symbols.size()) - 1; i > 0; --i) {
        std::swap(symbols[static_cast<size_t>(i)], symbols[static_cast<size_t>(dice.Below(i + 1))]);
    }
    // Definitions are numbered 1 to n in shuffled order. A definition goes into pieceNumbers
    // unless its font number and character match the composite of any model row, not only a picked
    // one. So the no-pair symbol and both copies of a doubled piece are pieces, and no entry
    // starts with a composite.
    std::vector<int> pieceNumbers;
    for (size_t i = 0; i < symbols.size(); ++i) {
        Def def = symbols[i];
        def.number = static_cast<int>(i) + 1;
        score.definitions.push_back(def);
        bool composite = false;
        for (const merge_random::ModelRow& row : rows) {
            composite = composite || (FontNumber(row.font) == def.font && row.composite == def.character);
        }
        if (!composite) pieceNumbers.push_back(def.number);
    }

    int entryNumber = 1;
    for (int measure = 1; measure <= score.measures; ++measure) {
        for (int staff : score.staves) {
            for (int layer = 0; layer < 2; ++layer) {
                // Each measure, staff and layer 0 or 1 gets zero to three entries, numbered from 1
                // on. Each entry is at a multiple of 256 from 0 to 2048 and carries zero to five
                // articulations on random pieces, repeats allowed.
                for (int count = dice.Between(0, 3); count > 0; --count) {
                    Entry entry{entryNumber++, {}, measure, staff, layer};
                    entry.position = dice.Between(0, 8) * 256;
                    for (int a = dice.Between(0, 5); a > 0; --a) {
                        entry.articulations.push_back({dice.Pick(pieceNumbers), dice.Between(-20, 20),
                                                       dice.Between(-60, 60), dice.Between(0, 3), dice.Between(-2, 2)});
                    }
                    score.entries.push_back(entry);
                }
            }
        }
    }

    // The region starts as the whole score. For a part, start never passes end, and the start
    // position is 0 or a multiple of 256 up to 2048. With two measures, for example, startMeas 2
    // forces endMeas 2.
    made.region = WholeRegion(score);
    if (!wholeScore) {
        made.region.startMeas = static_cast<int16_t>(dice.Between(1, score.measures));
        made.region.endMeas = static_cast<int16_t>(dice.Between(made.region.startMeas, score.measures));
        made.region.startSlot = static_cast<int16_t>(dice.Between(1, 2));
        made.region.endSlot = static_cast<int16_t>(dice.Between(made.region.startSlot, 2));
        made.region.startMeasPos = dice.Chance(50) ? 0 : dice.Between(0, 8) * 256;
    }
    return made;
}

}  // namespace split_random

#endif
