// NCNote and NCNoteEntry: notes and note entries over the entry records of a
// loaded frame.
#include <cstddef>
#include <cstring>

#include "framework/noteentries.h"

namespace {

// Sentinels for the displacement scans: a maximum still equal to kNoHighest after the loop means
// no note was seen, and the answer is then 0.
constexpr int32_t kNoHighest = -10000;
constexpr int32_t kNoLowest = 10000;
// CalcFlippable compares the previous entry's duration against this value.
constexpr int16_t kWholeNoteDuration = 1024;
// _GetTupletDef copies exactly this many bytes, so its out buffer must hold the whole definition
// (30 bytes per the header).
constexpr size_t kTupletDefinitionSize = sizeof(EXTUPLET::definition);

// The entry flag word, addressed through the record's bytes: the record is
// packed, and the flag helpers read and write the word byte-wise.
uint32_t* EntryFlagWord(EXENTRY* record) {
    // Address the flags field by byte offset rather than as a member, so the helpers work on the
    // packed record.
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(record) + offsetof(EXENTRY, flags));
}

}  // namespace

// ---- NCNote -----------------------------------------------------------------

const char* NCNote::ClassName() const { return "NCNote"; }

void NCNote::DebugDump() {
    __NCBase::DebugDump();
    DebugOutDigit("Note ID: ", GetNoteID());
    DebugOutDigit("Alteration: ", GetDisplacement());
    DebugOutDigit("Raise/Lower: ", GetRaiseLower());
}

int32_t NCNote::_GetEntryNumber() const { return entry->GetEntryNumber(); }

// Changes the entry record inside its frame in place; the change reaches the document only when
// the owning cell or layer saves the frame.
void NCNote::SetEntryFlag(uint32_t mask, bool state) { Set32BitFlag(EntryFlagWord(entry->GetEntryRecord()), mask, state); }

void NCNote::_SetArticulationEntryFlag(bool state) { SetEntryFlag(ENTRYFLAG_ARTICULATION, state); }

void NCNote::_SetNoteDetailEntryFlag(bool state) { SetEntryFlag(ENTRYFLAG_NOTE_DETAIL, state); }

void NCNote::_SetSpecialAltsEntryFlag(bool state) { SetEntryFlag(ENTRYFLAG_SPECIAL_ALTS, state); }

// ---- NCNoteEntry ------------------------------------------------------------

NCNoteEntry::NCNoteEntry(EXTGF2005a* frame, int32_t recordIndex, NCNoteEntry* previous)
    : entryRecord(frame->entries + recordIndex),
      frame(frame),
      measure(frame->meas),
      staff(frame->staffSlot),
      previous(previous) {
    // Builds the notes first, then links the chain; recordIndex is taken as is, so the caller must
    // pass an index inside the frame.
    _UpdateNoteCollection();
    if (previous != nullptr) previous->next = this;
}

NCNoteEntry::~NCNoteEntry() {
    // Only the cache is deleted here; the notes go afterwards with the collection base.
    delete articulationCache;
    articulationCache = nullptr;
}

const char* NCNoteEntry::ClassName() const { return "NCNoteEntry"; }

void NCNoteEntry::_SetArticulationCache(__NCBase* cache) {
    // Without this guard, passing the current cache would delete it and leave a dangling pointer.
    if (cache == articulationCache) return;
    delete articulationCache;
    articulationCache = cache;
}

void NCNoteEntry::_UpdateNoteCollection() {
    // Every earlier NCNote of this entry is deleted here; NoteCountInRange keeps the count inside
    // the record's note slots.
    DeleteAll();
    const int noteCount = pdk::NoteCountInRange(entryRecord);
    for (int i = 0; i < noteCount; ++i) Add(new NCNote(i, &entryRecord->notes[i], this));
}

void NCNoteEntry::_PackEXENTRYNotes() {
    NX_NOTE_RECORD kept[NX_MAX_NOTES] = {};
    int keptCount = 0;
    // Surviving records are gathered in order into a local array first, so copying back never
    // overwrites a record not yet read.
    for (int32_t j = 0; j < count && j < NX_MAX_NOTES; ++j) {
        const NCNote* note = GetNoteAt(j);
        if (note == nullptr || note->IsDeleted()) continue;
        memcpy(&kept[keptCount++], &entryRecord->notes[j], sizeof(NX_NOTE_RECORD));
    }
    // Nothing was marked, so the record and the note objects stay as they are.
    if (keptCount == count) return;
    if (keptCount == 0) {
        Set32BitFlag(EntryFlagWord(entryRecord), ENTRYFLAG_IS_NOTE, false);
    } else {
        // Example: with three notes and the middle one deleted, records 0 and 2 move to slots 0
        // and 1; slot 2 keeps its old bytes but lies past the new count of 2.
        memcpy(&entryRecord->notes[0], kept, sizeof(NX_NOTE_RECORD) * static_cast<size_t>(keptCount));
    }
    entryRecord->noteCount = static_cast<int16_t>(keptCount);
    _UpdateNoteCollection();
}

bool NCNoteEntry::DeleteNote(NCNote* note) {
    // ElementExists rejects notes of other entries. After the pack, `note` and every other NCNote
    // of this entry no longer exist.
    if (note == nullptr || !ElementExists(note)) return false;
    note->_SetDeleted();
    _PackEXENTRYNotes();
    return true;
}

