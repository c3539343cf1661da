// The articulation symbols whose meaning the project knows: the character
// codes that every music font of the pair table uses for them, the name a
// musician gives them, the MusicXML element that stands for them and the
// SMuFL glyph that draws them (above the note).
//
// One list for every user of symbol names: the user guide's pair table
// (notavo-sim --list-pairs) and notavo-sim's report name the characters with
// it, and the MusicXML import finds the character of each mark in it. The composites of these
// symbols differ from font to font, so they are named by their two parts
// (SymbolName of a table row's first and second character), not listed here.
#ifndef SYMBOLS_SYMBOL_NAMES_H
#define SYMBOLS_SYMBOL_NAMES_H

#include <cstdint>

namespace symbols {

struct ArticulationSymbol {
    int16_t character;
    // As a musician says it.
    const char* name;
    // The element of MusicXML's <articulations>.
    const char* musicXmlName;
    // The SMuFL glyph name, as MEI's <artic glyph.name> gives it.
    const char* smuflGlyph;
};

constexpr ArticulationSymbol kStaccato{46, "staccato", "staccato", "articStaccatoAbove"};
constexpr ArticulationSymbol kTenuto{45, "tenuto", "tenuto", "articTenutoAbove"};
constexpr ArticulationSymbol kAccent{62, "accent", "accent", "articAccentAbove"};
constexpr ArticulationSymbol kStrongAccent{94, "strong accent", "strong-accent", "articMarcatoAbove"};

constexpr const ArticulationSymbol* kArticulationSymbols[] = {&kStaccato, &kTenuto, &kAccent, &kStrongAccent};

// The symbol of a character code, null for a character without a known name.
constexpr const ArticulationSymbol* SymbolOfCharacter(int character) {
    for (const ArticulationSymbol* symbol : kArticulationSymbols) {
        if (symbol->character == character) return symbol;
    }
    return nullptr;
}

// The SMuFL glyphs that draw two of these symbols as one, keyed by the two
// (in either order): the composites of the pair table's pairs where the
// fonts have one.
struct CompositeGlyph {
    const ArticulationSymbol* first;
    const ArticulationSymbol* second;
    const char* smuflGlyph;
};

constexpr CompositeGlyph kCompositeGlyphs[] = {
    {&kStaccato, &kTenuto, "articTenutoStaccatoAbove"},
    {&kStaccato, &kAccent, "articAccentStaccatoAbove"},
    {&kStaccato, &kStrongAccent, "articMarcatoStaccatoAbove"},
    {&kTenuto, &kAccent, "articTenutoAccentAbove"},
};

// The glyph of the composite of two characters, null where none is known.
constexpr const char* CompositeGlyphOf(int first, int second) {
    for (const CompositeGlyph& glyph : kCompositeGlyphs) {
        if ((glyph.first->character == first && glyph.second->character == second) ||
            (glyph.first->character == second && glyph.second->character == first)) {
            return glyph.smuflGlyph;
        }
    }
    return nullptr;
}

}  // namespace symbols

#endif
