// Finding a font and a composite of the pair table by the name a document
// gives, in any letter case: what a report names and what a picture draws
// follow the fonts' own names, whatever case a score spells them in. (The
// plug-ins compare font names byte for byte, as the host does.)
#ifndef SYMBOLS_FONT_LOOKUP_H
#define SYMBOLS_FONT_LOOKUP_H

#include <string>

#include "symbols/artic_table.h"

namespace symbols {

// Whether the font is one of the pair table's, letter case ignored.
bool IsPairTableFont(const std::string& font);
// The first row whose composite is the character in the font (letter case
// ignored), null when there is none.
const ArticTableRow* CompositeRowIgnoringCase(const std::string& font, int character);

}  // namespace symbols

#endif
