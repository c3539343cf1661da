// Test support for note entries: a note entry over a frame that the test
// itself owns (no host frame involved), and what the tests read of entries.
// The records the tests put into the substitute host are in test_records.h.
#ifndef TESTS_FRAMEWORK_ENTRY_FIXTURES_H
#define TESTS_FRAMEWORK_ENTRY_FIXTURES_H

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/noteentries.h"
#include "test_records.h"

// One entry record in a one-entry frame of the test's own, with a note per
// given note ID, and the NCNoteEntry over it.
class StandaloneEntry {
public:
    explicit StandaloneEntry(int32_t entryNumber, std::initializer_list<int16_t> noteIDs = {1}) {
        record.entryNumber = entryNumber;
        record.flags = ENTRYFLAG_IS_NOTE;
        for (int16_t id : noteIDs) record.notes[record.noteCount++].noteID = id;
        frame.entries = &record;
        frame.entryCount = 1;
        entry = std::make_unique<NCNoteEntry>(&frame, 0, nullptr);
    }
    StandaloneEntry(const StandaloneEntry&) = delete;
    StandaloneEntry& operator=(const StandaloneEntry&) = delete;

    NCNoteEntry* Entry() { return entry.get(); }
    NCNote& Note(int32_t index) { return *entry->GetNoteAt(index); }
    bool HasFlag(uint32_t mask) const { return (record.flags & mask) != 0; }

    EXENTRY record{};
    EXTGF2005a frame{};

private:
    std::unique_ptr<NCNoteEntry> entry;
};

// The entry numbers of a collection, in its order.
inline std::vector<int32_t> EntryNumbers(const __NCNoteEntryCollection& entries) {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < entries.GetCount(); ++i) numbers.push_back(entries.GetEntryAt(i)->GetEntryNumber());
    return numbers;
}

inline std::vector<int16_t> NoteIDs(const NCNoteEntry& entry) {
    std::vector<int16_t> ids;
    for (int32_t i = 0; i < entry.GetCount(); ++i) ids.push_back(entry.GetNoteAt(i)->GetNoteID());
    return ids;
}

#endif
