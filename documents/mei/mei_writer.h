// The document as MEI, for engraving (Verovio draws it as SVG): the measures
// of an excerpt, on the staves asked for in the order given.
//
// What is written:
// - A staff definition per staff: its label (where given), the clef in
//   effect at the staff's first entry of the excerpt (from its clef
//   definition's offset: 0 treble, -6 alto, -8 tenor, -12 bass, -7 treble
//   8vb; any other offset draws the treble clef, pitches stay right), and the
//   key and time signature of the first measure's record. A change of either
//   inside a longer excerpt is not drawn.
// - Per measure and staff, one MEI layer per host layer that holds entries
//   (host layer 0 is layer 1); a layer the document hides is left out, as
//   the host shows it, unless it holds a marked entry. A staff without
//   entries drawn in a measure gets a measure rest.
// - Entries: a rest (no notes), a note, or a chord of its notes. A note's
//   steps from middle C are its displacement plus its clef's offset (the
//   entry's clef number; a clef without definition adds 0); its alteration
//   is written where it differs from the key signature's. Durations are the
//   written values (1024 to the quarter) with up to three dots; a value
//   that is none of those is drawn as the longest plain value within it.
// - Tuplets: each entry's tuplet definitions (its details, else the cell's
//   tuplet records, outermost first) open an MEI tuplet of their counts that
//   holds the entries whose written time fills actual count times actual
//   unit; an inner tuplet fills normal count times normal unit of the outer.
// - Articulations, at incidences 0, 1, ..., as the SMuFL glyph their font
//   and character mean (GlyphOf); any other (a font or character without a
//   known meaning, a composite of unnamed symbols, no definition, no
//   character), and every articulation of a rest (MEI's rests carry none),
//   as its code in a box above the entry, never left out.
// - Marked entries are drawn in the mark colour, articulations included.
//
// Every element that a reader of the picture may look for has an xml:id
// made from the excerpt's prefix: "<prefix>e<entry number>" for an entry,
// "<prefix>a<entry number>-<incidence>" for an articulation, "<prefix>box<entry
// number>-<incidence>" for a boxed code. Verovio keeps them as the SVG ids.
#ifndef DOCUMENTS_MEI_MEI_WRITER_H
#define DOCUMENTS_MEI_MEI_WRITER_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simhost/document.h"

namespace mei {

// The colour of marked entries.
constexpr const char* kMarkColour = "#c00000";

struct Excerpt {
    int16_t firstMeasure = 1;
    int16_t lastMeasure = 1;
    // Staff numbers in the order drawn, top first; empty: every staff of the
    // document in slot order.
    std::vector<int16_t> staves;
    // Labels drawn before the staves, by staff number.
    std::map<int16_t, std::string> labels;
    // Entries drawn in the mark colour, by entry number.
    std::set<int32_t> marked;
    // The start of every xml:id, so that several excerpts share one page.
    std::string idPrefix;
};

// The excerpt as one MEI document (MEI 5.0).
std::string WriteMei(const simhost::Document& document, const Excerpt& excerpt);

// The SMuFL glyph name that a symbol of the font is drawn with: the symbols
// of symbols/symbol_names.h, and the composites of the pair table
// by their two parts, each only in a font of the pair table (letter case
// aside). Null when the symbol has no known glyph.
const char* GlyphOf(const std::string& font, int character);

// The text with XML's special characters as entities, fit for an attribute
// or an element of MEI, SVG or HTML: tabs and line breaks kept, other control
// characters (which XML 1.0 does not allow) as spaces.
std::string EscapedXml(const std::string& text);

// MEI's pitch of a number of diatonic steps from middle C (C4 = 0).
struct Pitch {
    char name;  // 'c' to 'b'
    int octave;
};
Pitch PitchOfSteps(int steps);

// MEI's @dur and @dots of a written duration (1024 to the quarter).
struct Duration {
    const char* dur;
    int dots;
};
Duration DurationOf(int32_t units);

}  // namespace mei

#endif
