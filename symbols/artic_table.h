// The symbols room: the facts about music fonts that the plug-ins, the
// documents and the tools share. This header holds the known pairs of
// articulations that music fonts draw as one composite character: where one
// entry carries both symbols of a pair in the row's font, the merge run turns
// them into the composite and the split run turns the composite back; the
// generator, the MusicXML import and the user guide's pair table read it too.
// The symbols' names are in symbols/symbol_names.h.
//
// The table keeps the names the merge plug-in has always given it
// (ArticTable, ArticTableRow), outside the room's namespace.
#ifndef SYMBOLS_ARTIC_TABLE_H
#define SYMBOLS_ARTIC_TABLE_H

#include <cstdint>

struct ArticTableRow {
    // The music font in which all three characters are looked for.
    const char* fontName;
    // The articulation that stays and is rewritten to the composite.
    int16_t firstChar;
    // The articulation that is deleted.
    int16_t secondChar;
    // The composite symbol.
    int16_t compositeChar;
};

constexpr int32_t kArticTableRowCount = 40;

// Rows in the order the merge run tries them.
extern const ArticTableRow ArticTable[kArticTableRowCount];

#endif
