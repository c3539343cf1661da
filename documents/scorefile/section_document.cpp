// The document and its staves: "documentId", "measures", "staves" (with the
// staff records, their full names and staff setting changes), "shownLayers"
// and "fonts".
#include <algorithm>
#include <limits>

#include "sections.h"
#include "simhost/staves.h"

namespace scorefile {

namespace {

// "shownLayers" holds 1 to 32 entries. Its size also bounds the layer of each cell.
constexpr size_t kMaxLayers = 32;
// Font names are limited to 255 bytes.
constexpr size_t kMaxFontNameLength = 255;

// The fields of a staff given as an object in "staves".
const std::initializer_list<std::string_view> kStaffFields = {
    "number", "fullName", "fullNameTextBlock", "fullNameRawText", "transposition", "bytes", "specChanges"};

// Staff records are this section's tag. Those not written with a staff are left to the generic
// records section.
const uint32_t kStaffTags[] = {NX_TAG_STAFF};

void ReadDocumentId(ScoreFileReader& reader, const Fields& root, const Section& section) {
    // The section is read even when absent; in that case the id is 1.
    reader.document.id = ReadOptionalField<int16_t>(root, section.name, 1);
}

void WriteDocumentId(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.Value(writer.document.id);
}

void ReadMeasures(ScoreFileReader& reader, const Fields& root, const Section& section) {
    // Required, 1..32767. Cells and staff changes check their measure against this count.
    reader.document.measureCount = static_cast<int16_t>(ReadRange(root, section.name, 1, 32767));
}

void WriteMeasures(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.Value(writer.document.measureCount);
}

// The staff numbers; the staves given as objects are read last (ReadStaffRecords).
void ReadStaves(ScoreFileReader& reader, const Fields& root, const Section& section) {
    const Value staves = ReadArray(root, section.name);
    if (staves.Size() == 0) Fail(root.PathOf(section.name), "a score has at least one staff");
    // The slots keep the list's order, and WriteStaves writes the staves back in that same order.
    reader.document.staffBySlot.clear();
    for (size_t i = 0; i < staves.Size(); ++i) {
        std::string path = root.PathOf(section.name) + "/" + std::to_string(i);
        int16_t staff;
        // A bare number and an object both give a staff number. For an object, a duplicate's error
        // points at its "number" field.
        if (staves[i].IsObject()) {
            Fields object(staves[i], path, kStaffFields);
            staff = static_cast<int16_t>(ReadRange(object, "number", 1, 32767));
            path = object.PathOf("number");
        } else {
            staff = static_cast<int16_t>(ReadInteger(staves[i], path, 1, 32767));
        }
        if (reader.HasStaff(staff)) Fail(path, "staff " + std::to_string(staff) + " is listed twice");
        reader.document.staffBySlot.push_back(staff);
        // Only the numbers are taken here; an object's record, full name and changes wait for
        // ReadStaffRecords.
        reader.staves.insert(staff);
    }
}

// One above the highest number of the tag's records (`other` keys), at
// least 1.
int64_t NextFreeNumber(const simhost::Document& document, uint32_t tag) {
    // With no records of the tag, highest stays 0 and the answer is 1. With keys 3 and 7, the
    // answer is 8.
    int64_t highest = 0;
    for (const _dataid& key : document.records.Keys(tag)) highest = std::max<int64_t>(highest, key.other.cmper);
    return highest + 1;
}

// The text block and raw text of a full name, at the numbers given or at
// the next free ones; answers the text block's number.
uint16_t ReadFullName(ScoreFileReader& reader, const Fields& staff) {
    // The name is converted first, so a bad string fails before any number is used.
    std::vector<uint8_t> text =
        TextRecord(ReadString(staff.Get("fullName"), staff.PathOf("fullName")), staff.PathOf("fullName"));
    // An explicitly given number is range-checked. Otherwise the running counter is used, and only
    // the check below bounds it.
    const int64_t blockNumber =
        staff.Has("fullNameTextBlock") ? ReadRange(staff, "fullNameTextBlock", 1, 65534) : reader.nextTextBlock;
    const int64_t rawNumber =
        staff.Has("fullNameRawText") ? ReadRange(staff, "fullNameRawText", 0, 32767) : reader.nextRawText;
    // The counters can pass the range: for example, a block already at 65534 makes nextTextBlock
    // 65535.
    if (blockNumber > 65534 || rawNumber > 32767) Fail(staff.PathOf("fullName"), "no free number is left for its text");
    EDTTextBlock block{};
    block.rawTextNumber = static_cast<int16_t>(rawNumber);
    PutTextBlock(reader, static_cast<uint16_t>(blockNumber), block, staff.PathOf("fullName"));
    PutRawText(reader, NX_TAG_RAW_TEXT, block.rawTextNumber, std::move(text), staff.PathOf("fullName"));
    // The counters never go down. With next at 5, an explicit 9 makes it 10, while an explicit 2
    // leaves it at 5, so a later name without numbers gets a fresh one.
    reader.nextTextBlock = std::max<int64_t>(reader.nextTextBlock, blockNumber + 1);
    reader.nextRawText = std::max<int64_t>(reader.nextRawText, rawNumber + 1);
    return static_cast<uint16_t>(blockNumber);
}

void ReadSpecChanges(ScoreFileReader& reader, const Fields& staff, int16_t number) {
    const Value changes = ReadArray(staff, "specChanges");
    for (size_t i = 0; i < changes.Size(); ++i) {
        Fields change(changes[i], staff.PathOf("specChanges") + "/" + std::to_string(i),
                      {"measure", "position", "transposition", "bytes"});
        // The measure is bounded by "measures", which is always read before this.
        auto measure = static_cast<int16_t>(ReadRange(change, "measure", 1, reader.document.measureCount));
        auto position = static_cast<int32_t>(ReadRange(change, "position", 0, std::numeric_limits<int32_t>::max()));
        EDTStaff record = reader.ReadRecordBase<EDTStaff>(change);
        record.transposition = ReadOptionalField<uint16_t>(change, "transposition", record.transposition);
        // Only one change per staff, measure and position is allowed.
        if (reader.document.staffSpecs.At(number, measure, position) != nullptr) {
            Fail(change.Path(), "staff " + std::to_string(number) + " already changes at measure " +
                                    std::to_string(measure) + ", position " + std::to_string(position));
        }
        // Stored as the raw bytes of the record. SpecChanges reads them back with ReadPacked
        // whenever the size matches EDTStaff.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        reader.document.staffSpecs.Put(number, measure, position, std::vector<uint8_t>(bytes, bytes + sizeof record));
    }
}

// The staves given as objects: their records, full names and changes. Read
// after every other section, so that their numbers can be checked against
// all others.
void ReadStaffRecords(ScoreFileReader& reader, const Fields& root, const Section& section) {
    const Value staves = root.Get(section.name);
    // The counters start above every text block and raw text already read. This function runs
    // after all other sections, so those records are all in place.
    reader.nextTextBlock = NextFreeNumber(reader.document, NX_TAG_TEXT_BLOCK);
    reader.nextRawText = NextFreeNumber(reader.document, NX_TAG_RAW_TEXT);
    for (size_t i = 0; i < staves.Size(); ++i) {
        // A bare staff number has no record, no name and no changes.
        if (!staves[i].IsObject()) continue;
        Fields staff(staves[i], root.PathOf(section.name) + "/" + std::to_string(i), kStaffFields);
        auto number = static_cast<int16_t>(ReadRange(staff, "number", 1, 32767));
        EDTStaff record = reader.ReadRecordBase<EDTStaff>(staff);
        record.transposition = ReadOptionalField<uint16_t>(staff, "transposition", record.transposition);
        // "fullNameTextBlock" alone points at an existing block. When "fullName" is given,
        // ReadFullName's number replaces it.
        record.fullNameTextBlock = ReadOptionalField<uint16_t>(staff, "fullNameTextBlock", record.fullNameTextBlock);
        if (staff.Has("fullName")) {
            record.fullNameTextBlock = ReadFullName(reader, staff);
        } else if (staff.Has("fullNameRawText")) {
            // A raw text number without "fullName" would have no text to store.
            Fail(staff.PathOf("fullNameRawText"), "a raw text for the full name needs \"fullName\"");
        }
        _dataid key = simhost::OtherKey(static_cast<uint16_t>(number));
        reader.ClaimKey(NX_TAG_STAFF, key, staff.PathOf("number"), "staff record " + std::to_string(number));
        reader.document.records.PutRecord(NX_TAG_STAFF, key, record);
        // Changes are read after the staff's own record is stored.
        if (staff.Has("specChanges")) ReadSpecChanges(reader, staff, number);
    }
}

// A staff record's fields (transposition, and bytes beyond the named ones).
void AddStaffFields(ordered_json& item, const EDTStaff& record, bool withName) {
    // Written only when non-zero, as a hexadecimal word.
    if (record.transposition != 0) item["transposition"] = HexWord(record.transposition);
    EDTStaff fieldsOnly{};
    fieldsOnly.transposition = record.transposition;
    // A staff object writes its name's block itself. Spec changes pass false, so a non-zero
    // fullNameTextBlock in a change counts as bytes beyond the named fields, and ReadSpecChanges
    // does not read that field by name.
    if (withName) fieldsOnly.fullNameTextBlock = record.fullNameTextBlock;
    AddBytesBeyond(item, record, fieldsOnly);
}

// A full name written with its staff: the staff's text block, when it is
// a plain one (no bytes beyond its raw text number) that names a txbl
// raw text holding a text, and neither is written yet.
bool AddFullName(ScoreFileWriter& writer, ordered_json& item, uint16_t blockNumber) {
    const _dataid blockKey = simhost::OtherKey(blockNumber);
    const std::vector<uint8_t>* blockBytes = writer.Unwritten(NX_TAG_TEXT_BLOCK, blockKey, sizeof(EDTTextBlock));
    // Only blocks whose number passes IsListNumber are written inline.
    if (blockBytes == nullptr || !IsListNumber(blockNumber)) return false;
    const auto block = pdk::ReadPacked<EDTTextBlock>(blockBytes->data(), 0);
    EDTTextBlock plain{};
    plain.rawTextNumber = block.rawTextNumber;
    // The block must equal a zeroed block carrying only its raw text number. A negative raw number
    // is refused because OtherKey takes it as uint16_t.
    if (std::memcmp(&plain, &block, sizeof block) != 0 || block.rawTextNumber < 0) return false;
    const _dataid rawKey = simhost::OtherKey(static_cast<uint16_t>(block.rawTextNumber));
    const std::vector<uint8_t>* rawBytes = writer.document.records.Find(NX_TAG_RAW_TEXT, rawKey);
    std::string text;
    // The raw text must exist, must not be written yet, and must decode through AsText.
    if (rawBytes == nullptr || writer.IsWritten(NX_TAG_RAW_TEXT, rawKey) || !AsText(*rawBytes, text)) return false;
    item["fullName"] = text;
    item["fullNameTextBlock"] = blockNumber;
    item["fullNameRawText"] = pdk::Unpacked(block.rawTextNumber);
    // Both records are marked so they are not written again elsewhere.
    writer.MarkWritten(NX_TAG_TEXT_BLOCK, blockKey);
    writer.MarkWritten(NX_TAG_RAW_TEXT, rawKey);
    return true;
}

ordered_json SpecChanges(const std::vector<simhost::StaffSpecChanges::Change>& changes) {
    ordered_json list = ordered_json::array();
    for (const simhost::StaffSpecChanges::Change& change : changes) {
        ordered_json entry;
        entry["measure"] = change.measure;
        entry["position"] = change.position;
        // Changes of record size are written as named fields. Changes of any other size are
        // written whole as "bytes".
        if (change.bytes->size() == sizeof(EDTStaff)) {
            AddStaffFields(entry, pdk::ReadPacked<EDTStaff>(change.bytes->data(), 0), false);
        } else {
            entry["bytes"] = HexBytes(change.bytes->data(), change.bytes->size());
        }
        list.push_back(entry);
    }
    return list;
}

// A staff number, or an object when the staff has a record or changes.
void WriteStaves(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.BeginArray();
    for (int16_t staff : writer.document.staffBySlot) {
        const _dataid key = simhost::OtherKey(static_cast<uint16_t>(staff));
        const std::vector<uint8_t>* bytes = writer.Unwritten(NX_TAG_STAFF, key, sizeof(EDTStaff));
        const std::vector<simhost::StaffSpecChanges::Change> changes = writer.document.staffSpecs.OfStaff(staff);
        // With no unwritten record and no changes, the staff is written as a bare number, which
        // ReadStaves reads back as a number only.
        if (bytes == nullptr && changes.empty()) {
            out.Value(staff);
            continue;
        }
        ordered_json item;
        item["number"] = staff;
        // A staff that has changes but no record uses a zeroed record, so it has no name block and
        // no fields of its own.
        const EDTStaff record = bytes != nullptr ? pdk::ReadPacked<EDTStaff>(bytes->data(), 0) : EDTStaff{};
        if (bytes != nullptr) writer.MarkWritten(NX_TAG_STAFF, key);
        const uint16_t nameBlock = record.fullNameTextBlock;
        // When the name cannot be written inline, the block number is still written, so the
        // staff's link to its block survives.
        if (nameBlock != 0 && !AddFullName(writer, item, nameBlock)) item["fullNameTextBlock"] = nameBlock;
        AddStaffFields(item, record, true);
        if (!changes.empty()) item["specChanges"] = SpecChanges(changes);
        out.Value(item);
    }
    out.End();
}

void ReadLayers(ScoreFileReader& reader, const Fields& root, const Section& section) {
    const Value layers = ReadArray(root, section.name);
    // An empty list and a list over 32 layers both fail.
    if (layers.Size() == 0 || layers.Size() > kMaxLayers) {
        Fail(root.PathOf(section.name), "a score has 1 to " + std::to_string(kMaxLayers) + " layers");
    }
    // Cleared before filling, so the list holds exactly the given flags, in order.
    reader.document.shownLayers.clear();
    for (size_t i = 0; i < layers.Size(); ++i) {
        if (!layers[i].IsBoolean()) {
            Fail(root.PathOf(section.name) + "/" + std::to_string(i),
                 std::string("expected true or false, found ") + TypeName(layers[i]));
        }
        reader.document.shownLayers.push_back(layers[i].Boolean());
    }
}

void WriteLayers(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.Value(writer.document.shownLayers);
}

void ReadFonts(ScoreFileReader& reader, const Fields& root, const Section& section) {
    const Value fonts = root.Get(section.name);
    if (!fonts.IsObject()) {
        Fail(root.PathOf(section.name), std::string("expected an object, found ") + TypeName(fonts));
    }
    // Keys are taken in sorted order, which fixes which of two clashing keys gets the error.
    for (const std::string& numberText : SortedKeys(fonts)) {
        std::string path = root.PathOf(section.name) + "/" + PointerStep(numberText);
        // Only 1 to 3 digits pass, so stoi can neither throw nor overflow. For example, "", "-1"
        // and "1000" all fail here.
        bool isNumber = !numberText.empty() && numberText.size() <= 3;
        for (char c : numberText) isNumber = isNumber && c >= '0' && c <= '9';
        if (!isNumber || std::stoi(numberText) > 255) {
            Fail(path, "a font number is 0..255, found " + Quoted(numberText));
        }
        std::string name = ReadString(fonts[fonts.IndexOf(numberText)], path);
        if (name.size() > kMaxFontNameLength) Fail(path, "a font name has at most 255 bytes");
        if (name.find('\0') != std::string::npos) Fail(path, "a font name holds no zero byte");
        // "1" and "01" name the same font: one would silently replace the other.
        const auto number = static_cast<int16_t>(std::stoi(numberText));
        if (reader.document.fonts.count(number) != 0) {
            Fail(path, "font number " + std::to_string(number) + " is given twice");
        }
        reader.document.fonts[number] = name;
    }
}

void WriteFonts(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    ordered_json fonts = ordered_json::object();
    // Keys are written as decimal with no leading zeros, which ReadFonts reads back as the same
    // numbers.
    for (const auto& font : writer.document.fonts) fonts[std::to_string(font.first)] = font.second;
    out.Key(section.name);
    out.Value(fonts);
}

}  // namespace

// The error text that other sections use for a staff missing from "staves"; ReadCell is one of
// them.
std::string StaffNotInStaves(int16_t staff) {
    return "staff " + std::to_string(staff) + " is not in /" + kStavesSection.name;
}

// clang-format off
//                                  name           read when         needs
//                                  reader           list elements   after all others
//                                  writer           tags              row
const Section kDocumentIdSection  = {"documentId",  ReadWhen::Always, kNeedsNothing,
                                     ReadDocumentId,  nullptr,        nullptr,
                                     WriteDocumentId, kNoTags,          nullptr};
const Section kMeasuresSection    = {"measures",    ReadWhen::Always, kNeedsNothing,
                                     ReadMeasures,    nullptr,        nullptr,
                                     WriteMeasures,   kNoTags,          nullptr};
// ReadStaves runs in the usual order, and ReadStaffRecords runs after all other sections.
const Section kStavesSection      = {"staves",      ReadWhen::Always, kNeedsNothing,
                                     ReadStaves,      nullptr,        ReadStaffRecords,
                                     WriteStaves,     Tags(kStaffTags), nullptr};
const Section kShownLayersSection = {"shownLayers", ReadWhen::Given,  kNeedsNothing,
                                     ReadLayers,      nullptr,        nullptr,
                                     WriteLayers,     kNoTags,          nullptr};
const Section kFontsSection       = {"fonts",       ReadWhen::Given,  kNeedsNothing,
                                     ReadFonts,       nullptr,        nullptr,
                                     WriteFonts,      kNoTags,          nullptr};
// clang-format on

}  // namespace scorefile
