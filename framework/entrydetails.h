// Details attached to one note entry: records keyed by the entry's number and
// an incidence (0, 1, 2 ... for the details of one kind on one entry). The
// entry record carries one flag bit per kind that tells the host such details
// exist; creating a detail sets it.
//
// Searches that must not disturb the object's own record load into a scan
// buffer of kEntryDetailScanBufferSize bytes. A class of this family whose
// record size is fixed checks at compile time that it fits
// (EntryDetailRecordFits); a class whose size is known only at run time has
// those searches refused when its DataSize() does not fit.
#ifndef FRAMEWORK_ENTRYDETAILS_H
#define FRAMEWORK_ENTRYDETAILS_H

#include <cstdint>

#include "framework/data.h"

class NCNote;
class NCNoteEntry;

// Bytes of the buffer with which an entry detail steps through the host's
// records of its tag (NX_NextEData), larger than any detail record.
constexpr int32_t kEntryDetailScanBufferSize = 208;

// True when a record of that type fits the scan buffer; concrete classes with
// an embedded record static_assert it.
template <typename Record>
constexpr bool EntryDetailRecordFits() {
    return sizeof(Record) <= static_cast<size_t>(kEntryDetailScanBufferSize);
}

// Records keyed by entry number and inci. Reports the name "__NCBaseData".
class __NCEntryDetail : public __NCBaseData {
public:
    // An entry detail of no entry yet, for the given data-layout version.
    explicit __NCEntryDetail(uint32_t version) : __NCBaseData(version) {}

    // Base lines, then "_dataid.entryDetail.entryNumber: " and
    // "_dataid.entryDetail.inci: ".
    void DebugDump() override;
    // Inci 0 of the entry's number; false without an entry (no host call).
    bool LoadFirst() override;
    // Next inci; a failed load keeps the inci of the last record that loaded.
    bool LoadNext() override;

    // Further virtual operation: sets or clears this kind's bit in the entry
    // flags of the entry's record. The default bit is the note-detail flag.
    virtual void _SetEntryFlag(NCNoteEntry* entry, bool state);

    // Loads the record of that entry number and inci; false when the host has none.
    bool Load(int32_t entryNumber, int16_t inci);
    // Writes under that key; refused while nothing is loaded.
    bool SaveAs(int32_t entryNumber, int16_t inci);
    // Creates a new record for the key's entry number; the host picks the inci.
    // On success the key names the new record and the entry's flag is set. No
    // host call, and false, without an entry.
    bool SaveNew();
    // Whether a record of this kind exists at inci 0 of the note's entry. The
    // object's own key, bytes and loaded size are not touched.
    bool _HasAnyMod(const NCNote& note);

    // The note entry this detail belongs to; null when none was set.
    NCNoteEntry* GetEntry() const { return entry; }
    // Sets the note entry whose flag word SaveNew and the flag helpers change.
    void SetEntry(NCNoteEntry* newEntry) { entry = newEntry; }
    // The entry number of the key.
    int32_t GetEntryNumber() const { return dataid.entryDetail.entryNumber; }
    // Sets the entry number of the key.
    void SetEntryNumber(int32_t entryNumber) { dataid.entryDetail.entryNumber = entryNumber; }
    // The inci of the key.
    int16_t GetInci() const { return dataid.entryDetail.inci; }
    // Sets the inci of the key.
    void SetInci(int16_t inci) { dataid.entryDetail.inci = inci; }

protected:
    // Sets or clears `mask` in the entry record's flag word; nothing for a
    // null entry.
    static void SetEntryFlagBit(NCNoteEntry* entry, uint32_t mask, bool state);
    // Whether DataSize() fits the scan buffer; the searches are refused when
    // it does not.
    bool FitsScanBuffer() const;
    // Loads the record under `key` into the scan buffer with a capacity of
    // DataSize(); false without a host call when DataSize() does not fit.
    bool LoadIntoScanBuffer(_dataid& key, uint8_t (&buffer)[kEntryDetailScanBufferSize]) const;
    // The data block, attached first when there is none yet.
    void* BlockForWrite();

    // The note entry this detail belongs to; not owned.
    NCNoteEntry* entry = nullptr;
};

// Entry details that belong to one note of the entry, found by the note's ID
// stored in the record. Several notes of one entry have their records at
// different incis of the same entry number.
class __NCEntryDetailNoteID : public __NCEntryDetail {
public:
    // A detail of no note yet, for the given data-layout version.
    explicit __NCEntryDetailNoteID(uint32_t version) : __NCEntryDetail(version) {}

    // Further virtual operations, supplied by each concrete class.
    // Writes the note ID into the object's own record.
    virtual void _SetNoteID(int16_t noteID) = 0;
    // Whether the record bytes (a scan buffer) belong to that note.
    virtual bool _MatchNoteID(const void* record, int16_t noteID) const = 0;
    // Sets or clears the mark on the note's entry for details of this kind.
    virtual void _SetNoteFlag(NCNote& note, bool state) = 0;

    // The inci of the note's record, -1 when it has none. The first missing
    // inci ends the search.
    int16_t _ScanForNoteID(const NCNote& note);
    // Writes the object's record as the note's record: overwrites the note's
    // record, or creates one when it has none. On success the key names it
    // and the note flag is set. Refused (false, no host call) when the record
    // does not fit the scan buffer: the note's record could not be searched,
    // and creating one blindly could give the note a second record.
    bool SaveAt(NCNote& note);
    // Deletes the note's record; false without a host call when the note has
    // none. Clears the note flag when no record of this kind is left at inci
    // 0; the key then names the deleted inci's entry with inci -1.
    bool EraseAt(NCNote& note);
};

#endif
