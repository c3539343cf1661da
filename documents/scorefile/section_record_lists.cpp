// The readable record lists: "measureRecords", "measureNumberRegions",
// "pages", "expressions", "textExpressionDefinitions" and "midiExpressions".
// Each carries one record kind in host order, described by one row of
// kRecordLists: its tag, how its key is given, its size and the fields read
// and written at fixed offsets. The reader and the writer both work from the
// table; a new list of this form is one row.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>

#include "pdk/measure_fields.h"
#include "sections.h"

namespace scorefile {

namespace {

// How a record of a list is keyed.
enum class KeyShape {
    Number,       // "number" 1..65534 (cmper; inci 0)
    Measure,      // "measure" of the document (cmper; inci 0)
    MeasureInci,  // "measure" (cmper) and "inci" (optional: one above the last of that measure)
    CellInci,     // "measure" (cmper2), "staff" of /staves (cmper1) and "inci" (optional, as above)
};

struct ScoreField {
    const char* name;
    size_t offset;
    uint8_t width;  // 1, 2 or 4 bytes, little-endian
    bool isSigned;
    int8_t stored;  // the record stores the value plus this, wrapping at the width
    bool hex;       // written as "0x" and hexadecimal digits
    bool required;  // unless "bytes" is given
};

// A record's size (with a description, the size of its head) and its fields.
struct RecordLayout {
    size_t size;
    const ScoreField* fields;
    size_t fieldCount;
};

struct RecordKind {
    const char* list;
    NXTAG tag;
    KeyShape key;
    bool description;  // a zero-terminated "description" text follows the head
    RecordLayout layout;
    // The layout for host versions before `layoutVersion`, where it differs.
    uint32_t layoutVersion;
    RecordLayout olderLayout;
};

// clang-format off
constexpr ScoreField kMeasureFields[] = {
    {"auxFlags",         offsetof(EDTMeasure, auxFlags),         2, false, 0, true,  false},
    {"meFlags",          offsetof(EDTMeasure, meFlags),          2, false, 0, true,  false},
    {"newFlags",         offsetof(EDTMeasure, newFlags),         2, false, 0, true,  false},
    {"keySignature",     offsetof(EDTMeasure, keySignature),     2, true,  0, false, false},
    {"timeBeats",        offsetof(EDTMeasure, timeBeats),        2, true,  0, false, false},
    {"timeBeatDuration", offsetof(EDTMeasure, timeBeatDuration), 2, true,  0, false, false},
};
// clang-format on
// The three fields of a measure-number region in one of its layouts.
constexpr ScoreField RegionField(const char* name, pdk::MeasNumberRegionField field) {
    return {name, field.offset, 2, true, static_cast<int8_t>(field.stored), false, true};
}
constexpr std::array<ScoreField, 3> RegionFields(const pdk::MeasNumberRegionLayout& layout) {
    return {{RegionField("startMeasure", layout.startMeasure), RegionField("endMeasure", layout.endMeasure),
             RegionField("startNumber", layout.startNumber)}};
}
constexpr std::array<ScoreField, 3> kRegionFields = RegionFields(pdk::kMeasNumberRegionLong);
constexpr std::array<ScoreField, 3> kOldRegionFields = RegionFields(pdk::kMeasNumberRegionOld);
// clang-format off
constexpr ScoreField kPageFields[] = {
    {"firstSystem", offsetof(EDTPage, firstSystem), 2, true, 0, false, true},
};
constexpr ScoreField kExpressionFields[] = {
    {"definition", offsetof(EDTExpression, definition), 2, false, 0, false, true},
    {"staff",      offsetof(EDTExpression, staff),      2, true,  0, false, true},
    {"flags",      offsetof(EDTExpression, flags),      2, false, 0, true,  false},
    {"staffList",  offsetof(EDTExpression, staffList),  2, false, 0, false, false},
};
constexpr ScoreField kTextExpressionDefFields[] = {
    {"textBlock", offsetof(EDTTextExpressionDefHead, textBlock),    2, false, 0, false, true},
    {"category",  offsetof(EDTTextExpressionDefHead, categoryWord), 2, false, 0, false, false},
};
constexpr ScoreField kMidiExpressionFields[] = {
    {"position",   offsetof(EDTMidiExpression, position),   4, true,  0, false, true},
    {"status",     offsetof(EDTMidiExpression, status),     1, false, 0, true,  true},
    {"controller", offsetof(EDTMidiExpression, controller), 2, true,  0, false, false},
    {"value",      offsetof(EDTMidiExpression, value),      2, true,  0, false, false},
};

#define SCORE_LAYOUT(record, table) {sizeof(record), table, std::size(table)}
constexpr RecordLayout kNoOlderLayout = {0, nullptr, 0};
// The lists in the order of the file.
constexpr RecordKind kRecordLists[] = {
    {"measureRecords",            NX_TAG_MEASURE,         KeyShape::Measure,     false,
     SCORE_LAYOUT(EDTMeasure, kMeasureFields),                   0, kNoOlderLayout},
    {"measureNumberRegions",      NX_TAG_MEASNUM_REGION,  KeyShape::Number,      false,
     {pdk::kMeasNumberRegionLong.size, kRegionFields.data(), kRegionFields.size()}, NX_MEASNUM_REGION_LONG_VERSION,
     {pdk::kMeasNumberRegionOld.size, kOldRegionFields.data(), kOldRegionFields.size()}},
    {"pages",                     NX_TAG_PAGE,            KeyShape::Number,      false,
     SCORE_LAYOUT(EDTPage, kPageFields),                         0, kNoOlderLayout},
    {"expressions",               NX_TAG_EXPRESSION,      KeyShape::MeasureInci, false,
     SCORE_LAYOUT(EDTExpression, kExpressionFields),             0, kNoOlderLayout},
    {"textExpressionDefinitions", NX_TAG_TEXTEXPR_DEF,    KeyShape::Number,      true,
     SCORE_LAYOUT(EDTTextExpressionDefHead, kTextExpressionDefFields), 0, kNoOlderLayout},
    {"midiExpressions",           NX_TAG_MIDI_EXPRESSION, KeyShape::CellInci,    false,
     SCORE_LAYOUT(EDTMidiExpression, kMidiExpressionFields),     0, kNoOlderLayout},
};
#undef SCORE_LAYOUT
// clang-format on

const RecordKind& KindOf(const Section& section) { return *static_cast<const RecordKind*>(section.row); }

// The layout of the host version being played.
const RecordLayout& LayoutOf(const RecordKind& kind, uint32_t hostVersion) {
    return hostVersion < kind.layoutVersion ? kind.olderLayout : kind.layout;
}

int64_t FieldMin(const ScoreField& field) { return field.isSigned ? -(int64_t{1} << (8 * field.width - 1)) : 0; }

int64_t FieldMax(const ScoreField& field) {
    return field.isSigned ? (int64_t{1} << (8 * field.width - 1)) - 1 : (int64_t{1} << (8 * field.width)) - 1;
}

// The field's bytes as they stand in the record.
uint64_t LoadRaw(const uint8_t* record, const ScoreField& field) {
    switch (field.width) {
        case 1: return pdk::ReadPacked<uint8_t>(record, field.offset);
        case 2: return pdk::ReadPacked<uint16_t>(record, field.offset);
        default: return pdk::ReadPacked<uint32_t>(record, field.offset);
    }
}

void StoreField(std::vector<uint8_t>& record, const ScoreField& field, int64_t value) {
    const auto raw = static_cast<uint64_t>(value + field.stored);
    switch (field.width) {
        case 1: pdk::WritePacked(record.data(), field.offset, static_cast<uint8_t>(raw)); break;
        case 2: pdk::WritePacked(record.data(), field.offset, static_cast<uint16_t>(raw)); break;
        default: pdk::WritePacked(record.data(), field.offset, static_cast<uint32_t>(raw)); break;
    }
}

int64_t LoadField(const std::vector<uint8_t>& record, const ScoreField& field) {
    const uint64_t mask = (uint64_t{1} << (8 * field.width)) - 1;
    const uint64_t raw =
        (LoadRaw(record.data(), field) - static_cast<uint64_t>(static_cast<int64_t>(field.stored))) & mask;
    if (field.isSigned && raw > static_cast<uint64_t>(FieldMax(field))) {
        return static_cast<int64_t>(raw) - static_cast<int64_t>(mask) - 1;
    }
    return static_cast<int64_t>(raw);
}

// The key names a list's items carry besides their fields.
std::vector<std::string_view> KeyNames(KeyShape shape) {
    switch (shape) {
        case KeyShape::Number: return {"number"};
        case KeyShape::Measure: return {"measure"};
        case KeyShape::MeasureInci: return {"measure", "inci"};
        case KeyShape::CellInci: return {"measure", "staff", "inci"};
    }
    return {};
}

_dataid ReadRecordKey(const ScoreFileReader& reader, const Fields& item, KeyShape shape,
                      std::map<std::pair<int32_t, int32_t>, int32_t>& nextInci) {
    if (shape == KeyShape::Number) return simhost::OtherKey(static_cast<uint16_t>(ReadRange(item, "number", 1, 65534)));
    const auto measure = static_cast<int16_t>(ReadRange(item, "measure", 1, reader.document.measureCount));
    if (shape == KeyShape::Measure) return simhost::OtherKey(static_cast<uint16_t>(measure));
    int16_t staff = 0;
    if (shape == KeyShape::CellInci) {
        staff = ReadField<int16_t>(item, "staff");
        if (!reader.HasStaff(staff)) Fail(item.PathOf("staff"), StaffNotInStaves(staff));
    }
    int32_t& next = nextInci[{measure, staff}];
    if (!item.Has("inci") && next > 32767) Fail(item.Path(), "no incidence is left after 32767");
    const auto inci = static_cast<int16_t>(item.Has("inci") ? ReadRange(item, "inci", 0, 32767) : next);
    next = std::max(next, inci + 1);
    if (shape == KeyShape::MeasureInci) return simhost::OtherKey(static_cast<uint16_t>(measure), inci);
    return simhost::DetailKey(static_cast<uint16_t>(staff), static_cast<uint16_t>(measure), inci);
}

// The fields an element of the list may have.
std::vector<std::string_view> ElementFields(const RecordKind& kind, const RecordLayout& layout) {
    std::vector<std::string_view> names = KeyNames(kind.key);
    for (size_t f = 0; f < layout.fieldCount; ++f) names.push_back(layout.fields[f].name);
    if (kind.description) names.push_back("description");
    names.push_back("bytes");
    return names;
}

void ReadListRecord(ScoreFileReader& reader, const Value& value, size_t index, ListState& state,
                    const Section& section) {
    const RecordKind& kind = KindOf(section);
    const RecordLayout& layout = LayoutOf(kind, reader.document.hostVersion);
    Fields item(value, ElementPath(section, index), ElementFields(kind, layout));

    const _dataid key = ReadRecordKey(reader, item, kind.key, state.nextInci);
    size_t earlier = 0;
    if (!state.seen.Add(pdk::ReadPacked<uint64_t>(key.bytes, 0), index, earlier)) {
        Fail(item.Path(), "the same record is already given at " + ElementPath(section, earlier));
    }

    const bool hasBytes = item.Has("bytes");
    std::vector<uint8_t> record(layout.size, 0);
    if (hasBytes) {
        record = ReadHexBytes(item.Get("bytes"), item.PathOf("bytes"), kind.description ? 0 : layout.size);
        if (record.size() < layout.size) {
            Fail(item.PathOf("bytes"),
                 "expected at least " + std::to_string(layout.size) + " bytes, found " + std::to_string(record.size()));
        }
    }
    for (size_t f = 0; f < layout.fieldCount; ++f) {
        const ScoreField& field = layout.fields[f];
        if (!item.Has(field.name) && (hasBytes || !field.required)) continue;
        StoreField(record, field,
                   ReadInteger(item.Get(field.name), item.PathOf(field.name), FieldMin(field), FieldMax(field)));
    }
    // Without bytes the description is there, empty when not given.
    if (kind.description && (item.Has("description") || !hasBytes)) {
        std::string text =
            item.Has("description") ? ReadString(item.Get("description"), item.PathOf("description")) : std::string();
        if (text.find('\0') != std::string::npos) {
            Fail(item.PathOf("description"), "a description holds no zero byte");
        }
        record.resize(layout.size);
        record.insert(record.end(), text.begin(), text.end());
        record.push_back(0);
    }
    reader.RefuseGenericHolder(kind.tag, key);
    reader.document.records.Put(kind.tag, key, std::move(record));
}

// Whether the reader's key fields can name this key.
bool IsReadableKey(const ScoreFileWriter& writer, KeyShape shape, const _dataid& key) {
    const int16_t measures = writer.document.measureCount;
    switch (shape) {
        case KeyShape::Number: return key.other.inci == 0 && key.other.cmper >= 1 && key.other.cmper <= 65534;
        case KeyShape::Measure: return key.other.inci == 0 && key.other.cmper >= 1 && key.other.cmper <= measures;
        case KeyShape::MeasureInci: return key.other.inci >= 0 && key.other.cmper >= 1 && key.other.cmper <= measures;
        case KeyShape::CellInci:
            return key.detail.inci >= 0 && key.detail.cmper2 >= 1 && key.detail.cmper2 <= measures &&
                   key.detail.cmper1 <= 32767 && writer.HasStaff(key.detail.cmper1);
    }
    return false;
}

void WriteRecordKey(KeyShape shape, const _dataid& key, ordered_json& item) {
    switch (shape) {
        case KeyShape::Number: item["number"] = pdk::Unpacked(key.other.cmper); break;
        case KeyShape::Measure: item["measure"] = pdk::Unpacked(key.other.cmper); break;
        case KeyShape::MeasureInci:
            item["measure"] = pdk::Unpacked(key.other.cmper);
            item["inci"] = pdk::Unpacked(key.other.inci);
            break;
        case KeyShape::CellInci:
            item["measure"] = pdk::Unpacked(key.detail.cmper2);
            item["staff"] = pdk::Unpacked(key.detail.cmper1);
            item["inci"] = pdk::Unpacked(key.detail.inci);
            break;
    }
}

// The description of a record that ends right after its terminating
// zero, in 7-bit characters; false otherwise (the bytes then carry it).
bool DescriptionOf(const std::vector<uint8_t>& record, size_t head, std::string& text) {
    if (record.size() <= head || record.back() != 0) return false;
    text.assign(record.begin() + static_cast<std::ptrdiff_t>(head), record.end() - 1);
    for (char c : text) {
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The records of one list, in host order, when there are any. Records of
// another size, or with a key the list cannot name, are left to the generic
// records.
void WriteRecordList(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    const RecordKind& kind = KindOf(section);
    const RecordLayout& layout = LayoutOf(kind, writer.document.hostVersion);
    out.Key(section.name);
    out.BeginArray(true);
    for (const _dataid& key : writer.document.records.Keys(kind.tag)) {
        const std::vector<uint8_t>& record = *writer.document.records.Find(kind.tag, key);
        const bool sizeFits = kind.description ? record.size() >= layout.size : record.size() == layout.size;
        if (!sizeFits || !IsReadableKey(writer, kind.key, key)) continue;
        ordered_json item;
        WriteRecordKey(kind.key, key, item);
        // The record the reader makes from the fields alone.
        std::vector<uint8_t> rebuilt(layout.size, 0);
        for (size_t f = 0; f < layout.fieldCount; ++f) {
            const ScoreField& field = layout.fields[f];
            const int64_t value = LoadField(record, field);
            StoreField(rebuilt, field, value);
            if (field.hex) {
                char text[24];
                snprintf(text, sizeof text, "0x%0*" PRIx64, 2 * field.width, static_cast<uint64_t>(value));
                item[field.name] = text;
            } else {
                item[field.name] = value;
            }
        }
        if (kind.description) {
            std::string text;
            if (DescriptionOf(record, layout.size, text)) item["description"] = text;
            rebuilt.insert(rebuilt.end(), text.begin(), text.end());
            rebuilt.push_back(0);
        }
        if (rebuilt != record) item["bytes"] = HexBytes(record.data(), record.size());
        out.Value(item);
        writer.MarkWritten(kind.tag, key);
    }
    out.End();
}

}  // namespace

void AddRecordListsSections(std::vector<Section>& sections) {
    for (const RecordKind& kind : kRecordLists) {
        // After /measures and /staves, which keys name.
        sections.push_back(Section{kind.list,
                                   ReadWhen::Given,
                                   {SectionId::Measures, SectionId::Staves},
                                   nullptr,
                                   ReadListRecord,
                                   nullptr,
                                   WriteRecordList,
                                   TagList{&kind.tag, 1},
                                   &kind});
    }
}

}  // namespace scorefile
