// Articulations: "articulationDefinitions" (48-byte records, inci 0, in host
// order) and the articulations of each entry (10-byte records, incidences from
// 0 without gaps), which are read and written with their entry.
#include "sections.h"

namespace scorefile {

namespace {

// The tags this section answers for; the generic "records" section also lists the unwritten
// records of every section's tags, so a definition that WriteNumberedRecords leaves out still
// appears there.
const uint32_t kDefinitionTags[] = {NX_TAG_ARTICULATION_DEF};

// A font by number, or by a name of /fonts that names one font only.
uint8_t ReadFont(const simhost::Document& document, const Fields& fields) {
    const Value font = fields.Get("font");
    // A value that is not a string, or a string that reads as a hexadecimal number, goes through
    // ReadInteger with the range 0..255; only other strings are looked up as font names.
    if (!font.IsString() || IsHexNumber(font.Text())) {
        return static_cast<uint8_t>(ReadInteger(font, fields.PathOf("font"), 0, 255));
    }
    const std::string name(font.Text());
    std::vector<int16_t> numbers;
    // Collects every font number whose name matches exactly, in the map's iteration order, so the
    // error below names the first two matches in that order.
    for (const auto& known : document.fonts) {
        if (known.second == name) numbers.push_back(known.first);
    }
    // Fail ends the reading in both cases, so by the return numbers holds exactly one match.
    if (numbers.empty()) {
        Fail(fields.PathOf("font"), "font " + Quoted(name) + " is not in /" + kFontsSection.name);
    }
    if (numbers.size() > 1) {
        Fail(fields.PathOf("font"), "font " + Quoted(name) + " names fonts " + std::to_string(numbers[0]) + " and " +
                                        std::to_string(numbers[1]) + "; give the number");
    }
    // Fonts read by ReadFonts are numbered 0..255, so this cast keeps their number.
    return static_cast<uint8_t>(numbers[0]);
}

// The font's name when it names that font only (and does not read as a
// number), else its number.
ordered_json FontOf(const simhost::Document& document, uint8_t number) {
    auto found = document.fonts.find(number);
    if (found != document.fonts.end()) {
        size_t sameName = 0;
        // A name is written only when ReadFont would read it back to this number. For example,
        // fonts {1: "Times", 2: "Times"} make FontOf(1) write 1, because ReadFont refuses "Times"
        // as naming two fonts.
        for (const auto& font : document.fonts) sameName += font.second == found->second ? 1 : 0;
        if (sameName == 1 && !IsHexNumber(found->second)) return found->second;
    }
    // Unknown numbers and ambiguous names fall back to the number itself, which ReadFont reads
    // with ReadInteger.
    return number;
}

void ReadDefinition(ScoreFileReader& reader, const Value& value, size_t index, ListState& state,
                    const Section& section) {
    Fields definition(value, ElementPath(section, index),
                      {"number", "font", "character", "size", "defaultVertical", "flags", "autoPosition", "bytes"});
    // Definition numbers run 1..65534. state.seen keeps the list index where each number first
    // appeared, so a duplicate's error names both places.
    auto number = static_cast<uint16_t>(ReadRange(definition, "number", 1, 65534));
    size_t earlier = 0;
    if (!state.seen.Add(number, index, earlier)) {
        Fail(definition.PathOf("number"),
             "definition number " + std::to_string(number) + " is already used at " + ElementPath(section, earlier));
    }

    // The base record comes first. Each named field below overwrites it only when it is given, and
    // an absent field keeps the base's value.
    EDTArticulationDef record = reader.ReadRecordBase<EDTArticulationDef>(definition);
    if (definition.Has("font")) record.mainFont = ReadFont(reader.document, definition);
    if (definition.Has("character")) {
        record.mainChar = static_cast<uint8_t>(ReadRange(definition, "character", 0, 255));
    }
    if (definition.Has("size")) record.mainSize = static_cast<uint8_t>(ReadRange(definition, "size", 0, 255));
    record.defaultVertPos = ReadOptionalField<int16_t>(definition, "defaultVertical", record.defaultVertPos);
    record.symbolFlags = ReadOptionalField<uint8_t>(definition, "flags", record.symbolFlags);
    record.autoPosWord = ReadOptionalField<uint16_t>(definition, "autoPosition", record.autoPosWord);
    reader.RefuseGenericHolder(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number));
    reader.document.records.PutRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number), record);
}

