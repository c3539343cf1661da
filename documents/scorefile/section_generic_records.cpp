// Generic records: "records", every record that no other section writes
// readably, as its tag, its key and its bytes in hexadecimal.
#include "sections.h"

namespace scorefile {

namespace {

void ReadGenericRecord(ScoreFileReader& reader, const Value& value, size_t index, ListState&, const Section& section) {
    Fields record(value, ElementPath(section, index), {"tag", "key", "bytes"});
    uint32_t tag = ReadTag(record.Get("tag"), record.PathOf("tag"));
    std::vector<uint8_t> keyBytes = ReadHexBytes(record.Get("key"), record.PathOf("key"), sizeof(_dataid));
    std::vector<uint8_t> bytes = ReadHexBytes(record.Get("bytes"), record.PathOf("bytes"), 0);
    const auto key = pdk::ReadPacked<_dataid>(keyBytes.data(), 0);
    if (tag == NX_TAG_STAFF_SPEC) {
        Fail(record.PathOf("tag"),
             "staff settings are given as \"specChanges\" of a staff in /" + std::string(kStavesSection.name));
    }
    if (tag == NX_TAG_ARTICULATION && reader.document.records.Find(tag, key) == nullptr &&
        reader.document.records.LayoutOf(tag) == simhost::KeyLayout::EntryDetail &&
        !reader.entries.Has(key.entryDetail.entryNumber)) {
        Fail(record.PathOf("key"), "articulation record for entry " + std::to_string(key.entryDetail.entryNumber) +
                                       ", which is not in the document");
    }
    reader.PutGeneric(tag, key, std::move(bytes), index);
    reader.genericTags.insert(tag);
}

// The records of the tags asked for, and of the tags of every other section,
// that were not written readably; by tag, then in host order.
void WriteGenericRecords(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    std::set<uint32_t> tags = writer.otherTags;
    for (const Section& other : ScoreSections()) {
        if (other.tags.count != 0) tags.insert(other.tags.tags, other.tags.tags + other.tags.count);
    }
    out.Key(section.name);
    out.BeginArray();
    for (uint32_t tag : tags) {
        for (const _dataid& key : writer.document.records.Keys(tag)) {
            if (writer.IsWritten(tag, key)) continue;
            const std::vector<uint8_t>* bytes = writer.document.records.Find(tag, key);
            ordered_json record;
            record["tag"] = TagText(tag);
            record["key"] = HexBytes(key.bytes, sizeof key.bytes);
            record["bytes"] = HexBytes(bytes->data(), bytes->size());
            out.Value(record);
        }
    }
    out.End();
}

}  // namespace

// After the cells: an articulation record must be for an entry of theirs.
const Section kGenericRecordsSection = {
    "records", ReadWhen::Given, {SectionId::Cells}, nullptr, ReadGenericRecord, nullptr, WriteGenericRecords,
    kNoTags,   nullptr};

}  // namespace scorefile
