// Documents for runs of the built plug-in in the substitute host: described in
// a few lines, loaded through the score file reader, run through Invoke.
#ifndef TESTS_MERGEARTICULATIONS_MERGE_FIXTURES_H
#define TESTS_MERGEARTICULATIONS_MERGE_FIXTURES_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/scorefile/score_file.h"
#include "plugin_fixture.h"
#include "plugin_loader.h"
#include "simhost/document.h"
#include "simhost/simhost.h"

namespace merge_fixtures {

// Font numbers of the fixtures' documents.
enum Font { kSolvane = 1, kSolvaneWide = 2, kBopline = 3, kInkwellHand = 4, kOstinel = 5, kSolvaneLower = 6 };

// Maps font numbers to names; kSolvaneLower differs from kSolvane only by the letter case of its
// name.
inline std::map<int, std::string> FixtureFonts() {
    return {{kSolvane, "Solvane"},          {kSolvaneWide, "Solvane Wide"}, {kBopline, "Bopline"},
            {kInkwellHand, "Inkwell Hand"}, {kOstinel, "OstinelFontSet"},   {kSolvaneLower, "solvane"}};
}

// A definition as ScoreJson writes it: number, a font number from Font, character, default
// vertical position and flags; every definition gets size 24.
struct Def {
    int number;
    int font;
    int character;
    int defaultVertical = 0;
    int flags = 0;
};

// An articulation record as the host holds it.
struct Art {
    // Fields are ints, but HexWords keeps only their low 16 bits and ArtOf reads them back
    // sign-extended, so a value round-trips only within -32768 to 32767; for example, 70000 comes
    // back as 4464.
    int definition;
    int horizontal = 0;
    int vertical = 0;
    int word4 = 0;  // the two 16-bit words the plug-in carries unchanged
    int word8 = 0;
    bool operator==(const Art& other) const {
        return definition == other.definition && horizontal == other.horizontal && vertical == other.vertical &&
               word4 == other.word4 && word8 == other.word8;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Art& art) {
    return out << "{def " << art.definition << ", h " << art.horizontal << ", v " << art.vertical << ", w4 "
               << art.word4 << ", w8 " << art.word8 << "}";
}

// By default an entry is in measure 1, staff 1, layer 0, at position 0, with the articulation flag
// set.
struct Entry {
    int number;
    std::vector<Art> articulations;
    int measure = 1;
    int staff = 1;
    int layer = 0;
    int position = 0;
    bool articulationFlag = true;
};

// By default a score has two measures, staves 1 and 2, layers 0 and 1 shown and layers 2 and 3
// hidden, and the fixture fonts.
struct Score {
    std::vector<Def> definitions;  // host order
    std::vector<Entry> entries;
    int measures = 2;
    std::vector<int> staves{1, 2};
    std::vector<bool> shownLayers{true, true, false, false};
    std::map<int, std::string> fonts = FixtureFonts();
};

// Lays out the 10-byte record little-endian: definition at 0, horizontal at 2, word4 at 4,
// vertical at 6 and word8 at 8; for example, definition 258 gives bytes 02 01, so the text starts
// "0201".
inline std::string HexWords(const Art& art) {
    uint8_t bytes[10] = {};
    auto put = [&](int offset, int value) {
        bytes[offset] = static_cast<uint8_t>(value & 0xFF);
        bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    };
    put(0, art.definition);
    put(2, art.horizontal);
    put(4, art.word4);
    put(6, art.vertical);
    put(8, art.word8);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Every entry gets duration 1024, one note, and flags 0x40000000 with 0x00200000 added when
// articulationFlag is set; an entry without articulations gets no articulations key at all.
inline std::string ScoreJson(const Score& score) {
    nlohmann::json root;
    root["measures"] = score.measures;
    root["staves"] = score.staves;
    root["shownLayers"] = score.shownLayers;
    nlohmann::json fonts = nlohmann::json::object();
    for (const auto& font : score.fonts) fonts[std::to_string(font.first)] = font.second;
    root["fonts"] = fonts;
    root["articulationDefinitions"] = nlohmann::json::array();
    for (const Def& def : score.definitions) {
        root["articulationDefinitions"].push_back({{"number", def.number},
                                                   {"font", def.font},
                                                   {"character", def.character},
                                                   {"size", 24},
                                                   {"defaultVertical", def.defaultVertical},
                                                   {"flags", def.flags}});
    }
    // Keyed by (measure, staff, layer), so cells are written in ascending key order, and the
    // entries of one cell keep their order in score.entries.
    std::map<std::tuple<int, int, int>, nlohmann::json> cells;
    for (const Entry& entry : score.entries) {
        nlohmann::json item = {{"number", entry.number},
                               {"duration", 1024},
                               {"position", entry.position},
                               {"flags", 0x40000000u | (entry.articulationFlag ? 0x00200000u : 0u)},
                               {"notes", {{{"displacement", 0}, {"id", 1}}}}};
        if (!entry.articulations.empty()) {
            item["articulations"] = nlohmann::json::array();
            for (const Art& art : entry.articulations) item["articulations"].push_back({{"bytes", HexWords(art)}});
        }
        cells[{entry.measure, entry.staff, entry.layer}].push_back(item);
    }
    root["cells"] = nlohmann::json::array();
    for (const auto& cell : cells) {
        root["cells"].push_back({{"measure", std::get<0>(cell.first)},
                                 {"staff", std::get<1>(cell.first)},
                                 {"layer", std::get<2>(cell.first)},
                                 {"entries", cell.second}});
    }
    return root.dump();
}

// Loads the score into the substitute host's document.
inline ::testing::AssertionResult LoadScore(const Score& score) {
    std::string error;
    // Reads straight into the host's current document; on refusal the reader's message becomes the
    // failure text.
    if (!scorefile::ReadScore(ScoreJson(score), "fixture", simhost::CurrentDocument(), error)) {
        return ::testing::AssertionFailure() << error;
    }
    return ::testing::AssertionSuccess();
}

// Undoes HexWords' layout; the braced order fills the fields as declared, so offset 6 goes to
// vertical and offset 4 to word4. It needs at least 10 bytes.
inline Art ArtOf(const std::vector<uint8_t>& bytes) {
    auto word = [&](int offset) {
        return static_cast<int>(static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
    };
    return {word(0), word(2), word(6), word(4), word(8)};
}

// The articulations of an entry as the host holds them, inci 0 first.
inline std::vector<Art> ArticulationsOf(int entryNumber) {
    std::vector<Art> arts;
    for (int16_t inci = 0;; ++inci) {
        const std::vector<uint8_t>* bytes =
            simhost::CurrentDocument().records.Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci));
        // Stops at the first missing incidence or at a record that is not exactly 10 bytes, so
        // nothing after a gap or a wrong-sized record is listed.
        if (bytes == nullptr || bytes->size() != 10) break;
        arts.push_back(ArtOf(*bytes));
    }
    return arts;
}

// The definitions but the one of that number.
inline std::vector<Def> Without(const std::vector<Def>& definitions, int number) {
    std::vector<Def> kept;
    for (const Def& def : definitions) {
        if (def.number != number) kept.push_back(def);
    }
    return kept;
}

// Covers slots 1 to the number of staves and measures 1 to score.measures, from position 0 to the
// end of the last measure; the default score gives slots 1 to 2 and measures 1 to 2.
inline EREGION WholeRegion(const Score& score) {
    EREGION region{};
    region.startSlot = 1;
    region.startMeas = 1;
    region.startMeasPos = 0;
    region.endSlot = static_cast<int16_t>(score.staves.size());
    region.endMeas = static_cast<int16_t>(score.measures);
    region.endMeasPos = NX_END_OF_MEASURE;
    return region;
}

// The merge plug-in, loaded fresh into a fresh host for each test.
class PluginRun : public plugin_fixture::PluginFixture {
protected:
    PluginRun() : PluginFixture(NOTAVO_PLUGIN_PATH_MergeArticulations) {}
};

}  // namespace merge_fixtures

#endif
