// Frame access: the host's frames of note entries, and the clean-up pass that
// runs over a frame before the host receives it for writing.
//
// Counts inside frames and entry records come from the host and are not
// trusted: the helpers below bring them into the range that the records can
// hold, and every reader of a frame goes through them.
#ifndef PDK_FRAME_ACCESS_H
#define PDK_FRAME_ACCESS_H

#include "entry_flags.h"
#include "host_binding.h"

// Whether CleanTGF gives an entry without notes a placeholder note record.
extern bool CanAddNoteRecordToRests;

// Normalises a frame in place before the host writes it: gives every note a
// unique non-zero ID, copies the ID's low bits into the note flag word, clears
// the unused note slots, and gives rests their placeholder note record. A note
// count outside 0..12 is brought into that range first. A null frame is left
// alone.
void CleanTGF(EXTGF2005a* frame);

namespace pdk {

// Notes an entry record holds: its note count, limited to the twelve slots
// (a negative count means none).
inline int NoteCountInRange(const EXENTRY* entry) {
    if (entry == nullptr || entry->noteCount <= 0) return 0;
    return entry->noteCount > NX_MAX_NOTES ? NX_MAX_NOTES : entry->noteCount;
}

// Entry records of a frame; 0 for a null frame, a negative count or a missing
// array.
inline int FrameEntryCount(const EXTGF2005a* frame) {
    if (frame == nullptr || frame->entries == nullptr || frame->entryCount <= 0) return 0;
    return frame->entryCount;
}

// Tuplet records of a frame, under the same rules.
inline int FrameTupletCount(const EXTGF2005a* frame) {
    if (frame == nullptr || frame->tuplets == nullptr || frame->tupletCount <= 0) return 0;
    return frame->tupletCount;
}

}  // namespace pdk

#endif
