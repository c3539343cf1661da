// Note entries and notes over the entry records of a frame, and the cell: the
// entries of every shown layer of one measure on one staff.
//
// Entry and note objects point into the frame that their cell (or layer)
// loaded; they stay valid only while it is loaded, and the owner deletes them
// before it frees the frame. Counts read from frames and entry records are
// host data and are kept inside the records' bounds (see pdk/frame_access.h).
#ifndef FRAMEWORK_NOTEENTRIES_H
#define FRAMEWORK_NOTEENTRIES_H

#include <cstdint>

#include "framework/base.h"
#include "framework/collections.h"
#include "framework/region.h"
#include "pdk/frame_access.h"

class NCNoteEntry;

// One note record inside an entry record. Made by its entry's note
// collection, and remade every time the entry rebuilds that collection.
class NCNote : public __NCBase {
public:
    // A note over the index-th note record of the entry record; the record and entry are not owned.
    NCNote(int32_t index, NX_NOTE_RECORD* record, NCNoteEntry* entry)
        : index(index), record(record), entry(entry) {}

    const char* ClassName() const override;  // "NCNote"
    // Header, "Note ID: ", "Alteration: " (the displacement), "Raise/Lower: ".
    void DebugDump() override;

    // The owning entry record's entry number.
    int32_t _GetEntryNumber() const;
    // Mark the owning entry as carrying records attached to its notes.
    void _SetArticulationEntryFlag(bool state);
    // Sets or clears the owning entry's note-detail flag.
    void _SetNoteDetailEntryFlag(bool state);
    // Sets or clears the owning entry's special-alterations flag.
    void _SetSpecialAltsEntryFlag(bool state);

    // The displacement as it sounds on the staff: the note's displacement plus
    // the offset of the clef in effect at the entry (the entry record's clef
    // number) plus the transposition interval of the staff setting in
    // effect there. A clef or staff setting that does not load adds 0.
    int16_t CalcActualDisplacement() const;

    // The note's pitch position.
    int16_t GetDisplacement() const { return record->displacement; }
    // The note's chromatic alteration.
    int16_t GetRaiseLower() const { return record->raiseLower; }
    // The note's ID within its entry, which note details refer to.
    int16_t GetNoteID() const { return record->noteID; }
    // The note record's flag bits.
    uint32_t GetNoteFlags() const { return record->flags; }
    // The note's index in its entry's note records.
    int32_t GetIndex() const { return index; }
    // The note record inside the entry record.
    NX_NOTE_RECORD* GetRecord() const { return record; }
    // The entry the note belongs to.
    NCNoteEntry* GetEntry() const { return entry; }
    // True once the note is marked for removal (_SetDeleted).
    bool IsDeleted() const { return deleted; }
    // Marks the note for removal by the entry's next _PackEXENTRYNotes.
    void _SetDeleted() { deleted = true; }

protected:
    // Marked for removal by the entry's next _PackEXENTRYNotes.
    bool deleted = false;
    // The note's index in its entry's note records.
    int32_t index;
    // The note record inside the entry record; not owned.
    NX_NOTE_RECORD* record;
    // The entry the note belongs to; not owned.
    NCNoteEntry* entry;

private:
    void SetEntryFlag(uint32_t mask, bool state);
};

// One note entry (a note, chord or rest): the entry record in its frame, read
// and changed in place, and the collection of its notes (one NCNote per note
// record, in record order).
class NCNoteEntry : public __NCCollection {
public:
    // The object over entry record `recordIndex` of the frame, linked after
    // `previous` (null for the first entry of a chain). The caller adds it to
    // its own collection.
    NCNoteEntry(EXTGF2005a* frame, int32_t recordIndex, NCNoteEntry* previous);
    // Deletes the articulation cache, then the notes.
    ~NCNoteEntry() override;

    const char* ClassName() const override;  // "NCNoteEntry"
    // The collection dump with the notes, then the entry's own lines.
    void DebugDump() override;

    // Rebuilds the note collection from the record; earlier NCNote objects
    // of this entry no longer exist afterwards.
    void _UpdateNoteCollection();
    // Removes the notes marked deleted from the record, keeping the order of
    // the others; the last note gone turns the entry into a rest.
    void _PackEXENTRYNotes();
    // Removes a note of this entry from the record; false (and no change) for
    // a note that is not one of this entry's.
    bool DeleteNote(NCNote* note);

