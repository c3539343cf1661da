/*
 * Builds a generated score from the settings into a new document. The score gets fonts from the
 * pair table plus one foreign font, then articulation definitions, then measures filled with
 * entries and their articulations. Every random choice comes from one Dice seeded from the
 * settings and drawn in a fixed order, so the same settings give the same score; adding, removing
 * or reordering a draw changes every later choice. Definitions records the number each font and
 * character received, and ArticulationsOf draws from it. The caller's document is replaced only
 * once the whole score is made.
 */
#include "score_generator.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "pdk/entry_flags.h"
#include "symbols/artic_table.h"

namespace generator {

namespace {

// The same numbers from the same seed everywhere: the engine is fully
// specified, and no library distribution is used.
class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    // The engine's 32-bit output taken modulo n, so Below(21) gives 0 to 20. n must be positive.
    int Below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
    // Chance(0) is never true and Chance(100) always is.
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::mt19937 engine_;
};

const char kForeignFont[] = "Tallowby";
constexpr int kForeignCharacters[] = {33, 46, 62};
// The highest measure number, because measures are numbered in int16_t.
constexpr int16_t kMaxMeasures = 32767;

// The definitions the generator made: the definition number of each font
// (by number) and character.
struct Definitions {
    std::map<std::pair<int, int>, uint16_t> byFontAndCharacter;
    std::vector<uint16_t> every;  // every definition, any font
    // Definition numbers are handed out from 1 in the order definitions are added.
    uint16_t next = 1;
};

void AddDefinition(simhost::Document& document, Definitions& made, int font, int character) {
    // A character already defined in a font keeps its first number, so rows that share a character
    // add no second record.
    if (made.byFontAndCharacter.count({font, character}) != 0) return;
    EDTArticulationDef record{};
    record.mainChar = static_cast<uint8_t>(character);
    record.mainFont = static_cast<uint8_t>(font);
    record.mainSize = 24;
    record.defaultVertPos = 12;
    // Post-increment: the first definition gets 1.
    const uint16_t number = made.next++;
    document.records.PutRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number), record);
    made.byFontAndCharacter[{font, character}] = number;
}

// Fonts of the table numbered 1 up in table order, then the foreign font.
std::map<std::string, int> AddFonts(simhost::Document& document) {
    std::map<std::string, int> numbers;
    for (const ArticTableRow& row : ArticTable) {
        // A font that appears in several rows keeps the number of its first row.
        if (numbers.count(row.fontName) != 0) continue;
        const int number = static_cast<int>(numbers.size()) + 1;
        numbers[row.fontName] = number;
        document.fonts[static_cast<int16_t>(number)] = row.fontName;
    }
    // The foreign font takes the number after the last table font.
    document.fonts[static_cast<int16_t>(numbers.size() + 1)] = kForeignFont;
    return numbers;
}

Definitions AddDefinitions(simhost::Document& document, const std::map<std::string, int>& fonts,
                           const GeneratorSettings& settings, Dice& dice) {
    Definitions made;
    for (const ArticTableRow& row : ArticTable) {
        const int font = fonts.at(row.fontName);
        AddDefinition(document, made, font, row.firstChar);
        AddDefinition(document, made, font, row.secondChar);
        // The composite is drawn for each row. A successful Chance leaves it out for this row, but
        // it is still defined if another row adds the same character in that font.
        if (!dice.Chance(settings.missingCompositePercent)) AddDefinition(document, made, font, row.compositeChar);
    }
    // every lists the table definitions in map order (font, then character), not in number order.
    // The foreign definitions are appended after them.
    for (const auto& defined : made.byFontAndCharacter) made.every.push_back(defined.second);
    const int foreign = static_cast<int>(fonts.size()) + 1;
    for (int character : kForeignCharacters) {
        AddDefinition(document, made, foreign, character);
        // Looks up the number that AddDefinition just gave, or the number the character already
        // had.
        made.every.push_back(made.byFontAndCharacter[{foreign, character}]);
    }
    return made;
}

void PutArticulation(simhost::Document& document, int32_t entryNumber, int16_t inci, uint16_t definition, Dice& dice) {
    EDTArticulation record{};
    record.articID = static_cast<int16_t>(definition);
    // Horizontal offsets run from -10 to 10 and vertical offsets from -30 to 30.
    record.horzPos = static_cast<int16_t>(dice.Below(21) - 10);
    record.vertPos = static_cast<int16_t>(dice.Below(61) - 30);
    document.records.PutRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci), record);
}

// The articulation definitions one entry gets.
std::vector<uint16_t> ArticulationsOf(const Definitions& made, const std::map<std::string, int>& fonts,
                                      const GeneratorSettings& settings, Dice& dice) {
    std::vector<uint16_t> chosen;
    // One roll is split into ranges. With pairs at 30 and singles at 35, rolls 0–29 give a pair,
    // 30–64 a single, and 65–99 nothing.
    const int roll = dice.Below(100);
    if (roll < settings.pairPercent) {
        const ArticTableRow& row = ArticTable[dice.Below(kArticTableRowCount)];
        const int font = fonts.at(row.fontName);
        // at cannot throw here: AddDefinitions defined the first and second character of every row
        // in that row's font.
        chosen.push_back(made.byFontAndCharacter.at({font, row.firstChar}));
        chosen.push_back(made.byFontAndCharacter.at({font, row.secondChar}));
        if (dice.Chance(50)) std::swap(chosen[0], chosen[1]);
        // The third articulation may be any definition, including a foreign one or one of the pair
        // again.
        if (dice.Chance(20))
            chosen.push_back(made.every[static_cast<size_t>(dice.Below(static_cast<int>(made.every.size())))]);
    } else if (roll < settings.pairPercent + settings.singlePercent) {
        chosen.push_back(made.every[static_cast<size_t>(dice.Below(static_cast<int>(made.every.size())))]);
    }
    return chosen;
}

