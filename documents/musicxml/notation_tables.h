// Notation tables of the MusicXML import: what the host holds for MusicXML's
// marks, clefs, bar styles and note types.
//
// Marks. The imported document gets a fixed set of articulation definitions
// in the music font kArticulationFont (font number 1, size 24), numbered 1
// up: staccato, tenuto, accent and strong accent (their characters from
// symbols/symbol_names.h, default vertical positions 12, 12, 18
// and 24), then, in the merge table's order, the composite of every row of
// that font whose two symbols are among these four, placed 6 above the
// higher of its two marks. <detached-legato> is the composite of staccato
// and tenuto; any other mark has no definition.
//
// Clefs. A clef is its sign, line and octave change. Clef numbers 0 to 5 are
// the host's treble, alto, tenor, bass, percussion and treble 8vb; a
// ClefCatalogue gives any other clef met the next number. A clef's offset is
// how many steps it shifts the staff against the treble clef: a note's steps
// from middle C (C4 = 0) are its displacement plus that offset.
//
// Bar styles. The host's barline styles 0 to 6 and the MusicXML bar styles
// that are plainly the same: none, regular, light-light, light-heavy, heavy,
// dashed, tick. Other bar styles (dotted, heavy-light, heavy-heavy, short)
// have no host style.
//
// Note types. The written values of MusicXML's note types, maxima to
// 1024th, in host units (1024 to the quarter).
#ifndef DOCUMENTS_MUSICXML_NOTATION_TABLES_H
#define DOCUMENTS_MUSICXML_NOTATION_TABLES_H

#include <cstdint>
#include <string>
#include <vector>

namespace musicxml {

// ---- marks ------------------------------------------------------------------

constexpr uint8_t kArticulationFontNumber = 1;
constexpr uint8_t kArticulationSize = 24;

// One articulation definition of an imported document.
struct Definition {
    uint16_t number;
    uint8_t character;
    int16_t defaultVertical;
};

// The singles first (1 up), then the composites of the table's pairs of
// singles in the articulation font, in table order.
std::vector<Definition> StandardDefinitions();
// The definition number for a MusicXML mark's name, 0 when none.
uint16_t DefinitionForName(const std::vector<Definition>& definitions, const std::string& name);
// The default vertical position of a definition, 0 for an unknown number.
int16_t DefaultVerticalOf(const std::vector<Definition>& definitions, uint16_t number);

// ---- clefs ------------------------------------------------------------------

struct ClefKind {
    std::string sign;
    int line;
    int octaveChange;
};

bool IsPitchedClef(const std::string& sign);
// A sign MusicXML knows: G, F, C, percussion, TAB, jianpu or none.
bool IsClefSign(const std::string& sign);
// The line a pitched clef sits on when <line> is not given.
int DefaultClefLine(const std::string& sign);
// Steps from middle C (C4 = 0) of a pitch; `step` is one of A to G.
int StepsFromMiddleC(char step, int octave);
// The steps a clef shifts the staff against the treble clef.
int16_t ClefOffset(const ClefKind& clef);

// The clefs of a document by number: the host's six, then those met.
class ClefCatalogue {
public:
    ClefCatalogue();
    // The clef's number, a new one for a clef not met before.
    int16_t NumberOf(const ClefKind& clef);
    const std::vector<ClefKind>& Clefs() const { return clefs_; }

private:
    std::vector<ClefKind> clefs_;
};

// ---- bar styles -------------------------------------------------------------

struct BarStyle {
    const char* musicXmlName;
    uint16_t hostStyle;
};

// The host style of a MusicXML bar style; null when the host has none.
const BarStyle* BarStyleNamed(const std::string& name);

// ---- note types -------------------------------------------------------------

// The written value of a note type's name; 0 for an unknown name.
int64_t NoteTypeUnits(const std::string& name);

}  // namespace musicxml

#endif