    // Largest displacement; 0 without notes.
    int16_t CalcHighestDisplacement() const;
    // Largest minus smallest displacement; 0 without notes.
    int16_t CalcDisplacementRange() const;
    // Highest (lowest) note; among equal displacements the greatest (least)
    // raise/lower, then the earliest. Null without notes.
    NCNote* FindHighestNote() const;
    // The lowest note, by the same rules mirrored; null without notes.
    NCNote* FindLowestNote() const;
    // Whether CalcStemUp may use the entry's own stem-up bit.
    bool CalcFlippable() const;
    // Whether the entry's stem goes up.
    bool CalcStemUp() const;
    // A note entry with at least one tied note.
    bool IsTied() const;
    // Index of the record in its frame, -1 when it is not in the frame.
    int32_t _CalcTGFIndex() const;
    // Copies the 30-byte definition of this entry's tuplet `number` (an
    // EDTTuplet2005) to out; false when the frame holds no such tuplet.
    bool _GetTupletDef(int16_t number, void* out) const;

    // ---- Editing (noteentryedit.cpp). Changes reach the document when the
    // owning cell or layer saves the frame; articulations are records of
    // their own and are saved at once.

    // Appends a note record with the smallest unused ID, the new-note flag
    // and every other field 0, and its NCNote (the others stay valid). Null,
    // and no change, for a rest or an entry with 12 notes.
    NCNote* AddNewNote();
    // The smallest note ID from 1 up that no note of the entry has.
    int16_t _FindUniqueNoteID() const;
    // Appends a new note per note of the source (two note entries), with the
    // source note's displacement and raise/lower, until the entry is full;
    // answers the number added.
    int32_t AddPitches(const NCNoteEntry* source);
    // The entry holds exactly a copy of that note (of any entry), with ID 1.
    // Entry flags are not changed. Note objects are remade.
    void CopyNote(const NCNote* note);
    // The entry's notes become byte copies of the source's (IDs included);
    // entry flags and the slots above the count are not changed. Note objects
    // are remade.
    void CopyNotes(const NCNoteEntry* source);
    // Set or clear the tie (accidental) bit of every note of a note entry; a
    // rest is left alone.
    void TieAll(bool on);
    // Sets or clears the accidental bit of every note of a note entry; a rest is left alone.
    void SetAccidentals(bool on);
    // No notes, and not a note entry; the marks of attached note details,
    // special alterations and articulations are cleared (the records stay).
    void MakeRest();
    // Loads the entry's articulations into a new cache; when there are none
    // the earlier cache is kept.
    void CacheArticulations();
    // Copies the source's articulations (its cache when it has one, which is
    // re-bound to this entry) onto this entry as new records at the
    // incidences after its own, without gaps; with skipExisting, those whose
    // definition this entry already uses are left out. Answers the number of
    // copies the host accepted, and sets the articulation flag when there is
    // one. An entry the host has not numbered yet gets none (answers 0).
    int32_t AddArticulations(NCNoteEntry* source, bool skipExisting);

    // The note at index; null out of range.
    NCNote* GetNoteAt(int32_t index) const { return static_cast<NCNote*>(GetItemAt(index)); }
    // The entry record inside its frame; owned by the host.
    EXENTRY* GetEntryRecord() const { return entryRecord; }
    // The frame that holds the entry record; owned by the host.
    EXTGF2005a* GetFrame() const { return frame; }
    // The entry's number, which its details' keys use.
    int32_t GetEntryNumber() const { return entryRecord->entryNumber; }
    // The entry's duration.
    int16_t GetDuration() const { return entryRecord->duration; }
    // The entry's position in its measure.
    int32_t GetDurationPos() const { return entryRecord->durationPos; }
    // The entry's flag word (pdk/entry_flags.h).
    uint32_t GetEntryFlags() const { return entryRecord->flags; }
    // True for a note or chord, false for a rest.
    bool IsNote() const { return (entryRecord->flags & ENTRYFLAG_IS_NOTE) != 0; }
    // The measure of the entry's cell.
    int16_t GetMeasure() const { return measure; }
    // The staff number of the entry's cell.
    int16_t GetStaff() const { return staff; }
    // The entry before it in its layer; null for the first.
    NCNoteEntry* GetPrevious() const { return previous; }
    // The entry after it in its layer; null for the last.
    NCNoteEntry* GetNext() const { return next; }

