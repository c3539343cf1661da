// Test support for records attached to note entries: a note entry over a frame
// that the test itself owns (no host frame involved), and builders for
// articulation and articulation definition records in the substitute host's
// record database.
#ifndef TESTS_FRAMEWORK_ENTRY_FIXTURES_H
#define TESTS_FRAMEWORK_ENTRY_FIXTURES_H

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "framework/noteentries.h"
#include "simhost/document.h"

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

inline simhost::RecordStore& Records() { return simhost::CurrentDocument().records; }

inline std::vector<uint8_t> BytesOf(const void* record, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// An articulation record; the two carried words get recognisable values.
inline EDTArticulation MakeArticulation(int16_t id, int16_t horz = 0, int16_t vert = 0) {
    EDTArticulation record{};
    record.articID = id;
    record.horzPos = horz;
    record.vertPos = vert;
    record.reserved4[0] = 0xA4;
    record.reserved8[1] = 0xB8;
    return record;
}

inline void PutArticulation(int32_t entryNumber, int16_t inci, const EDTArticulation& record) {
    Records().Put(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci), BytesOf(&record, sizeof record));
}

inline void PutArticulation(int32_t entryNumber, int16_t inci, int16_t id) {
    PutArticulation(entryNumber, inci, MakeArticulation(id));
}

// The articulation stored under that key, or a record with ID -32768 when
// there is none.
inline EDTArticulation StoredArticulation(int32_t entryNumber, int16_t inci) {
    EDTArticulation record{};
    record.articID = INT16_MIN;
    const auto* bytes = Records().Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci));
    if (bytes != nullptr && bytes->size() == sizeof record) memcpy(&record, bytes->data(), sizeof record);
    return record;
}

inline EDTArticulationDef MakeDefinition(uint8_t character, uint8_t font, uint8_t size = 24, uint8_t flags = 0) {
    EDTArticulationDef record{};
    record.mainChar = character;
    record.mainFont = font;
    record.mainSize = size;
    record.symbolFlags = flags;
    return record;
}

inline void PutDefinition(uint16_t number, const EDTArticulationDef& record) {
    Records().Put(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number), BytesOf(&record, sizeof record));
}

#endif
