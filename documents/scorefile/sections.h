// The sections of a score file (the fields of its top-level object) and the
// state their readers and writers share. Each record family has one file that
// holds both the reader and the writer of its sections (section_*.cpp) and
// defines their rows; SCORE_FILE_SECTIONS lists the rows in the order of the
// written file. Adding a family is its file and one row here.
#ifndef DOCUMENTS_SCOREFILE_SECTIONS_H
#define DOCUMENTS_SCOREFILE_SECTIONS_H

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json_reading.h"
#include "json_writing.h"
#include "pdk/packed_value.h"
#include "score_file.h"
#include "simhost/document.h"

namespace scorefile {

struct Section;

// The entry numbers read so far, and where each was read. A score numbers its
// entries from 1 mostly without gaps, so the numbers up to a little beyond
// twice the count read sit in a table indexed by number (no allocation per
// entry); the rest, in a hash map.
class EntryNumbers {
public:
    // Records that `number` was read at `location`; false, with the place it
    // was read before in `earlier`, when it was.
    bool Add(int32_t number, uint64_t location, uint64_t& earlier);
    bool Has(int32_t number) const;

private:
    static constexpr uint64_t kAbsent = ~uint64_t{0};
    // Grows the table to hold `number` when that keeps it within the bound.
    bool Reach(int32_t number);
    std::vector<uint64_t> dense_;
    std::unordered_map<int32_t, uint64_t> sparse_;
    size_t count_ = 0;
};

// What the readers of all sections share: the document being filled and what
// was read so far, for the checks between sections.
class ScoreFileReader {
public:
    ScoreFileReader(simhost::Document& target, std::set<uint32_t>& tags);

    bool HasStaff(int16_t staff) const { return staves.count(staff) != 0; }

    // Refuses a second record under the same tag and key: one given readably
    // before (named by its place) or one among the generic records.
    void ClaimKey(uint32_t tag, const _dataid& key, const std::string& path, const std::string& what);

    // A generic record (the index-th of /records) of a tag that a section
    // also reads readably: refused when a readable record holds its key,
    // else stored and remembered.
    void PutGeneric(uint32_t tag, const _dataid& key, std::vector<uint8_t> bytes, size_t index);
    // Before a readable record of a section read ahead of the generic records
    // is stored: refused as the generic record's fault when one holds the key.
    void RefuseGenericHolder(uint32_t tag, const _dataid& key) const;
    // Puts the records of the tags read both readably and generically in the
    // host order of the reading order, whatever order the file gave: a
    // family's readable records before the generic ones, or after them for
    // the families read after the generic records (ReadWhen).
    void OrderGenericRecords(const std::vector<Section>& sections);

    // A record given readably: its bytes (optional, the whole record), on
    // which the fields are then set.
    template <typename Record>
    Record ReadRecordBase(const Fields& fields) const {
        if (!fields.Has("bytes")) return Record{};
        const std::vector<uint8_t> bytes = ReadHexBytes(fields.Get("bytes"), fields.PathOf("bytes"), sizeof(Record));
        return pdk::ReadPacked<Record>(bytes.data(), 0);
    }

    simhost::Document& document;
    // The tags of the generic records read.
    std::set<uint32_t>& genericTags;
    // The staves of /staves.
    std::set<int16_t> staves;
    // Entry numbers read so far, and where: the cell's index in its high
    // half, the entry's in its low half (EntryPath).
    EntryNumbers entries;
    // The numbers a full name takes when it names none: one above the highest
    // text block and raw text number read so far.
    int64_t nextTextBlock = 1;
    int64_t nextRawText = 1;

private:
    struct Claim {
        std::string path;
        std::string what;
    };
    struct Generic {
        _dataid key;
        size_t index;
    };
    // The index in /records of the generic record that holds the key.
    size_t GenericIndex(uint32_t tag, const _dataid& key) const;

    // Tag and key (its first four bytes) of each readable record, with its place.
    std::map<std::pair<uint32_t, uint32_t>, Claim> claimed_;
    // The tags that some section reads readably.
    std::set<uint32_t> readableTags_;
    // The generic records of those tags, in the order read.
    std::map<uint32_t, std::vector<Generic>> generics_;
};

// What the writers of all sections share: the document, and the records
// written readably so far (the rest go to the generic records).
class ScoreFileWriter {
public:
    ScoreFileWriter(const simhost::Document& source, const std::set<uint32_t>& tags)
        : document(source), otherTags(tags) {}