void WriteDefinitions(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.BeginArray();
    const simhost::Document& document = writer.document;
    // Each definition record whose number passes IsListNumber goes through the lambda. The lambda
    // fills item with the named fields and copies exactly those fields into fieldsOnly.
    WriteNumberedRecords<EDTArticulationDef>(
        writer, out, NX_TAG_ARTICULATION_DEF, IsListNumber,
        [&document](const EDTArticulationDef& record, ordered_json& item, EDTArticulationDef& fieldsOnly) {
            // Written by name where FontOf allows it, so ReadDefinition's ReadFont reads it back
            // to the same number.
            item["font"] = FontOf(document, record.mainFont);
            item["character"] = pdk::Unpacked(record.mainChar);
            item["size"] = pdk::Unpacked(record.mainSize);
            item["defaultVertical"] = pdk::Unpacked(record.defaultVertPos);
            item["flags"] = pdk::Unpacked(record.symbolFlags);
            // Left out when zero. On reading, the base record's value then stands.
            if (record.autoPosWord != 0) item["autoPosition"] = pdk::Unpacked(record.autoPosWord);
            // The fields above, set on a zero record, give the record back
            // unless other bytes hold something.
            fieldsOnly.mainChar = record.mainChar;
            fieldsOnly.mainFont = record.mainFont;
            fieldsOnly.mainSize = record.mainSize;
            fieldsOnly.defaultVertPos = record.defaultVertPos;
            fieldsOnly.symbolFlags = record.symbolFlags;
            fieldsOnly.autoPosWord = record.autoPosWord;
        });
    out.End();
}

}  // namespace

// An entry's articulation: each field with a key bit of its own (KeyBit).
constexpr std::string_view kArticulationFields[] = {"definition", "horizontal", "vertical", "bytes"};
// Checked at compile time: each of these fields must have its own key bit.
static_assert(DistinctKeyBits(kArticulationFields));

void ReadEntryArticulation(ScoreFileReader& reader, const Value& value, const std::string& path, int32_t entryNumber,
                           int16_t inci) {
    Fields fields(value, path, kArticulationFields);
    EDTArticulation record = reader.ReadRecordBase<EDTArticulation>(fields);
    // With "bytes" given, "definition" may be left out and the base's articID stands. Without
    // "bytes", "definition" is required.
    record.articID = fields.Has("bytes") ? ReadOptionalField<int16_t>(fields, "definition", record.articID)
                                         : ReadField<int16_t>(fields, "definition");
    record.horzPos = ReadOptionalField<int16_t>(fields, "horizontal", record.horzPos);
    record.vertPos = ReadOptionalField<int16_t>(fields, "vertical", record.vertPos);
    // ReadEntry passes the array index as inci. Incidences therefore run 0, 1, 2... with no gap,
    // which is what EntryArticulations walks.
    reader.document.records.PutRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci), record);
}

ordered_json EntryArticulations(ScoreFileWriter& writer, int32_t entryNumber) {
    ordered_json articulations = ordered_json::array();
    // Stops at the first missing record or the first record with the wrong size. Records past that
    // point stay unmarked, so the generic records section writes them in hexadecimal instead.
    for (int16_t inci = 0; inci < 32767; ++inci) {
        const _dataid key = simhost::EntryDetailKey(entryNumber, inci);
        const std::vector<uint8_t>* bytes = writer.document.records.Find(NX_TAG_ARTICULATION, key);
        EDTArticulation record;
        // The size is checked before GetRecord copies sizeof record bytes into record.
        if (bytes == nullptr || bytes->size() != sizeof record) break;
        writer.document.records.GetRecord(NX_TAG_ARTICULATION, key, record);
        ordered_json articulation;
        articulation["definition"] = pdk::Unpacked(record.articID);
        articulation["horizontal"] = pdk::Unpacked(record.horzPos);
        articulation["vertical"] = pdk::Unpacked(record.vertPos);
        // Only the three named fields are copied onto a zeroed record. AddBytesBeyond then gets
        // the same pairing of record and fieldsOnly as the definitions use.
        EDTArticulation fieldsOnly{};
        fieldsOnly.articID = record.articID;
        fieldsOnly.horzPos = record.horzPos;
        fieldsOnly.vertPos = record.vertPos;
        AddBytesBeyond(articulation, record, fieldsOnly);
        articulations.push_back(articulation);
        // Marked as written, so the generic records section does not write it a second time.
        writer.MarkWritten(NX_TAG_ARTICULATION, key);
    }
    return articulations;
}

// After the fonts, which a definition may name.
const Section kArticulationDefinitionsSection = {
    "articulationDefinitions", ReadWhen::Given, {SectionId::Fonts}, nullptr, ReadDefinition, nullptr, WriteDefinitions,
    Tags(kDefinitionTags),     nullptr};

}  // namespace scorefile