    // Moves the object onto the same record in a reloaded frame. The note
    // objects still point into the old record: rebuild them before use.
    void _SetFrameRecord(EXTGF2005a* newFrame, EXENTRY* newRecord) {
        frame = newFrame;
        entryRecord = newRecord;
    }

    // The articulation cache: an owned NCArticulations collection, or null.
    // The articulation classes fill it; it is deleted through the root type.
    __NCBase* _GetArticulationCache() const { return articulationCache; }
    // Replaces (and deletes) the cached collection.
    void _SetArticulationCache(__NCBase* cache);

protected:
    // The entry record inside its frame; owned by the host.
    EXENTRY* entryRecord;
    // The frame that holds the record; owned by the host.
    EXTGF2005a* frame;
    // The measure of the entry's cell.
    int16_t measure;
    // The staff number of the entry's cell.
    int16_t staff;
    // The entry before it in its layer, or null; not owned.
    NCNoteEntry* previous;
    // The entry after it in its layer, or null; not owned.
    NCNoteEntry* next = nullptr;
    // The cached articulations (an owned NCArticulations), or null.
    __NCBase* articulationCache = nullptr;

private:
    bool HasEntryFlag(uint32_t mask) const { return (entryRecord->flags & mask) != 0; }
};

// Common base of cells and layers: a collection of owned NCNoteEntry objects.
class __NCNoteEntryCollection : public __NCCollection {
public:
    // The entry at index; null out of range.
    NCNoteEntry* GetEntryAt(int32_t index) const { return static_cast<NCNoteEntry*>(GetItemAt(index)); }

    // Makes the target frame hold fresh entries with copies of the source's
    // entry records (not its tuplets). Each copy keeps the entry number the
    // host gave the new record and loses the flags of records attached to the
    // old entry. Does nothing when either frame is null.
    void _CopyEntries(EXTGF2005a* source, EXTGF2005a* target);
};

// One measure on one staff: a frame per shown layer and an entry object per
// entry record, layer 0's entries first, each layer a chain of its own.
class NCNoteEntryCell : public __NCNoteEntryCollection {
public:
    // Frame slots: the most layers a cell loads, whatever the host reports.
    static constexpr int kMaxLayers = 20;

    // A cell of that measure and staff number, nothing loaded yet.
    NCNoteEntryCell(int32_t measure, int32_t staff) : measure(measure), staff(staff) {}
    // Deletes the entries, then frees the frames.
    ~NCNoteEntryCell() override;

    const char* ClassName() const override;  // "NCNoteEntryCell"

    // Drops what was loaded, then loads every shown layer; a layer that fails
    // to load undoes the whole load and answers false.
    bool Load();
    // Saves every loaded frame; false when any save failed (the others are
    // still saved). True when there is nothing to save.
    bool Save();
    // The entry at the index when its position lies inside the region (both
    // ends inclusive; the start position counts in the region's first
    // measure, the end position in its last), else null.
    NCNoteEntry* GetRegionItemAt(int32_t index, const NCMusicRegion* region) const;
    // The entry whose duration position is nearest; ties go to the earliest.
    // Null when no entry is closer than 20000.
    NCNoteEntry* FindClosestPos(int32_t position) const;
    // Builds the entry objects from the loaded frames.
    void _SetupEntries();

    // The cell's measure.
    int32_t GetMeasure() const { return measure; }
    // The cell's staff number.
    int32_t GetStaff() const { return staff; }
    // The frame of a layer, null when it is not loaded.
    EXTGF2005a* GetLayerFrame(int32_t layer) const;

protected:
    // The loaded frame of each layer, null where none is loaded; freed with the cell.
    EXTGF2005a* frames[kMaxLayers] = {};
    // The cell's measure.
    int32_t measure;
    // The cell's staff number.
    int32_t staff;

private:
    // Layers in use: the host's layer count, kept to the frame slots.
    static int LayerCount();
    void FreeFrames();
};

#endif
