// Host records as the tests build and read them, shared by the test programs
// of every layer: copies of packed fields, entry records in frames the test
// owns, regions, and records put into (and read from) the substitute host's
// current document: text blocks and raw texts, articulations and their
// definitions.
#ifndef TESTS_TEST_RECORDS_H
#define TESTS_TEST_RECORDS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pdk/notavo_records.h"
#include "pdk/packed_value.h"
#include "simhost/document.h"
#include "simhost/records.h"

// The bytes of a record, as a store of the host keeps them.
template <typename Record>
std::vector<uint8_t> BytesOf(const Record& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

// ---- Entries and frames -------------------------------------------------------

// A frame owned by the test: a header over its own entry and tuplet arrays.
// It cannot be copied, since the header points into the arrays.
struct TestFrame {
    std::vector<EXENTRY> entries;
    std::vector<EXTUPLET> tuplets;
    EXTGF2005a header{};

    explicit TestFrame(std::vector<EXENTRY> records) : TestFrame(0, std::move(records)) {}
    // A frame of the measure, at slot 3.
    TestFrame(int16_t measure, std::vector<EXENTRY> records, std::vector<EXTUPLET> tupletRecords = {})
        : entries(std::move(records)), tuplets(std::move(tupletRecords)) {
        header.meas = measure;
        header.staffSlot = 3;
        header.entries = entries.data();
        header.entryCount = static_cast<int16_t>(entries.size());
        header.tuplets = tuplets.empty() ? nullptr : tuplets.data();
        header.tupletCount = static_cast<int16_t>(tuplets.size());
    }
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    EXENTRY& entry(size_t i) { return entries[i]; }
};

inline std::vector<int32_t> EntryNumbers(const std::vector<EXENTRY>& entries) {
    std::vector<int32_t> numbers;
    for (const EXENTRY& entry : entries) numbers.push_back(pdk::Unpacked(entry.entryNumber));
    return numbers;
}

inline std::vector<int16_t> NoteIDs(const EXENTRY& entry) {
    std::vector<int16_t> ids;
    for (int i = 0; i < entry.noteCount; ++i) ids.push_back(entry.notes[i].noteID);
    return ids;
}

// ---- Regions ----------------------------------------------------------------------

// The region from position `startPos` of measure `startMeas` to position
// `endPos` of measure `endMeas`, over slots `startSlot` to `endSlot`.
inline EREGION HostRegion(int16_t startMeas, int32_t startPos, int16_t endMeas, int32_t endPos, int16_t startSlot = 1,
                          int16_t endSlot = 1) {
    EREGION region{};
    region.startSlot = startSlot;
    region.startMeas = startMeas;
    region.startMeasPos = startPos;
    region.endSlot = endSlot;
    region.endMeas = endMeas;
    region.endMeasPos = endPos;
    return region;
}

// ---- Records of the current document -------------------------------------------

inline simhost::RecordStore& Records() { return simhost::CurrentDocument().records; }

// A text as a raw text record holds it: its bytes and a terminating zero.
inline std::vector<uint8_t> TextBytes(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A raw text (NX_TAG_RAW_TEXT, NX_TAG_EXPRESSION_TEXT) of the given bytes.
inline void PutRawText(NXTAG tag, uint16_t number, std::vector<uint8_t> bytes) {
    Records().Put(tag, simhost::OtherKey(number), std::move(bytes));
}

// A text block that names raw text `rawText`.
inline void PutTextBlock(uint16_t number, int16_t rawText) {
    EDTTextBlock record{};
    record.rawTextNumber = rawText;
    Records().PutRecord(NX_TAG_TEXT_BLOCK, simhost::OtherKey(number), record);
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
    Records().PutRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci), record);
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
    Records().PutRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number), record);
}

#endif
