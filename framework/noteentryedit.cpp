// Editing operations of NCNoteEntry: adding and copying notes, ties and
// accidentals, turning an entry into a rest, and the entry's articulations;
// and the actual displacement of a note.
#include <cstddef>
#include <cstring>
#include <memory>

#include "framework/articulations.h"
#include "framework/noteentries.h"
#include "framework/staves.h"

namespace {

// The entry flag word, addressed through the record's bytes (the record is
// packed; the flag helpers work byte-wise).
uint32_t* EditedFlagWord(EXENTRY* record) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(record) + offsetof(EXENTRY, flags));
}

// Marks of records attached to the entry's notes, which a rest cannot carry.
constexpr uint32_t kRestClearedFlags =
    ENTRYFLAG_IS_NOTE | ENTRYFLAG_NOTE_DETAIL | ENTRYFLAG_SPECIAL_ALTS | ENTRYFLAG_ARTICULATION;

// The articulations of an entry, loaded into a collection bound to it.
std::unique_ptr<NCArticulations> LoadArticulationsOf(NCNoteEntry* entry) {
    auto articulations = std::make_unique<NCArticulations>();
    articulations->SetEntry(entry);
    articulations->LoadAll(NOTAVO_FRAMEWORK_VERSION);
    return articulations;
}

}  // namespace

int16_t NCNoteEntry::_FindUniqueNoteID() const {
    int16_t id = 1;
    for (int32_t i = 0; i < count; ++i) {
        if (GetNoteAt(i)->GetNoteID() != id) continue;
        if (id == INT16_MAX) break;  // no more IDs: never wrap to negatives
        ++id;
        i = -1;  // walk again from the first note
    }
    return id;
}

NCNote* NCNoteEntry::AddNewNote() {
    if (count >= NX_MAX_NOTES || !IsNote()) return nullptr;
    const int32_t slot = count;
    NX_NOTE_RECORD* record = &entryRecord->notes[slot];
    memset(record, 0, sizeof *record);
    record->flags = NOTEFLAG_NEW;
    // Asked before the new note joins the collection, so its zero ID is not
    // taken for a used one.
    record->noteID = _FindUniqueNoteID();
    auto* note = new NCNote(slot, record, this);
    Add(note);
    entryRecord->noteCount = static_cast<int16_t>(slot + 1);
    return note;
}

int32_t NCNoteEntry::AddPitches(const NCNoteEntry* source) {
    if (source == nullptr || !IsNote() || !source->IsNote()) return 0;
    // Read up front: adding to the entry itself must not copy its new notes.
    const int32_t sourceCount = source->GetCount();
    int32_t added = 0;
    for (int32_t i = 0; i < sourceCount; ++i) {
        const NCNote* from = source->GetNoteAt(i);
        const int16_t displacement = from->GetDisplacement();
        const int16_t raiseLower = from->GetRaiseLower();
        NCNote* note = AddNewNote();
        if (note == nullptr) break;
        note->GetRecord()->displacement = displacement;
        note->GetRecord()->raiseLower = raiseLower;
        ++added;
    }
    return added;
}

void NCNoteEntry::CopyNote(const NCNote* note) {
    if (note == nullptr) return;
    // Copied out first: the note may be one of this entry's own.
    NX_NOTE_RECORD copy;
    memcpy(&copy, note->GetRecord(), sizeof copy);
    copy.noteID = 1;
    memcpy(&entryRecord->notes[0], &copy, sizeof copy);
    entryRecord->noteCount = 1;
    _UpdateNoteCollection();
}

void NCNoteEntry::CopyNotes(const NCNoteEntry* source) {
    if (source == nullptr) return;
    const int noteCount = pdk::NoteCountInRange(source->entryRecord);
    memmove(&entryRecord->notes[0], &source->entryRecord->notes[0],
            sizeof(NX_NOTE_RECORD) * static_cast<size_t>(noteCount));
    entryRecord->noteCount = static_cast<int16_t>(noteCount);
    _UpdateNoteCollection();
}

namespace {

void SetBitOfEveryNote(const NCNoteEntry& entry, uint32_t mask, bool on) {
    if (!entry.IsNote()) return;
    for (int32_t i = 0; i < entry.GetCount(); ++i) {
        NX_NOTE_RECORD* record = entry.GetNoteAt(i)->GetRecord();
        record->flags = on ? (record->flags | mask) : (record->flags & ~mask);
    }
}

}  // namespace

void NCNoteEntry::TieAll(bool on) { SetBitOfEveryNote(*this, NOTEFLAG_TIE, on); }

void NCNoteEntry::SetAccidentals(bool on) { SetBitOfEveryNote(*this, NOTEFLAG_ACCIDENTAL, on); }

void NCNoteEntry::MakeRest() {
    entryRecord->noteCount = 0;
    _UpdateNoteCollection();
    Set32BitFlag(EditedFlagWord(entryRecord), kRestClearedFlags, false);
}

void NCNoteEntry::CacheArticulations() {
    std::unique_ptr<NCArticulations> loaded = LoadArticulationsOf(this);
    if (loaded->GetCount() > 0) _SetArticulationCache(loaded.release());
}

int32_t NCNoteEntry::AddArticulations(NCNoteEntry* source, bool skipExisting) {
    // Details are keyed by the entry number: records under number 0 would
    // belong to no entry.
    if (source == nullptr || GetEntryNumber() == 0) return 0;
    std::unique_ptr<NCArticulations> own = LoadArticulationsOf(this);
    std::unique_ptr<NCArticulations> loadedSource;
    auto* list = dynamic_cast<NCArticulations*>(source->_GetArticulationCache());
    if (list == nullptr) {
        loadedSource = LoadArticulationsOf(source);
        list = loadedSource.get();
    }
    // Copies go to the incidences right after the entry's own ones, one after
    // the other: a walk from inci 0 stops at the first gap, so a copy behind
    // a gap would be lost to every reader.
    int32_t nextInci = own->GetCount();
    int32_t saved = 0;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        NCArticulation* articulation = list->GetArticulationAt(i);
        if (articulation == nullptr) continue;
        if (skipExisting && own->ContainsID(articulation->GetArticID())) continue;
        if (nextInci > INT16_MAX) break;
        articulation->SetEntry(this);
        if (!articulation->SaveAs(GetEntryNumber(), static_cast<int16_t>(nextInci))) continue;
        ++saved;
        ++nextInci;
    }
    if (saved > 0) Set32BitFlag(EditedFlagWord(entryRecord), ENTRYFLAG_ARTICULATION, true);
    return saved;
}

int16_t NCNote::CalcActualDisplacement() const {
    NCClefDef clef(NOTAVO_FRAMEWORK_VERSION);
    const int32_t clefOffset = clef.Load(entry->GetEntryRecord()->clef) ? clef.GetDisplacementOffset() : 0;
    NCCurrentStaffSpec staffSpec(NOTAVO_FRAMEWORK_VERSION);
    const int32_t interval = staffSpec.Load(entry) ? staffSpec.GetTransposeInterval() : 0;
    return static_cast<int16_t>(GetDisplacement() + clefOffset + interval);
}
