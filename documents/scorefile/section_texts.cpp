// Texts: "rawTexts" (txbl and txxp records: a text and a zero, or any bytes)
// and "textBlocks" (26-byte records naming a raw text). Staff full names
// (section_document.cpp) make records of both.
#include "sections.h"

namespace scorefile {

namespace {

// txbl records are written before txxp records. A raw text with no "tag" is read as txbl.
const uint32_t kRawTextTags[] = {NX_TAG_RAW_TEXT, NX_TAG_EXPRESSION_TEXT};
const uint32_t kTextBlockTags[] = {NX_TAG_TEXT_BLOCK};

void ReadRawText(ScoreFileReader& reader, const Value& value, size_t index, ListState&, const Section& section) {
    Fields text(value, ElementPath(section, index), {"number", "tag", "text", "bytes"});
    auto number = static_cast<int16_t>(ReadRange(text, "number", 0, 32767));
    uint32_t tag = NX_TAG_RAW_TEXT;
    if (text.Has("tag")) {
        tag = ReadTag(text.Get("tag"), text.PathOf("tag"));
        if (tag != NX_TAG_RAW_TEXT && tag != NX_TAG_EXPRESSION_TEXT) {
            Fail(text.PathOf("tag"), "a raw text is of tag \"txbl\" or \"txxp\", found " + Quoted(TagText(tag)));
        }
    }
    // Both present or both absent fail, so exactly one of "text" and "bytes" is given.
    if (text.Has("text") == text.Has("bytes")) Fail(text.Path(), "give either \"text\" or \"bytes\"");
    std::vector<uint8_t> bytes =
        text.Has("text") ? TextRecord(ReadString(text.Get("text"), text.PathOf("text")), text.PathOf("text"))
                         : ReadHexBytes(text.Get("bytes"), text.PathOf("bytes"), 0);
    PutRawText(reader, tag, number, std::move(bytes), text.PathOf("number"));
}

// Keys already written by another section are skipped. So are keys with a nonzero inci and keys
// whose number is above 32767, since the reader cannot name those.
void WriteRawTexts(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.BeginArray(true);
    for (uint32_t tag : kRawTextTags) {
        for (const _dataid& key : writer.document.records.Keys(tag)) {
            if (writer.IsWritten(tag, key) || key.other.inci != 0 || key.other.cmper > 32767) continue;
            const std::vector<uint8_t>* bytes = writer.document.records.Find(tag, key);
            ordered_json item;
            item["number"] = pdk::Unpacked(key.other.cmper);
            if (tag != NX_TAG_RAW_TEXT) item["tag"] = TagText(tag);
            std::string text;
            // A text-shaped record is written as "text" and anything else as "bytes". Reading the
            // "text" back through TextRecord restores the same bytes.
            if (AsText(*bytes, text)) {
                item["text"] = text;
            } else {
                item["bytes"] = HexBytes(bytes->data(), bytes->size());
            }
            out.Value(item);
            writer.MarkWritten(tag, key);
        }
    }
    out.End();
}

// When "bytes" is absent, "rawText" is required. When "bytes" is given, "rawText" only overrides
// the value the base record holds.
void ReadTextBlock(ScoreFileReader& reader, const Value& value, size_t index, ListState&, const Section& section) {
    Fields block(value, ElementPath(section, index), {"number", "rawText", "bytes"});
    auto number = static_cast<uint16_t>(ReadRange(block, "number", 1, 65534));
    EDTTextBlock record = reader.ReadRecordBase<EDTTextBlock>(block);
    record.rawTextNumber = block.Has("bytes") ? ReadOptionalField<int16_t>(block, "rawText", record.rawTextNumber)
                                              : ReadField<int16_t>(block, "rawText");
    PutTextBlock(reader, number, record, block.PathOf("number"));
}

void WriteTextBlocks(ScoreFileWriter& writer, JsonWriter& out, const Section& section) {
    out.Key(section.name);
    out.BeginArray(true);
    // IsListNumber decides which text-block numbers are written here. The lambda copies
    // rawTextNumber into fieldsOnly, the record as the reader would rebuild it from "rawText".
    WriteNumberedRecords<EDTTextBlock>(writer, out, NX_TAG_TEXT_BLOCK, IsListNumber,
                                       [](const EDTTextBlock& record, ordered_json& item, EDTTextBlock& fieldsOnly) {
                                           item["rawText"] = pdk::Unpacked(record.rawTextNumber);
                                           fieldsOnly.rawTextNumber = record.rawTextNumber;
                                       });
    out.End();
}

}  // namespace

// Appends the terminating zero; for example, "ab" becomes the three bytes 'a', 'b', 0. An inner
// zero is refused because it could not round-trip as text.
std::vector<uint8_t> TextRecord(const std::string& text, const std::string& path) {
    if (text.find('\0') != std::string::npos) Fail(path, "a text holds no zero byte; give \"bytes\" instead");
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The number is stored as the key's cmper with inci 0. ClaimKey runs before Put so a duplicate key
// fails at the given path.
void PutRawText(ScoreFileReader& reader, uint32_t tag, int16_t number, std::vector<uint8_t> bytes,
                const std::string& path) {
    _dataid key = simhost::OtherKey(static_cast<uint16_t>(number));
    reader.ClaimKey(tag, key, path, "raw text " + TagText(tag) + " " + std::to_string(number));
    reader.document.records.Put(tag, key, std::move(bytes));
}

void PutTextBlock(ScoreFileReader& reader, uint16_t number, const EDTTextBlock& record, const std::string& path) {
    _dataid key = simhost::OtherKey(number);
    reader.ClaimKey(NX_TAG_TEXT_BLOCK, key, path, "text block " + std::to_string(number));
    reader.document.records.PutRecord(NX_TAG_TEXT_BLOCK, key, record);
}

// Accepts only a record ending in its single zero whose text ordered_json can dump. dump throws on
// invalid UTF-8, which sends such records to "bytes". An empty vector fails, while a lone zero
// gives an empty text.
bool AsText(const std::vector<uint8_t>& bytes, std::string& text) {
    if (bytes.empty() || bytes.back() != 0) return false;
    text.assign(bytes.begin(), bytes.end() - 1);
    if (text.find('\0') != std::string::npos) return false;
    try {
        (void)ordered_json(text).dump();
    } catch (const ordered_json::exception&) {
        return false;
    }
    return true;
}

const Section kRawTextsSection = {"rawTexts",    ReadWhen::GivenAfterGenericRecords,
                                  kNeedsNothing, nullptr,
                                  ReadRawText,   nullptr,
                                  WriteRawTexts, Tags(kRawTextTags),
                                  nullptr};
const Section kTextBlocksSection = {"textBlocks",    ReadWhen::GivenAfterGenericRecords,
                                    kNeedsNothing,   nullptr,
                                    ReadTextBlock,   nullptr,
                                    WriteTextBlocks, Tags(kTextBlockTags),
                                    nullptr};

}  // namespace scorefile