int16_t NCNoteEntry::CalcHighestDisplacement() const {
    int32_t highest = kNoHighest;
    for (int32_t i = 0; i < count; ++i) {
        if (GetNoteAt(i)->GetDisplacement() > highest) highest = GetNoteAt(i)->GetDisplacement();
    }
    return highest == kNoHighest ? 0 : static_cast<int16_t>(highest);
}

int16_t NCNoteEntry::CalcDisplacementRange() const {
    int32_t highest = kNoHighest;
    int32_t lowest = kNoLowest;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t displacement = GetNoteAt(i)->GetDisplacement();
        if (displacement > highest) highest = displacement;
        if (displacement < lowest) lowest = displacement;
    }
    // Example: displacements 3, -2, 5 give 5 - (-2) = 7.
    return highest == kNoHighest ? 0 : static_cast<int16_t>(highest - lowest);
}

namespace {

// The note furthest in one direction (+1 up, -1 down) among the first `count`
// notes, starting from a sentinel displacement; of notes at the same
// displacement the one raised (or lowered) most in that direction wins.
NCNote* FindExtremeNote(const NCNoteEntry& entry, int32_t count, int32_t sentinel, int32_t direction) {
    int32_t best = sentinel;
    NCNote* answer = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        NCNote* note = entry.GetNoteAt(i);
        const int32_t displacement = note->GetDisplacement();
        // Multiplying by direction lets one test serve both searches. A note at the same
        // displacement replaces the answer only when its raise/lower is strictly further, so the
        // earliest of full ties stays. Example (highest): (4,0), (4,1), (4,1) picks the second.
        if (direction * displacement > direction * best ||
            (displacement == best &&
             (answer == nullptr || direction * note->GetRaiseLower() > direction * answer->GetRaiseLower()))) {
            answer = note;
            best = displacement;
        }
    }
    return answer;
}

}  // namespace

NCNote* NCNoteEntry::FindHighestNote() const { return FindExtremeNote(*this, count, kNoHighest, +1); }

NCNote* NCNoteEntry::FindLowestNote() const { return FindExtremeNote(*this, count, kNoLowest, -1); }

// A rest is never flippable; otherwise the checks run in order: beam/beat flag, first of chain, a
// following entry in the same measure, equal duration to the previous one. Example: previous 1024,
// this 512, next in another measure gives true.
bool NCNoteEntry::CalcFlippable() const {
    if (!IsNote()) return false;
    if (HasEntryFlag(ENTRYFLAG_BEAM_BEAT)) return true;
    if (previous == nullptr) return true;
    if (next != nullptr && next->measure == measure) return false;
    if (GetDuration() == previous->GetDuration()) return false;
    return previous->GetDuration() >= kWholeNoteDuration;
}

bool NCNoteEntry::CalcStemUp() const {
    if (!CalcFlippable()) {
        // Not flippable: the stem follows the nearest earlier entry carrying the beam/beat flag;
        // with none, the entry's own bit decides.
        for (const NCNoteEntry* earlier = previous; earlier != nullptr; earlier = earlier->previous) {
            if (earlier->HasEntryFlag(ENTRYFLAG_BEAM_BEAT)) return earlier->HasEntryFlag(ENTRYFLAG_STEM_UP);
        }
    }
    return HasEntryFlag(ENTRYFLAG_STEM_UP);
}

bool NCNoteEntry::IsTied() const {
    // A rest answers false even if its note records still carry tie bits.
    if (!IsNote()) return false;
    for (int32_t i = 0; i < count; ++i) {
        if ((GetNoteAt(i)->GetNoteFlags() & NOTEFLAG_TIE) != 0) return true;
    }
    return false;
}

int32_t NCNoteEntry::_CalcTGFIndex() const {
    const int entryCount = pdk::FrameEntryCount(frame);
    for (int i = 0; i < entryCount; ++i) {
        // Matches by address, so a record outside the frame's counted entries (such as after a
        // reload without _SetFrameRecord) gives -1.
        if (frame->entries + i == entryRecord) return i;
    }
    return -1;
}

bool NCNoteEntry::_GetTupletDef(int16_t number, void* out) const {
    if (out == nullptr) return false;
    const int entryCount = pdk::FrameEntryCount(frame);
    const int tupletCount = pdk::FrameTupletCount(frame);
    const int32_t entryNumber = GetEntryNumber();
    for (int t = 0; t < tupletCount; ++t) {
        const EXTUPLET* tuplet = frame->tuplets + t;
        // A tuplet record that names an entry outside the frame is skipped.
        if (tuplet->entryIndex < 0 || tuplet->entryIndex >= entryCount) continue;
        // Tuplets are matched by entry number, not by record address; the first tuplet with that
        // number wins.
        if (frame->entries[tuplet->entryIndex].entryNumber != entryNumber || tuplet->tupletNumber != number) continue;
        memcpy(out, tuplet->definition, kTupletDefinitionSize);
        return true;
    }
    return false;
}

void NCNoteEntry::DebugDump() {
    __NCCollection::DebugDump();
    DebugOutDigit("Entry Number: ", GetEntryNumber());
    DebugOutDigit("Duration position: ", GetDurationPos());
    DebugOutDigit("Duration: ", GetDuration());
    DebugOutBool("Is note: ", IsNote());
    DebugOutBool("Beam/Beat: ", HasEntryFlag(ENTRYFLAG_BEAM_BEAT));
    // CalcStemUp may walk back through earlier entries of the chain.
    DebugOutBool("Stem goes up: ", CalcStemUp());
    DebugOutBool("Articulation Flag: ", HasEntryFlag(ENTRYFLAG_ARTICULATION));
}
