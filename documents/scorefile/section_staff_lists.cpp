// Staff lists and clefs: "staffLists" (lists of staves of /staves, one 2-byte
// element per incidence, of the tags otDC, otdc, otIO and otio) and
// "clefDefinitions" (18-byte records).
#include "sections.h"

namespace scorefile {

namespace {

// The writer walks these tags in this order, so every otDC list is written before any otdc, otIO
// or otio list. The reader accepts a list of any of the four tags.
const uint32_t kStaffListTags[] = {NX_TAG_STAFFLIST_DC, NX_TAG_STAFFLIST_DC_LOWER, NX_TAG_STAFFLIST_IO,
                                   NX_TAG_STAFFLIST_IO_LOWER};
const uint32_t kClefTags[] = {NX_TAG_CLEF_DEF};

// Rejects a "kind" that names a tag other than the four staff-list tags.
bool IsStaffListTag(uint32_t tag) {
    for (uint32_t known : kStaffListTags) {
        if (known == tag) return true;
    }
    return false;
}

// Clef numbers start at 0, unlike list numbers. The record begins from ReadRecordBase, and
// "displacementOffset" replaces the value there only when it is given. ClaimKey runs before
// PutRecord because it fails on any record already stored under the key.
void ReadClefDefinition(ScoreFileReader& reader, const Value& value, size_t index, ListState&, const Section& section) {
    Fields clef(value, ElementPath(section, index), {"number", "displacementOffset", "bytes"});
    auto number = static_cast<uint16_t>(ReadRange(clef, "number", 0, 32767));
    EDTClefDef record = reader.ReadRecordBase<EDTClefDef>(clef);
    record.displacementOffset = ReadOptionalField<int16_t>(clef, "displacementOffset", record.displacementOffset);
    _dataid key = simhost::OtherKey(number);
    reader.ClaimKey(NX_TAG_CLEF_DEF, key, clef.PathOf("number"), "clef definition " + std::to_string(number));
    reader.document.records.PutRecord(NX_TAG_CLEF_DEF, key, record);
}

// Only numbers up to 32767 are written, the same range the reader accepts. fieldsOnly receives the
// same displacementOffset so that it matches the record the reader builds from this field.
void WriteClefDefinitions(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.BeginArray(true);
    WriteNumberedRecords<EDTClefDef>(
        writer, out, NX_TAG_CLEF_DEF, [](uint16_t number) { return number <= 32767; },
        [](const EDTClefDef& record, ordered_json& item, EDTClefDef& fieldsOnly) {
            item["displacementOffset"] = pdk::Unpacked(record.displacementOffset);
            fieldsOnly.displacementOffset = record.displacementOffset;
        });
    out.End();
}

// Each staff becomes one 2-byte record keyed by the list number and its position as inci. For
// example, number 3 with staves [2, 5] gives (3, 0) = 2 and (3, 1) = 5. An empty "staves" stores
// and claims nothing.
void ReadStaffList(ScoreFileReader& reader, const Value& value, size_t index, ListState&, const Section& section) {
    Fields list(value, ElementPath(section, index), {"kind", "number", "staves"});
    uint32_t tag = NX_TAG_STAFFLIST_DC;
    if (list.Has("kind")) {
        tag = ReadTag(list.Get("kind"), list.PathOf("kind"));
        if (!IsStaffListTag(tag)) {
            Fail(list.PathOf("kind"),
                 "a staff list is of kind \"otDC\", \"otdc\", \"otIO\" or \"otio\", found " + Quoted(TagText(tag)));
        }
    }
    auto number = static_cast<uint16_t>(ReadRange(list, "number", 1, 65534));
    const Value staves = ReadArray(list, "staves");
    // The position becomes an int16 inci, so 32767 staves is the most a list can hold.
    if (staves.Size() > 32767) Fail(list.PathOf("staves"), "a staff list has at most 32767 staves");
    for (size_t j = 0; j < staves.Size(); ++j) {
        std::string path = list.PathOf("staves") + "/" + std::to_string(j);
        auto staff = static_cast<int16_t>(ReadInteger(staves[j], path, 1, 32767));
        if (!reader.HasStaff(staff)) Fail(path, StaffNotInStaves(staff));
        _dataid key = simhost::OtherKey(number, static_cast<int16_t>(j));
        // A clash on the first element is reported at "number", and a clash on any later element
        // at that element's path.
        reader.ClaimKey(tag, key, j == 0 ? list.PathOf("number") : path,
                        "staff list " + TagText(tag) + " " + std::to_string(number) +
                            (j == 0 ? std::string() : " element " + std::to_string(j)));
        EDTStaffListElement record{staff};
        reader.document.records.PutRecord(tag, key, record);
    }
}

// Lists from inci 0 without gaps, in the host order of their first
// elements; a list naming a staff outside the document stays generic.
void WriteStaffLists(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.BeginArray(true);
    for (uint32_t tag : kStaffListTags) {
        for (const _dataid& first : writer.document.records.Keys(tag)) {
            // A list is found from its inci 0 record only, so records that start at a higher inci
            // are never reached here.
            if (first.other.inci != 0 || !IsListNumber(first.other.cmper)) continue;
            std::vector<_dataid> keys;
            ordered_json staves = ordered_json::array();
            bool readable = true;
            // The walk goes through consecutive incis and stops at the first gap, so records after
            // a gap are left unwritten. A record of any size other than an element's yields staff
            // 0.
            for (int16_t inci = 0; inci < INT16_MAX; ++inci) {
                const _dataid key = simhost::OtherKey(first.other.cmper, inci);
                const std::vector<uint8_t>* bytes = writer.document.records.Find(tag, key);
                if (bytes == nullptr) break;
                const int16_t staff = bytes->size() == sizeof(EDTStaffListElement)
                                          ? pdk::ReadPacked<EDTStaffListElement>(bytes->data(), 0).staff
                                          : 0;
                // One staff outside the document, or one element already written, makes the whole
                // list unreadable. The list is then skipped and nothing of it is marked.
                readable = readable && writer.HasStaff(staff) && !writer.IsWritten(tag, key);
                keys.push_back(key);
                staves.push_back(staff);
            }
            if (!readable) continue;
            ordered_json item;
            item["kind"] = TagText(tag);
            item["number"] = pdk::Unpacked(first.other.cmper);
            item["staves"] = staves;
            out.Value(item);
            // Marking happens only after the list has been output, so later IsWritten checks pass
            // over these keys.
            for (const _dataid& key : keys) writer.MarkWritten(tag, key);
        }
    }
    out.End();
}

}  // namespace

// Clef definitions need no other section to be read first.
const Section kClefDefinitionsSection = {"clefDefinitions",
                                         ReadWhen::GivenAfterGenericRecords,
                                         kNeedsNothing,
                                         nullptr,
                                         ReadClefDefinition,
                                         nullptr,
                                         WriteClefDefinitions,
                                         Tags(kClefTags),
                                         nullptr};
// After /staves, whose staves a list names.
const Section kStaffListsSection = {"staffLists",
                                    ReadWhen::GivenAfterGenericRecords,
                                    {SectionId::Staves},
                                    nullptr,
                                    ReadStaffList,
                                    nullptr,
                                    WriteStaffLists,
                                    Tags(kStaffListTags),
                                    nullptr};

}  // namespace scorefile
