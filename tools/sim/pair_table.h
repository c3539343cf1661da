// The plug-in's table of known pairs as the user guide shows it.
#ifndef TOOLS_SIM_PAIR_TABLE_H
#define TOOLS_SIM_PAIR_TABLE_H

#include <string>

namespace sim {

// Every row of ArticTable, in the order the merge run tries them, as a
// Markdown table: font, first character, second character, composite
// character, each character with its symbol's name where the project knows it
// (symbols/symbol_names.h), a composite named by its two parts. The user
// guide's pair table is this text, generated, never edited.
std::string PairTableMarkdown();

}  // namespace sim

#endif
