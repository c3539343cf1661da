/*
 * Scans the pair table from the first row on, comparing font names without regard to letter case.
 * It tells whether a font is listed and finds the first row whose composite matches a character.
 */
#include "symbols/font_lookup.h"

#include <cctype>

namespace symbols {

namespace {

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    // Both strings must end together; a prefix such as "Solvane" against "Solvane Wide" fails
    // here.
    return i == a.size() && b[i] == '\0';
}

}  // namespace

bool IsPairTableFont(const std::string& font) {
    for (const ArticTableRow& row : ArticTable) {
        if (SameIgnoringCase(font, row.fontName)) return true;
    }
    return false;
}

const ArticTableRow* CompositeRowIgnoringCase(const std::string& font, int character) {
    for (const ArticTableRow& row : ArticTable) {
        if (row.compositeChar == character && SameIgnoringCase(font, row.fontName)) return &row;
    }
    return nullptr;
}

}  // namespace symbols
