/*
 * Builds a Markdown table from ArticTable, one row per entry: the font name, then the first,
 * second and composite character codes, printed as decimal numbers in right-aligned columns.
 */
#include "pair_table.h"

#include <cstdio>

#include "mergearticulations/artic_table.h"

std::string PairTableMarkdown() {
    std::string table =
        "| Font | First character (kept, takes the composite) | Second character (deleted) | Composite character |\n"
        "| --- | ---: | ---: | ---: |\n";
    for (const ArticTableRow& row : ArticTable) {
        char numbers[64];
        snprintf(numbers, sizeof numbers, " | %d | %d | %d |\n", row.firstChar, row.secondChar, row.compositeChar);
        table += "| ";
        table += row.fontName;
        table += numbers;
    }
    return table;
}
