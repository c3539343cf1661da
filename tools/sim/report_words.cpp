/*
 * Turns symbols and places into the report's words. A symbol is named from the symbol table when
 * it is a plain character, or from the names of its two parts when it is a composite of the pair
 * table. A position becomes a beat counted from 1 plus a fraction for the part of a beat. The
 * beat's length comes from the measure's own record when that record holds a time signature, else
 * it is a quarter of 1024 units.
 */
#include "tools/sim/report_words.h"

#include "pdk/notavo_records.h"
#include "symbols/artic_table.h"
#include "symbols/font_lookup.h"
#include "symbols/symbol_names.h"

namespace sim {

namespace {

// Null when the character is not one of the known articulation symbols, so callers can fall back
// to other words.
const char* NameOfCharacter(int character) {
    const symbols::ArticulationSymbol* symbol = symbols::SymbolOfCharacter(character);
    return symbol != nullptr ? symbol->name : nullptr;
}

// Euclid's algorithm. For example, gcd(300, 1024) ends at 4, so BeatText says 300 of 1024 as
// 75/256.
int64_t GreatestCommonDivisor(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// The beat of the measure's time signature, 1024 to the quarter.
int32_t BeatDuration(const simhost::Document& document, int measure) {
    EDTMeasure record;
    // The measure key is 16 bits wide, so only measures 1 to 32767 are looked up. A missing
    // record, or one with no beats or no beat length, falls back to the quarter.
    if (measure > 0 && measure <= 32767 &&
        document.records.GetRecord(NX_TAG_MEASURE, simhost::OtherKey(static_cast<uint16_t>(measure)), record) &&
        record.timeBeats > 0 && record.timeBeatDuration > 0) {
        return record.timeBeatDuration;
    }
    return 1024;
}

}  // namespace

std::string SymbolName(const std::string& font, int character) {
    // Names are given only in fonts of the pair table; any other font answers "" even for a known
    // character code.
    if (!symbols::IsPairTableFont(font)) return "";
    if (const char* name = NameOfCharacter(character)) return name;
    // Not a known single symbol, so the character is tried as a composite, with the font's name
    // matched without regard to letter case.
    const ArticTableRow* row = symbols::CompositeRowIgnoringCase(font, character);
    if (row == nullptr) return "";
    const char* first = NameOfCharacter(row->firstChar);
    const char* second = NameOfCharacter(row->secondChar);
    // Both parts must have a name, else the composite stays unnamed.
    return first != nullptr && second != nullptr ? std::string(first) + " with " + second : "";
}

std::string SymbolWords(const std::string& font, int character) {
    const std::string code = font + " " + std::to_string(character);
    const std::string name = SymbolName(font, character);
    return name.empty() ? code : name + " (" + code + ")";
}

bool CompositeParts(const std::string& font, int character, int& first, int& second) {
    // Unlike SymbolName, the font must match the table's name exactly. The first matching row
    // wins, and first and second are left untouched when no row matches.
    for (const ArticTableRow& row : ArticTable) {
        if (row.compositeChar == character && font == row.fontName) {
            first = row.firstChar;
            second = row.secondChar;
            return true;
        }
    }
    return false;
}

std::string BeatText(const simhost::Document& document, int measure, int32_t position) {
    const int64_t beat = BeatDuration(document, measure);
    const int64_t at = position;
    // Floor division: a position before the measure's start (none should be)
    // still names a beat rather than a wrong one.
    int64_t whole = at / beat;
    int64_t rest = at % beat;
    // With a beat of 1024, position -100 gives whole 0 and rest -100 from C++ division, corrected
    // here to whole -1 and rest 924, which is "beat 0".
    if (rest < 0) {
        rest += beat;
        --whole;
    }
    std::string text = "beat " + std::to_string(whole + 1);
    if (rest == 0) return text;
    // Positions are whole units, so a triplet's third of a beat of 1024 is
    // 341 or 342: a fraction of a small denominator within one unit is said
    // as that fraction.
    for (int64_t denominator = 2; denominator <= 16; ++denominator) {
        // The numerator is rest × denominator / beat rounded to the nearest whole number, and off
        // is the miss scaled by the denominator. For a beat of 1024 and position 1365, rest is
        // 341: denominator 2 misses by 342, but 3 gives 1 with off -1, so the text is "beat 2 +
        // 1/3".
        const int64_t numerator = (rest * denominator + beat / 2) / beat;
        const int64_t off = rest * denominator - numerator * beat;
        if (numerator > 0 && numerator < denominator && off < denominator && -off < denominator) {
            return text + " + " + std::to_string(numerator) + "/" + std::to_string(denominator);
        }
    }
    // No small fraction fits, so the exact rest over the beat is given, reduced by their common
    // divisor.
    const int64_t divisor = GreatestCommonDivisor(rest, beat);
    return text + " + " + std::to_string(rest / divisor) + "/" + std::to_string(beat / divisor);
}

std::string BeatAndPosition(const simhost::Document& document, int measure, int32_t position) {
    return BeatText(document, measure, position) + " (position " + std::to_string(position) + ")";
}

}  // namespace sim
