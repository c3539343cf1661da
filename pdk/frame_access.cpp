#include "frame_access.h"

#include <cstring>

bool CanAddNoteRecordToRests = true;

namespace {

constexpr int32_t kHighestNoteID = 32767;

bool NoteIDInUse(const EXENTRY* entry, int noteCount, int32_t id) {
    for (int i = 0; i < noteCount; ++i) {
        if (entry->notes[i].noteID == id) return true;
    }
    return false;
}

// A note ID that no note of the entry carries: one above the highest so far,
// or, once that would leave the 16-bit range, the smallest free positive ID
// (an entry has at most twelve notes, so one of 1..13 is always free).
int16_t NextNoteID(const EXENTRY* entry, int noteCount, int32_t& highest) {
    if (highest < kHighestNoteID) return static_cast<int16_t>(++highest);
    int32_t candidate = 1;
    while (NoteIDInUse(entry, noteCount, candidate)) ++candidate;
    return static_cast<int16_t>(candidate);
}

// Whether a note other than note `self` carries the same ID.
bool SharesNoteID(const EXENTRY* entry, int noteCount, int self) {
    for (int i = 0; i < noteCount; ++i) {
        if (i != self && entry->notes[i].noteID == entry->notes[self].noteID) return true;
    }
    return false;
}

// Gives every note of the entry an ID of its own. Of notes that share an ID,
// all but the last in record order are renumbered.
void NumberNotes(EXENTRY* entry, int noteCount) {
    int32_t highest = 0;
    for (int i = 0; i < noteCount; ++i) {
        if (entry->notes[i].noteID > highest) highest = entry->notes[i].noteID;
    }
    for (int i = 0; i < noteCount; ++i) {
        if (entry->notes[i].noteID == 0 || SharesNoteID(entry, noteCount, i)) {
            entry->notes[i].noteID = NextNoteID(entry, noteCount, highest);
        }
    }
}

void CopyNoteIDsIntoFlags(EXENTRY* entry, int noteCount) {
    for (int i = 0; i < noteCount; ++i) {
        uint32_t idBits = static_cast<uint32_t>(static_cast<uint16_t>(entry->notes[i].noteID))
                          << NOTEFLAG_ID_COPY_SHIFT;
        entry->notes[i].flags = (entry->notes[i].flags & ~NOTEFLAG_ID_COPY_MASK) | (idBits & NOTEFLAG_ID_COPY_MASK);
    }
}

void CleanEntry(EXENTRY* entry) {
    const int noteCount = pdk::NoteCountInRange(entry);
    entry->noteCount = static_cast<int16_t>(noteCount);
    NumberNotes(entry, noteCount);
    CopyNoteIDsIntoFlags(entry, noteCount);
    if (noteCount < NX_MAX_NOTES) {
        memset(&entry->notes[noteCount], 0, sizeof(NX_NOTE_RECORD) * static_cast<size_t>(NX_MAX_NOTES - noteCount));
    }
    if (noteCount == 0 && CanAddNoteRecordToRests) {
        entry->flags |= ENTRYFLAG_PLACEHOLDER_NOTE;
        entry->noteCount = 1;
        entry->notes[0].flags = NOTEFLAG_NEW;
    }
}

}  // namespace

void CleanTGF(EXTGF2005a* frame) {
    const int entryCount = pdk::FrameEntryCount(frame);
    for (int i = 0; i < entryCount; ++i) CleanEntry(frame->entries + i);
}

int32_t NX_SaveTGF(EXTGF2005a* frame, uint32_t version) {
    NX_RESOLVE_ONCE(NX_SaveTGF);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, version);
}

int32_t NX_InsertEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version) {
    NX_RESOLVE_ONCE(NX_InsertEXENTRY);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, index, count, version);
}

int32_t NX_DeleteEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version) {
    NX_RESOLVE_ONCE(NX_DeleteEXENTRY);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, index, count, version);
}

int32_t NX_ReduceEntries(EXTGF2005a* frame, uint32_t a2, uint32_t version) {
    NX_RESOLVE_ONCE(NX_ReduceEntries);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, a2, version);
}
