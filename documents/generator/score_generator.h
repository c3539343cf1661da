// The generator's room (documents/generator/, library score_generator,
// namespace generator): documents made from a seed, for benchmarks and tests.
//
// Makes a score of any size for the substitute host, the same for the same
// settings on every platform.
//
// The score uses the fonts of the pair table (symbols/artic_table.h),
// numbered 1 up in the table's order, and one font the table
// does not know. Its articulation definitions give every character of the
// table in every table font; each composite is left out with the chance
// `missingCompositePercent`, so that some pairs have no composite to merge
// into. Definitions are numbered from 1 in host order.
//
// Entries fill the measures staff by staff: layer 0 of a cell holds
// `layer0Entries` entries, each later layer up to `layers` holds
// `laterLayerEntries` entries in every other cell, until `entries` entries
// are placed (the last measure may stay part-filled). Entry numbers run from 1
// in cell order; each entry has one note. Of the entries, `pairPercent` carry
// the two articulations of a table row (in the row's font, a third articulation
// now and then), `singlePercent` carry one articulation, and the rest none.
#ifndef DOCUMENTS_GENERATOR_SCORE_GENERATOR_H
#define DOCUMENTS_GENERATOR_SCORE_GENERATOR_H

#include <cstdint>
#include <string>

#include "simhost/document.h"

namespace generator {

struct GeneratorSettings {
    int64_t entries = 10000;
    uint32_t seed = 1;
    int staves = 8;
    int layers = 2;
    int layer0Entries = 4;
    int laterLayerEntries = 2;
    int pairPercent = 30;
    int singlePercent = 35;
    int missingCompositePercent = 25;
};

// Fills `document` (replacing what it held) with the generated score. False,
// with the reason in `error`, when the settings cannot make a score (for
// example more measures than a score can have).
bool GenerateScore(const GeneratorSettings& settings, simhost::Document& document, std::string& error);

}  // namespace generator

#endif
