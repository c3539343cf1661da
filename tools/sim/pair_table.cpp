/*
 * Renders ArticTable as the Markdown pair table, naming each character through
 * symbols::SymbolOfCharacter where it can.
 */
#include "tools/sim/pair_table.h"

#include "symbols/artic_table.h"
#include "symbols/symbol_names.h"

namespace sim {

namespace {

// "staccato (46)", or the bare code for a character without a known name.
std::string CharacterCell(int character, const std::string& name) {
    return name.empty() ? std::to_string(character) : name + " (" + std::to_string(character) + ")";
}

// An unknown character gives an empty name, which CharacterCell shows as the bare number.
std::string NameOf(int character) {
    const symbols::ArticulationSymbol* symbol = symbols::SymbolOfCharacter(character);
    return symbol != nullptr ? symbol->name : "";
}

}  // namespace

std::string PairTableMarkdown() {
    std::string table =
        "| Font | First symbol (kept, becomes the composite) | Second symbol (deleted) | Composite symbol |\n"
        "| --- | --- | --- | --- |\n";
    for (const ArticTableRow& row : ArticTable) {
        const std::string first = NameOf(row.firstChar), second = NameOf(row.secondChar);
        // A composite gets a name only when both of its parts have one: "staccato" and "accent"
        // give "staccato with accent". Otherwise its cell shows just its number.
        const std::string composite = first.empty() || second.empty() ? "" : first + " with " + second;
        table += std::string("| ") + row.fontName + " | " + CharacterCell(row.firstChar, first) + " | " +
                 CharacterCell(row.secondChar, second) + " | " + CharacterCell(row.compositeChar, composite) + " |\n";
    }
    return table;
}

}  // namespace sim
