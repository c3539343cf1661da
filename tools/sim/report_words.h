// How notavo-sim's report says things in a musician's words: symbols by the
// name a musician gives them (with their font and character code beside),
// places as measure and beat (with the host's position beside), layers
// counted from 1 as the host's user sees them.
#ifndef TOOLS_SIM_REPORT_WORDS_H
#define TOOLS_SIM_REPORT_WORDS_H

#include <cstdint>
#include <string>

#include "simhost/document.h"

namespace sim {

// The symbol's name where the project knows it: the symbols of
// symbols/symbol_names.h, and the composites of the pair table
// ("staccato with accent"), each only in a font of the pair table (letter
// case aside: the characters are the font's, whatever the spelling of its
// name). Empty when the name is not known.
std::string SymbolName(const std::string& font, int character);

// "staccato (Solvane 46)", or "Bopline 125" when the name is not known.
std::string SymbolWords(const std::string& font, int character);

// The two symbols a composite stands for, where the pair table makes the
// character one in that font (its name exactly as the table's). False for
// any other symbol.
bool CompositeParts(const std::string& font, int character, int& first, int& second);

// "beat 2", "beat 2 + 1/2": where a position of the measure falls, by the
// beat of the measure's time signature (its measure record's; a quarter, 1024
// units, where the score gives none). Beats count from 1. The part of a beat
// is a fraction of at most 16ths where the position is within one unit of
// one (a triplet's 341 of 1024 is 1/3), else exact.
std::string BeatText(const simhost::Document& document, int measure, int32_t position);

// "beat 2 (position 1024)": the beat with the host's position beside it.
std::string BeatAndPosition(const simhost::Document& document, int measure, int32_t position);

// The host's layer 0 is the user's layer 1.
inline int LayerAsShown(int hostLayer) { return hostLayer + 1; }

}  // namespace sim

#endif
