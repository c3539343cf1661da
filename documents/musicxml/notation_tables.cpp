/*
 * Builds the fixed tables that the import maps MusicXML names onto, and the lookups over them.
 * StandardDefinitions builds the articulation definitions once, numbering them from 1;
 * DefinitionForName and DefaultVerticalOf later search that list by name or by number. Clefs live
 * in a catalogue that starts with six standard ones and grows as new ones are met, and ClefOffset
 * turns a clef into a staff shift in diatonic steps. Bar styles and note types are plain name
 * lookups that answer nullptr or 0 for names they do not know.
 */
#include "notation_tables.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "symbols/artic_table.h"
#include "symbols/symbol_names.h"
#include "musicxml_import.h"

namespace musicxml {

namespace {

// ---- marks ------------------------------------------------------------------

struct SingleArticulation {
    const char* musicXmlName;
    uint8_t character;
    // Vertical placement given to this mark's definition; the accents sit further out than
    // staccato and tenuto.
    int16_t defaultVertical;
};

// The four marks of MusicXML that the merge table's "Solvane" rows combine,
// with their characters from the shared list of named symbols.
constexpr SingleArticulation kSingleArticulations[] = {
    {symbols::kStaccato.musicXmlName, symbols::kStaccato.character, 12},
    {symbols::kTenuto.musicXmlName, symbols::kTenuto.character, 12},
    {symbols::kAccent.musicXmlName, symbols::kAccent.character, 18},
    {symbols::kStrongAccent.musicXmlName, symbols::kStrongAccent.character, 24},
};
// A stacked pair reaches further from the staff than either of its marks.
constexpr int16_t kCompositeRaise = 6;
// MusicXML's own combined mark and the two marks it stands for.
constexpr char kDetachedLegato[] = "detached-legato";
// Used to find, in the merge table, the row that stacks staccato and tenuto, in either order.
constexpr uint8_t kStaccatoCharacter = symbols::kStaccato.character;
constexpr uint8_t kTenutoCharacter = symbols::kTenuto.character;

// nullptr for any character outside the four single marks, which makes StandardDefinitions skip
// that merge row.
const SingleArticulation* SingleByCharacter(int16_t character) {
    for (const SingleArticulation& single : kSingleArticulations) {
        if (single.character == character) return &single;
    }
    return nullptr;
}

// ---- clefs ------------------------------------------------------------------

const ClefKind kStandardClefs[] = {
    {"G", 2, 0}, {"C", 3, 0}, {"C", 4, 0}, {"F", 4, 0}, {"percussion", 0, 0}, {"G", 2, -1},
};

// ---- bar styles and note types ----------------------------------------------

constexpr BarStyle kBarStyles[] = {
    {"none", 0}, {"regular", 1}, {"light-light", 2}, {"light-heavy", 3}, {"heavy", 4}, {"dashed", 5}, {"tick", 6},
};

struct NoteType {
    const char* name;
    int64_t units;
};
// clang-format off
constexpr NoteType kNoteTypes[] = {
    {"maxima", 32768}, {"long", 16384}, {"breve", 8192}, {"whole", 4096}, {"half", 2048}, {"quarter", 1024},
    {"eighth", 512},   {"16th", 256},   {"32nd", 128},   {"64th", 64},    {"128th", 32}, {"256th", 16},
    {"512th", 8},      {"1024th", 4},
};
// clang-format on

}  // namespace

// The four single marks take numbers 1 to 4. Each merge row in the articulation font whose two
// characters are both single marks then takes the next number. Its vertical is the larger of the
// two verticals plus kCompositeRaise: staccato (12) with accent (18) gives 24.
std::vector<Definition> StandardDefinitions() {
    std::vector<Definition> definitions;
    for (const SingleArticulation& single : kSingleArticulations) {
        definitions.push_back(
            {static_cast<uint16_t>(definitions.size() + 1), single.character, single.defaultVertical});
    }
    for (const ArticTableRow& row : ArticTable) {
        if (std::strcmp(row.fontName, kArticulationFont) != 0) continue;
        const SingleArticulation* first = SingleByCharacter(row.firstChar);
        const SingleArticulation* second = SingleByCharacter(row.secondChar);
        if (first == nullptr || second == nullptr) continue;
        int16_t vertical =
            static_cast<int16_t>(std::max(first->defaultVertical, second->defaultVertical) + kCompositeRaise);
        definitions.push_back(
            {static_cast<uint16_t>(definitions.size() + 1), static_cast<uint8_t>(row.compositeChar), vertical});
    }
    return definitions;
}

// The name becomes a character first, and the first definition holding that character gives the
// number; the answer is 0 when the name is unknown or no definition holds the character.
uint16_t DefinitionForName(const std::vector<Definition>& definitions, const std::string& name) {
    uint8_t wanted = 0;
    for (const SingleArticulation& single : kSingleArticulations) {
        if (name == single.musicXmlName) wanted = single.character;
    }
    if (name == kDetachedLegato) {
        // When several staccato-tenuto rows exist in the font, the last one decides.
        for (const ArticTableRow& row : ArticTable) {
            bool pair = (row.firstChar == kStaccatoCharacter && row.secondChar == kTenutoCharacter) ||
                        (row.firstChar == kTenutoCharacter && row.secondChar == kStaccatoCharacter);
            if (pair && std::strcmp(row.fontName, kArticulationFont) == 0) {
                wanted = static_cast<uint8_t>(row.compositeChar);
            }
        }
    }
    for (const Definition& definition : definitions) {
        if (wanted != 0 && definition.character == wanted) return definition.number;
    }
    return 0;
}

// 0 when no definition has the number, as with the 0 that DefinitionForName answers for an unknown
// name.
int16_t DefaultVerticalOf(const std::vector<Definition>& definitions, uint16_t number) {
    for (const Definition& definition : definitions) {
        if (definition.number == number) return definition.defaultVertical;
    }
    return 0;
}

bool IsPitchedClef(const std::string& sign) { return sign == "G" || sign == "F" || sign == "C"; }
bool IsClefSign(const std::string& sign) {
    return IsPitchedClef(sign) || sign == "percussion" || sign == "TAB" || sign == "jianpu" || sign == "none";
}
int DefaultClefLine(const std::string& sign) { return sign == "G" ? 2 : sign == "F" ? 4 : 3; }

// Diatonic steps from C4: E4 is 2 and F3 is -4. step must be one of the upper-case letters C to B.
int StepsFromMiddleC(char step, int octave) {
    static const char kSteps[] = "CDEFGAB";
    return (octave - 4) * 7 + static_cast<int>(std::strchr(kSteps, step) - kSteps);
}

// A pitched clef puts its pitch on its line; the offset is how far that
// shifts the staff against the treble clef, whose bottom line is E4.
int16_t ClefOffset(const ClefKind& clef) {
    int offset = 0;
    if (IsPitchedClef(clef.sign)) {
        int pitchOnLine = clef.sign == "G"   ? StepsFromMiddleC('G', 4)
                          : clef.sign == "F" ? StepsFromMiddleC('F', 3)
                                             : StepsFromMiddleC('C', 4);
        offset = pitchOnLine - (StepsFromMiddleC('E', 4) + 2 * (clef.line - 1));
    }
    // Each octave of change adds 7 steps, so the treble clef with octave change -1 gives -7.
    return static_cast<int16_t>(offset + 7 * clef.octaveChange);
}

ClefCatalogue::ClefCatalogue() : clefs_(std::begin(kStandardClefs), std::end(kStandardClefs)) {}

// A clef's number is its index: the six standard clefs are 0 to 5. A clef not met before is
// appended and keeps its new index for every later call, so numbers never shift.
int16_t ClefCatalogue::NumberOf(const ClefKind& clef) {
    for (size_t i = 0; i < clefs_.size(); ++i) {
        const ClefKind& known = clefs_[i];
        if (known.sign == clef.sign && known.line == clef.line && known.octaveChange == clef.octaveChange) {
            return static_cast<int16_t>(i);
        }
    }
    clefs_.push_back(clef);
    return static_cast<int16_t>(clefs_.size() - 1);
}

const BarStyle* BarStyleNamed(const std::string& name) {
    // nullptr for a name not in the table.
    const BarStyle* style = nullptr;
    for (const BarStyle& known : kBarStyles) {
        if (name == known.musicXmlName) style = &known;
    }
    return style;
}

int64_t NoteTypeUnits(const std::string& name) {
    int64_t units = 0;
    for (const NoteType& type : kNoteTypes) {
        // Each type is half the one before it, with the quarter at 1024; an unknown name gives 0.
        if (name == type.name) units = type.units;
    }
    return units;
}

}  // namespace musicxml