    void MarkWritten(uint32_t tag, const _dataid& key) { written_[tag].insert(KeyValue(key)); }
    bool IsWritten(uint32_t tag, const _dataid& key) const;
    // The record under the tag and key when it has exactly `size` bytes and
    // is not written yet; else null.
    const std::vector<uint8_t>* Unwritten(uint32_t tag, const _dataid& key, size_t size) const;
    bool HasStaff(int32_t staff) const;

    const simhost::Document& document;
    // The tags to write as generic records besides those of the families.
    const std::set<uint32_t>& otherTags;

private:
    static uint64_t KeyValue(const _dataid& key);
    // The records written readably, by tag and key bytes.
    std::unordered_map<uint32_t, std::unordered_set<uint64_t>> written_;
};

// "bytes" when the record holds more than its readable fields, which
// `fieldsOnly` has set on a zero record.
template <typename Record>
void AddBytesBeyond(ordered_json& item, const Record& record, const Record& fieldsOnly) {
    if (std::memcmp(&record, &fieldsOnly, sizeof record) != 0) {
        item["bytes"] = HexBytes(reinterpret_cast<const uint8_t*>(&record), sizeof record);
    }
}

// The readable records of a tag under `other` keys (inci 0), in host order:
// those of the record's size whose number `fits`, not written yet. `fill`
// sets the item's fields after "number", and the same fields on `fieldsOnly`
// (a zero record); "bytes" follows when the record holds more.
template <typename Record, typename Fits, typename Fill>
void WriteNumberedRecords(ScoreFileWriter& writer, JsonWriter& out, uint32_t tag, Fits fits, Fill fill) {
    for (const _dataid& key : writer.document.records.Keys(tag)) {
        const std::vector<uint8_t>* bytes = writer.Unwritten(tag, key, sizeof(Record));
        if (bytes == nullptr || key.other.inci != 0 || !fits(key.other.cmper)) continue;
        const auto record = pdk::ReadPacked<Record>(bytes->data(), 0);
        ordered_json item;
        item["number"] = pdk::Unpacked(key.other.cmper);
        Record fieldsOnly{};
        fill(record, item, fieldsOnly);
        AddBytesBeyond(item, record, fieldsOnly);
        out.Value(item);
        writer.MarkWritten(tag, key);
    }
}

// A number of a record that cannot be 0 or 0xFFFF (1..65534).
inline bool IsListNumber(uint16_t number) { return number != 0 && number != 0xFFFF; }

using SectionReader = void (*)(ScoreFileReader& reader, const Fields& root, const Section& section);
using SectionWriter = void (*)(ScoreFileWriter& writer, JsonWriter& out, const Section& section);

// The keys of a list's elements read so far (what may not repeat), with the
// index of each element. Files mostly give them in ascending order: those sit
// in a sorted vector, with no allocation per key; the others, in a hash map.
class SeenKeys {
public:
    // Records `key` for element `index`; false, with the index of the element
    // that gave it before in `earlier`, when it was given.
    bool Add(uint64_t key, size_t index, size_t& earlier);

private:
    std::vector<std::pair<uint64_t, size_t>> ascending_;
    std::unordered_map<uint64_t, size_t> others_;
};

// What the reader of a list's elements keeps from one element to the next.
struct ListState {
    SeenKeys seen;
    // By measure and staff, the incidence that an element without one takes.
    std::map<std::pair<int32_t, int32_t>, int32_t> nextInci;
};
// Reads the index-th element of a section that is a list. The list is read
// one element at a time, as the parser completes each, so that no tree of a
// large list is ever held.
using ElementReader = void (*)(ScoreFileReader& reader, const Value& element, size_t index, ListState& state,
                               const Section& section);

// Whether a section is read when left out, and where its records stand
// beside the generic records of its tags: before them in host order, or after
// them (the sections read after the generic records when the file is read in
// the reading order, score_file.h). Sections that the file gives before their
// needs, and those left out, are read at the end in this order.
enum class ReadWhen {
    Always,                    // also when left out: the reader reports it missing or takes its default
    Given,                     // when the file has it
    GivenAfterGenericRecords,  // when the file has it, after the generic records
};

// The tags of the records a section writes readably: the records of these
// tags that it leaves go to the generic records.
struct TagList {
    const uint32_t* tags;
    size_t count;
};
template <size_t N>
constexpr TagList Tags(const uint32_t (&tags)[N]) {
    return {tags, N};
}
constexpr TagList kNoTags = {nullptr, 0};

// The rows, in the order of the written file: SECTION(Name) is the row
// kNameSection of one section, SECTION_TABLE(Name) the rows that
// AddNameSections appends.
#define SCORE_FILE_SECTIONS(SECTION, SECTION_TABLE) \
    SECTION(DocumentId)                             \
    SECTION(Measures)                               \
    SECTION(Staves)                                 \
    SECTION(ShownLayers)                            \
    SECTION(Fonts)                                  \
    SECTION(ArticulationDefinitions)                \
    SECTION(Cells)                                  \
    SECTION(RawTexts)                               \
    SECTION(TextBlocks)                             \
    SECTION(ClefDefinitions)                        \
    SECTION(StaffLists)                             \
    SECTION_TABLE(RecordLists)                      \
    SECTION(GenericRecords)

// A section of one row of SCORE_FILE_SECTIONS, by name (None for no section),
// so that what a section needs is checked when compiling.
#define SCORE_FILE_SECTION_ID(name) name,
#define SCORE_FILE_NO_SECTION_ID(name)
enum class SectionId : uint8_t { None, SCORE_FILE_SECTIONS(SCORE_FILE_SECTION_ID, SCORE_FILE_NO_SECTION_ID) };
#undef SCORE_FILE_SECTION_ID
#undef SCORE_FILE_NO_SECTION_ID
// The sections whose values a section's reader uses: it is read only after
// them (a section that comes first in the file is kept until then).
using Needs = std::array<SectionId, 3>;
constexpr Needs kNeedsNothing = {};

struct Section {
    const char* name;
    ReadWhen when;
    Needs needs;
    // The reader of the whole section's value; or null for a list read by
    // `readElement`.
    SectionReader read;
    ElementReader readElement;
    // Or null: read again after every other section, for checks against all
    // of them.
    SectionReader readLast;
    SectionWriter write;
    TagList tags;
    // A row of the family's own table, for a family of several like sections.
    const void* row;
};

// "/name/index": the place of a list's element.
std::string ElementPath(const Section& section, size_t index);

#define SCORE_FILE_DECLARE_SECTION(name) extern const Section k##name##Section;
#define SCORE_FILE_DECLARE_SECTION_TABLE(name) void Add##name##Sections(std::vector<Section>& sections);
SCORE_FILE_SECTIONS(SCORE_FILE_DECLARE_SECTION, SCORE_FILE_DECLARE_SECTION_TABLE)
#undef SCORE_FILE_DECLARE_SECTION
#undef SCORE_FILE_DECLARE_SECTION_TABLE

// Every section, in the order of the file.
std::vector<Section> ScoreSections();

// The name in the file of a section of one row ("" for None).
const char* SectionName(SectionId id);

// Between the families -------------------------------------------------------

// "staff N is not in /staves".
std::string StaffNotInStaves(int16_t staff);

// Texts (section_texts.cpp), also for the full names of staves.
// A text as the bytes of a raw text record: its bytes and a zero.
std::vector<uint8_t> TextRecord(const std::string& text, const std::string& path);
void PutRawText(ScoreFileReader& reader, uint32_t tag, int16_t number, std::vector<uint8_t> bytes,
                const std::string& path);
void PutTextBlock(ScoreFileReader& reader, uint16_t number, const EDTTextBlock& record, const std::string& path);
// The raw text's bytes as a text: exactly one zero, at the end, and UTF-8
// (JSON texts are), else false.
bool AsText(const std::vector<uint8_t>& bytes, std::string& text);

// Articulations (section_articulations.cpp), read and written with their entry.
void ReadEntryArticulation(ScoreFileReader& reader, const Value& value, const std::string& path, int32_t entryNumber,
                           int16_t inci);
ordered_json EntryArticulations(ScoreFileWriter& writer, int32_t entryNumber);

}  // namespace scorefile

#endif