bool CheckSettings(const GeneratorSettings& settings, std::string& error) {
    // Every check runs, and each failure overwrites error, so the last failing check is the one
    // reported.
    if (settings.entries < 0) error = "the number of entries cannot be negative";
    if (settings.staves < 1 || settings.staves > 32767) error = "a score has 1 to 32767 staves";
    if (settings.layers < 1 || settings.layers > 32) error = "a score has 1 to 32 layers";
    if (settings.layer0Entries < 1 || settings.layer0Entries > 32767 || settings.laterLayerEntries < 0 ||
        settings.laterLayerEntries > 32767) {
        error = "a cell holds 0 to 32767 entries (layer 0 at least 1)";
    }
    if (settings.pairPercent < 0 || settings.singlePercent < 0 || settings.pairPercent + settings.singlePercent > 100 ||
        settings.missingCompositePercent < 0 || settings.missingCompositePercent > 100) {
        error = "percentages run from 0 to 100, pairs and singles together at most 100";
    }
    return error.empty();
}

}  // namespace

bool GenerateScore(const GeneratorSettings& settings, simhost::Document& document, std::string& error) {
    error.clear();
    if (!CheckSettings(settings, error)) return false;
    simhost::Document made;
    Dice dice(settings.seed);
    made.staffBySlot.clear();
    // Slot i holds staff i + 1.
    for (int staff = 1; staff <= settings.staves; ++staff) made.staffBySlot.push_back(static_cast<int16_t>(staff));
    // At least four layers are listed as shown, even when fewer layers are filled.
    made.shownLayers.assign(static_cast<size_t>(std::max(settings.layers, 4)), true);
    const std::map<std::string, int> fonts = AddFonts(made);
    const Definitions definitions = AddDefinitions(made, fonts, settings, dice);

    int32_t entryNumber = 0;
    int measure = 0;
    while (entryNumber < settings.entries) {
        // Measures are numbered from 1. Stopping once 32767 would be passed keeps the int16_t
        // measure number valid.
        if (++measure > kMaxMeasures) {
            error = "that many entries need more than 32767 measures: give more staves or entries per cell";
            return false;
        }
        for (int staff = 1; staff <= settings.staves && entryNumber < settings.entries; ++staff) {
            for (int layer = 0; layer < settings.layers && entryNumber < settings.entries; ++layer) {
                // Later layers are filled only where measure plus staff is even: every other cell,
                // alternating across staves and from measure to measure.
                const bool filled = layer == 0 || (measure + staff) % 2 == 0;
                const int count = layer == 0 ? settings.layer0Entries : filled ? settings.laterLayerEntries : 0;
                if (count == 0) continue;
                // Each entry gets an equal share of 1024 units. For example, 4 entries get 256
                // each at positions 0, 256, 512 and 768. With more than 1024 entries the share is
                // 0, so each duration becomes 1 and every position stays 0.
                const int32_t duration = 1024 / count;
                std::vector<EXENTRY>& entries = made.entries.Entries(
                    static_cast<int16_t>(measure), static_cast<int16_t>(staff), static_cast<int16_t>(layer));
                for (int i = 0; i < count && entryNumber < settings.entries; ++i) {
                    EXENTRY entry;
                    memset(&entry, 0, sizeof entry);
                    // Pre-increment, so entry numbers start at 1 and run on across cells.
                    entry.entryNumber = ++entryNumber;
                    entry.duration = static_cast<int16_t>(duration > 0 ? duration : 1);
                    entry.durationPos = i * duration;
                    entry.noteCount = 1;
                    // Note displacements run from -4 to 8.
                    entry.notes[0].displacement = static_cast<int16_t>(dice.Below(13) - 4);
                    entry.notes[0].noteID = 1;
                    const std::vector<uint16_t> articulations = ArticulationsOf(definitions, fonts, settings, dice);
                    for (size_t a = 0; a < articulations.size(); ++a) {
                        // Incidences run from 0 in the drawn order, with one articulation record
                        // for each chosen definition.
                        PutArticulation(made, entry.entryNumber, static_cast<int16_t>(a), articulations[a], dice);
                    }
                    // The articulation flag is set only when at least one articulation record was
                    // written.
                    entry.flags = ENTRYFLAG_IS_NOTE | (articulations.empty() ? 0u : ENTRYFLAG_ARTICULATION);
                    entries.push_back(entry);
                }
            }
        }
    }
    // At least one measure is recorded, even when no entries were asked for.
    made.measureCount = static_cast<int16_t>(std::max(measure, 1));
    // Assigned only on success, so refused settings or too many measures leave the caller's
    // document untouched.
    document = std::move(made);
    return true;
}

}  // namespace generator
