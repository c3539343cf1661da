// The articulation symbols whose meaning the project knows: the character
// codes that every music font of the pair table uses for them, the name a
// musician gives them, and the MusicXML element that stands for them.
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
};

constexpr ArticulationSymbol kStaccato{46, "staccato", "staccato"};
constexpr ArticulationSymbol kTenuto{45, "tenuto", "tenuto"};
constexpr ArticulationSymbol kAccent{62, "accent", "accent"};
constexpr ArticulationSymbol kStrongAccent{94, "strong accent", "strong-accent"};

constexpr const ArticulationSymbol* kArticulationSymbols[] = {&kStaccato, &kTenuto, &kAccent, &kStrongAccent};

// The symbol of a character code, null for a character without a known name.
constexpr const ArticulationSymbol* SymbolOfCharacter(int character) {
    for (const ArticulationSymbol* symbol : kArticulationSymbols) {
        if (symbol->character == character) return symbol;
    }
    return nullptr;
}

}  // namespace symbols

#endif
