// The note entries of the document, handed out as frames.
//
// How the substitute host keeps and hands out note entries:
// - EntryStore keeps the document's entry records and tuplet records per
//   (measure, staff number, layer). Layers count from 0; a tuplet record's
//   entry index refers to the entries of the same cell.
// - NX_LoadTGF(first, slot, measure, layer, mode) converts the slot with the
//   document's slot order. It answers null for a slot without a staff, a
//   measure outside 1..measureCount or a layer outside the document's layer
//   count (hidden layers load like shown ones; the mode is ignored).
//   Otherwise it allocates a frame holding its own copy of the cell's entry
//   and tuplet records. Header: first load argument = first; staffSlot = the
//   staff NUMBER (entry objects take it as their staff); inst = the slot that
//   was asked for (a reload passes inst back as the slot); meas; layer;
//   frame = a serial number of the load.
// - Tuplet definitions saved as entry details (records of NX_TAG_TUPLET_DEF,
//   key: entry number and tuplet number as inci, see records.h) belong to
//   their entry: a frame loaded afterwards shows each in its tuplet array,
//   with the entry's index and the inci as tuplet number, in place of the
//   definition of a stored tuplet record with the same entry and number. An
//   entry's definitions are read from inci 0 to the first missing one.
// - NX_SaveTGF writes the frame's entry and tuplet records back into the cell
//   the frame was loaded from, and gives every stored entry that carries entry
//   number 0 a number unique in the document (one above the highest), so that
//   a reload of the cell shows the new numbers. The frame in hand keeps its
//   zeros. Answers 1.
// - NX_InsertEXENTRY(frame, index, count) inserts count zeroed entry records
//   (entry number 0) before record index, 0 <= index <= entry count, and moves
//   the tuplet records of later entries along; NX_DeleteEXENTRY(frame, index,
//   count) removes the records index..index+count-1 (cut at the end of the
//   array) with their tuplet records. Both re-point the header's arrays and
//   counts, answer 1, and answer 0 without a change for an index out of range,
//   a negative count or a result of more than 32767 records.
// - NX_GetTGFDuration answers the length of the frame's measure in the
//   document (MeasureLength, document.h: the time signature of its measure
//   record, or 4096, a 4/4 measure, where it has none), whatever entries the
//   frame holds.
// - NX_GetShowLayer (document.cpp) answers 0 for a layer that the document
//   hides or does not have, 1 for a shown one.
// - NX_FreeTGF releases the frame's arrays. The header is kept, not reused,
//   and (under AddressSanitizer) poisoned, so that a read of a freed frame is
//   caught and later calls on its address are recognised. The 1024 most
//   recently freed headers are kept; an older one is released (and may be
//   reused), so that the memory of a run does not grow with the frames it
//   loads. Under AddressSanitizer a released header is still caught as
//   freed memory.
// - Every frame is tracked: LiveFrameCount() counts frames handed out and not
//   yet freed; a free of a frame that was never handed out or already freed,
//   and any frame callback on such a frame, is recorded in FrameViolations().
//   A null frame is answered with 0 and is not a violation.
// - A frame's entry array is followed by two guard records of a fixed
//   pattern. Every frame callback (save and free among them) first looks at
//   the guard: a write past the last entry is recorded in FrameViolations(),
//   naming the callback, the frame's cell and the entry index written, and
//   the guard is written afresh. A frame without entries hands out no array.
#ifndef SIMHOST_FRAMES_H
#define SIMHOST_FRAMES_H

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "pdk/notavo_records.h"
#include "simhost.h"

namespace simhost {

struct SIMHOST_API EntryStore {
    // Measure, staff number, layer.
    using CellKey = std::tuple<int16_t, int16_t, int16_t>;
    struct Cell {
        std::vector<EXENTRY> entries;
        std::vector<EXTUPLET> tuplets;
    };

    // The records of one cell, created empty on first use.
    std::vector<EXENTRY>& Entries(int16_t measure, int16_t staff, int16_t layer);
    std::vector<EXTUPLET>& Tuplets(int16_t measure, int16_t staff, int16_t layer);

    // The entry with that number anywhere in the document, null when none (or
    // for number 0). The address is valid until the store changes.
    EXENTRY* FindEntry(int32_t entryNumber);
    // The cell holding that entry; false when there is none.
    bool FindEntryCell(int32_t entryNumber, CellKey& cell) const;

    // Highest entry number in the document, 0 when there are no entries.
    int32_t HighestEntryNumber() const;
    // Gives every entry numbered 0 a new number unique in the document.
    void NumberNewEntries();

    std::map<CellKey, Cell> cells;
};

// Frames handed out and not yet freed.
SIMHOST_API size_t LiveFrameCount();
// Misuses of frames seen so far: frees of unknown or freed frames, and frame
// callbacks on them.
SIMHOST_API const std::vector<std::string>& FrameViolations();
SIMHOST_API void ClearFrameViolations();

}  // namespace simhost

#endif
