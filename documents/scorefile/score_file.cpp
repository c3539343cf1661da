#include "score_file.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "input_file.h"
#include "pdk/entry_flags.h"
#include "simhost/staves.h"

namespace simhost {

namespace {

// Objects keep their fields in a vector, in file order: a parsed score of a
// million entries takes about half the memory of a tree per object. Lookups
// by name scan a few fields; where the reading walks an object's fields it
// takes them in byte order (SortedKeys), so faults are found in the same order
// whatever order the file gives.
using json = nlohmann::ordered_json;
using ordered_json = nlohmann::ordered_json;

constexpr size_t kMaxLayers = 32;
constexpr size_t kMaxFontNameLength = 255;

// The fields of a staff given as an object in "staves".
const std::initializer_list<const char*> kStaffFields = {"number",   "fullName", "fullNameTextBlock", "fullNameRawText",
                                                         "transposition", "bytes", "specChanges"};

const uint32_t kStaffListTags[] = {NX_TAG_STAFFLIST_DC, NX_TAG_STAFFLIST_DC_LOWER, NX_TAG_STAFFLIST_IO,
                                   NX_TAG_STAFFLIST_IO_LOWER};

// Every tag of the staff and text records that score files write readably.
const uint32_t kStaffAndTextTags[] = {NX_TAG_RAW_TEXT,     NX_TAG_EXPRESSION_TEXT,    NX_TAG_TEXT_BLOCK,
                                      NX_TAG_STAFF,        NX_TAG_CLEF_DEF,           NX_TAG_STAFFLIST_DC,
                                      NX_TAG_STAFFLIST_DC_LOWER, NX_TAG_STAFFLIST_IO, NX_TAG_STAFFLIST_IO_LOWER};

bool IsStaffListTag(uint32_t tag) {
    for (uint32_t known : kStaffListTags) {
        if (known == tag) return true;
    }
    return false;
}

// A fault in the file: where (a JSON pointer into the document) and what.
struct Fault {
    std::string path;
    std::string what;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw Fault{path, what}; }

// Offending input is quoted by its first bytes only: a field name or text of
// megabytes must not make a message of megabytes.
constexpr size_t kQuotedBytes = 40;

// The first bytes of a text, cut before a UTF-8 continuation byte so that no
// character is split, with "..." and the full length when something was cut.
std::string Excerpt(const std::string& text) {
    if (text.size() <= kQuotedBytes) return text;
    size_t end = kQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...(" + std::to_string(text.size()) + " bytes)";
}

std::string Quoted(const std::string& text) { return "\"" + Excerpt(text) + "\""; }

// A key as a JSON pointer step: "~" and "/" escaped, long keys cut.
std::string PointerStep(const std::string& key) {
    std::string step;
    for (char c : Excerpt(key)) {
        if (c == '~') {
            step += "~0";
        } else if (c == '/') {
            step += "~1";
        } else {
            step += c;
        }
    }
    return step;
}

const char* TypeName(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number with a fraction";
        default: return "a value of another kind";
    }
}

std::vector<std::string> SortedKeys(const json& object) {
    std::vector<std::string> keys;
    keys.reserve(object.size());
    for (const auto& item : object.items()) keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// An object of known fields: unknown fields are faults, required ones must be
// there.
class Fields {
public:
    Fields(const json& value, std::string path, std::initializer_list<const char*> known)
        : Fields(value, std::move(path), std::vector<const char*>(known)) {}
    Fields(const json& value, std::string path, const std::vector<const char*>& known)
        : value_(value), path_(std::move(path)) {
        if (!value.is_object()) Fail(Where(), std::string("expected an object, found ") + TypeName(value));
        for (const auto& item : value.items()) {
            bool isKnown = false;
            for (const char* name : known) isKnown = isKnown || item.key() == name;
            if (!isKnown) Fail(Where(), "unknown field " + Quoted(FirstUnknown(known)));
        }
    }
    bool Has(const char* name) const { return value_.contains(name); }
    const json& Get(const char* name) const {
        if (!Has(name)) Fail(Where(), std::string("missing field ") + Quoted(name));
        return value_.at(name);
    }
    std::string PathOf(const char* name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string Where() const { return path_; }
    // Of several unknown fields, the first in byte order is reported.
    std::string FirstUnknown(const std::vector<const char*>& known) const {
        for (const std::string& key : SortedKeys(value_)) {
            if (std::none_of(known.begin(), known.end(), [&key](const char* name) { return key == name; })) return key;
        }
        return {};
    }
    const json& value_;
    std::string path_;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHexNumber(const std::string& text) { return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// "0x" and 1 to 16 hexadecimal digits.
uint64_t ParseHexNumber(const std::string& text, const std::string& path) {
    if (!IsHexNumber(text) || text.size() > 18) {
        Fail(path, "expected an integer or \"0x\" and up to 16 hexadecimal digits, found " + Quoted(text));
    }
    uint64_t value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        int digit = HexDigit(text[i]);
        if (digit < 0) Fail(path, "expected hexadecimal digits after \"0x\", found " + Quoted(text));
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

int64_t ReadInteger(const json& value, const std::string& path, int64_t min, int64_t max) {
    int64_t number = 0;
    if (value.is_number_unsigned()) {
        uint64_t unsignedNumber = value.get<uint64_t>();
        if (unsignedNumber > static_cast<uint64_t>(max)) {
            Fail(path, "value " + std::to_string(unsignedNumber) + " is outside " + std::to_string(min) + ".." +
                           std::to_string(max));
        }
        number = static_cast<int64_t>(unsignedNumber);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else if (value.is_string()) {
        uint64_t unsignedNumber = ParseHexNumber(value.get<std::string>(), path);
        if (unsignedNumber > static_cast<uint64_t>(max)) {
            Fail(path, "value " + value.get<std::string>() + " is outside " + std::to_string(min) + ".." +
                           std::to_string(max));
        }
        number = static_cast<int64_t>(unsignedNumber);
    } else {
        Fail(path, std::string("expected an integer, found ") + TypeName(value));
    }
    if (number < min || number > max) {
        Fail(path, "value " + std::to_string(number) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return number;
}

template <typename T>
T ReadField(const Fields& fields, const char* name) {
    return static_cast<T>(ReadInteger(fields.Get(name), fields.PathOf(name), std::numeric_limits<T>::min(),
                                      std::numeric_limits<T>::max()));
}

template <typename T>
T ReadOptionalField(const Fields& fields, const char* name, T fallback) {
    return fields.Has(name) ? ReadField<T>(fields, name) : fallback;
}

int64_t ReadRange(const Fields& fields, const char* name, int64_t min, int64_t max) {
    return ReadInteger(fields.Get(name), fields.PathOf(name), min, max);
}

const json& ReadArray(const Fields& fields, const char* name) {
    const json& value = fields.Get(name);
    if (!value.is_array()) Fail(fields.PathOf(name), std::string("expected an array, found ") + TypeName(value));
    return value;
}

std::string ReadString(const json& value, const std::string& path) {
    if (!value.is_string()) Fail(path, std::string("expected a string, found ") + TypeName(value));
    return value.get<std::string>();
}

// Hexadecimal digits, two per byte; spaces between bytes are allowed.
std::vector<uint8_t> ReadHexBytes(const json& value, const std::string& path, size_t expectedSize) {
    std::string text = ReadString(value, path);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        int high = HexDigit(text[i]);
        int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0) Fail(path, "expected pairs of hexadecimal digits, found " + Quoted(text));
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
    }
    if (expectedSize != 0 && bytes.size() != expectedSize) {
        Fail(path, "expected " + std::to_string(expectedSize) + " bytes, found " + std::to_string(bytes.size()));
    }
    return bytes;
}

uint32_t ReadTag(const json& value, const std::string& path) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (IsHexNumber(text)) return static_cast<uint32_t>(ReadInteger(value, path, 0, 0xFFFFFFFF));
        if (text.size() != 4) Fail(path, "expected four characters or \"0x\" and hexadecimal digits, found " + Quoted(text));
        return MakeTag(text[0], text[1], text[2], text[3]);
    }
    return static_cast<uint32_t>(ReadInteger(value, path, 0, 0xFFFFFFFF));
}

// Readable record lists ------------------------------------------------------
//
// Each list of the file that carries one kind of record: its tag, how its key
// is given, its size and the fields read and written at fixed offsets. The
// reader and the writer both work from these tables.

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
    uint8_t width;   // 1, 2 or 4 bytes, little-endian
    bool isSigned;
    int8_t stored;   // the record stores the value plus this, wrapping at the width
    bool hex;        // written as "0x" and hexadecimal digits
    bool required;   // unless "bytes" is given
};

struct RecordKind {
    const char* list;
    NXTAG tag;
    KeyShape key;
    size_t size;       // the record's size; with a description, the size of its head
    bool description;  // a zero-terminated "description" text follows the head
    const ScoreField* fields;
    size_t fieldCount;
};

constexpr ScoreField kMeasureFields[] = {
    {"auxFlags", offsetof(EDTMeasure, auxFlags), 2, false, 0, true, false},
    {"meFlags", offsetof(EDTMeasure, meFlags), 2, false, 0, true, false},
    {"newFlags", offsetof(EDTMeasure, newFlags), 2, false, 0, true, false},
    {"keySignature", offsetof(EDTMeasure, keySignature), 2, true, 0, false, false},
    {"timeBeats", offsetof(EDTMeasure, timeBeats), 2, true, 0, false, false},
    {"timeBeatDuration", offsetof(EDTMeasure, timeBeatDuration), 2, true, 0, false, false},
};
constexpr ScoreField kRegionFields[] = {
    {"startMeasure", offsetof(EDTMeasNumberRegion, startMeas), 2, true, 0, false, true},
    {"endMeasure", offsetof(EDTMeasNumberRegion, endMeasPlus1), 2, true, 1, false, true},
    {"startNumber", offsetof(EDTMeasNumberRegion, startNumberMinus1), 2, true, -1, false, true},
};
constexpr ScoreField kOldRegionFields[] = {
    {"startMeasure", offsetof(EDTMeasNumberRegionOld, startMeas), 2, true, 0, false, true},
    {"endMeasure", offsetof(EDTMeasNumberRegionOld, endMeasPlus1), 2, true, 1, false, true},
    {"startNumber", offsetof(EDTMeasNumberRegionOld, startNumberMinus1), 2, true, -1, false, true},
};
constexpr ScoreField kPageFields[] = {
    {"firstSystem", offsetof(EDTPage, firstSystem), 2, true, 0, false, true},
};
constexpr ScoreField kExpressionFields[] = {
    {"definition", offsetof(EDTExpression, definition), 2, false, 0, false, true},
    {"staff", offsetof(EDTExpression, staff), 2, true, 0, false, true},
    {"flags", offsetof(EDTExpression, flags), 2, false, 0, true, false},
    {"staffList", offsetof(EDTExpression, staffList), 2, false, 0, false, false},
};
constexpr ScoreField kTextExpressionDefFields[] = {
    {"textBlock", offsetof(EDTTextExpressionDefHead, textBlock), 2, false, 0, false, true},
    {"category", offsetof(EDTTextExpressionDefHead, categoryWord), 2, false, 0, false, false},
};
constexpr ScoreField kMidiExpressionFields[] = {
    {"position", offsetof(EDTMidiExpression, position), 4, true, 0, false, true},
    {"status", offsetof(EDTMidiExpression, status), 1, false, 0, true, true},
    {"controller", offsetof(EDTMidiExpression, controller), 2, true, 0, false, false},
    {"value", offsetof(EDTMidiExpression, value), 2, true, 0, false, false},
};

#define SCORE_FIELDS(table) table, sizeof table / sizeof table[0]
constexpr RecordKind kMeasureKind = {"measureRecords", NX_TAG_MEASURE, KeyShape::Measure, sizeof(EDTMeasure), false,
                                     SCORE_FIELDS(kMeasureFields)};
constexpr RecordKind kRegionKind = {"measureNumberRegions", NX_TAG_MEASNUM_REGION, KeyShape::Number,
                                    sizeof(EDTMeasNumberRegion), false, SCORE_FIELDS(kRegionFields)};
constexpr RecordKind kOldRegionKind = {"measureNumberRegions", NX_TAG_MEASNUM_REGION, KeyShape::Number,
                                       sizeof(EDTMeasNumberRegionOld), false, SCORE_FIELDS(kOldRegionFields)};
constexpr RecordKind kPageKind = {"pages", NX_TAG_PAGE, KeyShape::Number, sizeof(EDTPage), false,
                                  SCORE_FIELDS(kPageFields)};
constexpr RecordKind kExpressionKind = {"expressions", NX_TAG_EXPRESSION, KeyShape::MeasureInci, sizeof(EDTExpression),
                                        false, SCORE_FIELDS(kExpressionFields)};
constexpr RecordKind kTextExpressionDefKind = {"textExpressionDefinitions", NX_TAG_TEXTEXPR_DEF, KeyShape::Number,
                                               sizeof(EDTTextExpressionDefHead), true,
                                               SCORE_FIELDS(kTextExpressionDefFields)};
constexpr RecordKind kMidiExpressionKind = {"midiExpressions", NX_TAG_MIDI_EXPRESSION, KeyShape::CellInci,
                                            sizeof(EDTMidiExpression), false, SCORE_FIELDS(kMidiExpressionFields)};
#undef SCORE_FIELDS

// The readable lists in the order of the file; the measure-number region
// layout is the host version's.
std::vector<const RecordKind*> RecordKinds(uint32_t hostVersion) {
    const RecordKind* region = hostVersion >= NX_MEASNUM_REGION_LONG_VERSION ? &kRegionKind : &kOldRegionKind;
    return {&kMeasureKind, region, &kPageKind, &kExpressionKind, &kTextExpressionDefKind, &kMidiExpressionKind};
}

int64_t FieldMin(const ScoreField& field) { return field.isSigned ? -(int64_t{1} << (8 * field.width - 1)) : 0; }

int64_t FieldMax(const ScoreField& field) {
    return field.isSigned ? (int64_t{1} << (8 * field.width - 1)) - 1 : (int64_t{1} << (8 * field.width)) - 1;
}

void StoreField(std::vector<uint8_t>& record, const ScoreField& field, int64_t value) {
    auto raw = static_cast<uint64_t>(value + field.stored);
    for (uint8_t i = 0; i < field.width; ++i) record[field.offset + i] = static_cast<uint8_t>(raw >> (8 * i));
}

int64_t LoadField(const std::vector<uint8_t>& record, const ScoreField& field) {
    uint64_t raw = 0;
    for (uint8_t i = 0; i < field.width; ++i) raw |= static_cast<uint64_t>(record[field.offset + i]) << (8 * i);
    const uint64_t mask = (uint64_t{1} << (8 * field.width)) - 1;
    raw = (raw - static_cast<uint64_t>(static_cast<int64_t>(field.stored))) & mask;
    if (field.isSigned && raw > static_cast<uint64_t>(FieldMax(field))) return static_cast<int64_t>(raw) - static_cast<int64_t>(mask) - 1;
    return static_cast<int64_t>(raw);
}

// The key names a list's items carry besides their fields.
std::vector<const char*> KeyNames(KeyShape shape) {
    switch (shape) {
        case KeyShape::Number: return {"number"};
        case KeyShape::Measure: return {"measure"};
        case KeyShape::MeasureInci: return {"measure", "inci"};
        case KeyShape::CellInci: return {"measure", "staff", "inci"};
    }
    return {};
}

class ScoreReader {
public:
    explicit ScoreReader(Document& document) : document_(document) {}

    void Read(const json& root, std::set<uint32_t>& genericTags) {
        std::vector<const char*> known = {"documentId", "measures", "staves", "shownLayers", "fonts",
                                          "articulationDefinitions", "cells", "records", "rawTexts", "textBlocks",
                                          "clefDefinitions", "staffLists"};
        const std::vector<const RecordKind*> kinds = RecordKinds(document_.hostVersion);
        for (const RecordKind* kind : kinds) known.push_back(kind->list);
        Fields fields(root, "", known);
        document_.id = ReadOptionalField<int16_t>(fields, "documentId", 1);
        document_.measureCount = static_cast<int16_t>(ReadRange(fields, "measures", 1, 32767));
        ReadStaves(fields);
        if (fields.Has("shownLayers")) ReadLayers(fields);
        if (fields.Has("fonts")) ReadFonts(fields);
        if (fields.Has("articulationDefinitions")) ReadDefinitions(fields);
        if (fields.Has("cells")) ReadCells(fields);
        for (const RecordKind* kind : kinds) {
            if (fields.Has(kind->list)) ReadRecordList(fields, *kind);
        }
        if (fields.Has("records")) ReadRecords(fields, genericTags);
        // After the generic records, so that a readable record and a generic
        // one with the same key are caught, and numbers chosen for full names
        // are free.
        if (fields.Has("rawTexts")) ReadRawTexts(fields);
        if (fields.Has("textBlocks")) ReadTextBlocks(fields);
        if (fields.Has("clefDefinitions")) ReadClefDefinitions(fields);
        if (fields.Has("staffLists")) ReadStaffLists(fields);
        ReadStaffRecords(fields);
    }

private:
    void ReadStaves(const Fields& fields) {
        const json& staves = ReadArray(fields, "staves");
        if (staves.empty()) Fail(fields.PathOf("staves"), "a score has at least one staff");
        document_.staffBySlot.clear();
        for (size_t i = 0; i < staves.size(); ++i) {
            std::string path = fields.PathOf("staves") + "/" + std::to_string(i);
            int16_t staff;
            if (staves[i].is_object()) {
                Fields object(staves[i], path, kStaffFields);
                staff = static_cast<int16_t>(ReadRange(object, "number", 1, 32767));
                path = object.PathOf("number");
            } else {
                staff = static_cast<int16_t>(ReadInteger(staves[i], path, 1, 32767));
            }
            if (HasStaff(staff)) Fail(path, "staff " + std::to_string(staff) + " is listed twice");
            document_.staffBySlot.push_back(staff);
            staves_.insert(staff);
        }
    }

    void ReadLayers(const Fields& fields) {
        const json& layers = ReadArray(fields, "shownLayers");
        if (layers.empty() || layers.size() > kMaxLayers) {
            Fail(fields.PathOf("shownLayers"), "a score has 1 to " + std::to_string(kMaxLayers) + " layers");
        }
        document_.shownLayers.clear();
        for (size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i].is_boolean()) {
                Fail(fields.PathOf("shownLayers") + "/" + std::to_string(i),
                     std::string("expected true or false, found ") + TypeName(layers[i]));
            }
            document_.shownLayers.push_back(layers[i].get<bool>());
        }
    }

    void ReadFonts(const Fields& fields) {
        const json& fonts = fields.Get("fonts");
        if (!fonts.is_object()) Fail(fields.PathOf("fonts"), std::string("expected an object, found ") + TypeName(fonts));
        for (const std::string& numberText : SortedKeys(fonts)) {
            std::string path = fields.PathOf("fonts") + "/" + PointerStep(numberText);
            bool isNumber = !numberText.empty() && numberText.size() <= 3;
            for (char c : numberText) isNumber = isNumber && c >= '0' && c <= '9';
            if (!isNumber || std::stoi(numberText) > 255) {
                Fail(path, "a font number is 0..255, found " + Quoted(numberText));
            }
            std::string name = ReadString(fonts.at(numberText), path);
            if (name.size() > kMaxFontNameLength) Fail(path, "a font name has at most 255 bytes");
            if (name.find('\0') != std::string::npos) Fail(path, "a font name holds no zero byte");
            // "1" and "01" name the same font: one would silently replace the other.
            const auto number = static_cast<int16_t>(std::stoi(numberText));
            if (document_.fonts.count(number) != 0) {
                Fail(path, "font number " + std::to_string(number) + " is given twice");
            }
            document_.fonts[number] = name;
        }
    }

    uint8_t ReadFont(const Fields& fields) {
        const json& font = fields.Get("font");
        if (!font.is_string() || IsHexNumber(font.get<std::string>())) {
            return static_cast<uint8_t>(ReadInteger(font, fields.PathOf("font"), 0, 255));
        }
        std::string name = font.get<std::string>();
        std::vector<int16_t> numbers;
        for (const auto& known : document_.fonts) {
            if (known.second == name) numbers.push_back(known.first);
        }
        if (numbers.empty()) Fail(fields.PathOf("font"), "font " + Quoted(name) + " is not in /fonts");
        if (numbers.size() > 1) {
            Fail(fields.PathOf("font"), "font " + Quoted(name) + " names fonts " + std::to_string(numbers[0]) + " and " +
                                            std::to_string(numbers[1]) + "; give the number");
        }
        return static_cast<uint8_t>(numbers[0]);
    }

    void ReadDefinitions(const Fields& fields) {
        const json& definitions = ReadArray(fields, "articulationDefinitions");
        std::map<uint16_t, std::string> seen;
        for (size_t i = 0; i < definitions.size(); ++i) {
            Fields definition(definitions[i], fields.PathOf("articulationDefinitions") + "/" + std::to_string(i),
                              {"number", "font", "character", "size", "defaultVertical", "flags", "autoPosition",
                               "bytes"});
            auto number = static_cast<uint16_t>(ReadRange(definition, "number", 1, 65534));
            auto first = seen.find(number);
            if (first != seen.end()) {
                Fail(definition.PathOf("number"),
                     "definition number " + std::to_string(number) + " is already used at " + first->second);
            }
            seen[number] = definition.Path();

            EDTArticulationDef record{};
            if (definition.Has("bytes")) {
                std::vector<uint8_t> bytes =
                    ReadHexBytes(definition.Get("bytes"), definition.PathOf("bytes"), sizeof record);
                memcpy(&record, bytes.data(), sizeof record);
            }
            if (definition.Has("font")) record.mainFont = ReadFont(definition);
            if (definition.Has("character")) record.mainChar = static_cast<uint8_t>(ReadRange(definition, "character", 0, 255));
            if (definition.Has("size")) record.mainSize = static_cast<uint8_t>(ReadRange(definition, "size", 0, 255));
            record.defaultVertPos = ReadOptionalField<int16_t>(definition, "defaultVertical", record.defaultVertPos);
            record.symbolFlags = ReadOptionalField<uint8_t>(definition, "flags", record.symbolFlags);
            record.autoPosWord = ReadOptionalField<uint16_t>(definition, "autoPosition", record.autoPosWord);
            Put(NX_TAG_ARTICULATION_DEF, OtherKey(number), &record, sizeof record);
        }
    }

    void ReadCells(const Fields& fields) {
        const json& cells = ReadArray(fields, "cells");
        std::map<EntryStore::CellKey, std::string> seenCells;
        for (size_t i = 0; i < cells.size(); ++i) {
            Fields cell(cells[i], fields.PathOf("cells") + "/" + std::to_string(i),
                        {"measure", "staff", "layer", "entries"});
            auto measure = static_cast<int16_t>(ReadRange(cell, "measure", 1, document_.measureCount));
            auto staff = ReadField<int16_t>(cell, "staff");
            if (!HasStaff(staff)) {
                Fail(cell.PathOf("staff"), "staff " + std::to_string(staff) + " is not in /staves");
            }
            auto layer = static_cast<int16_t>(
                ReadRange(cell, "layer", 0, static_cast<int64_t>(document_.shownLayers.size()) - 1));
            EntryStore::CellKey key{measure, staff, layer};
            auto first = seenCells.find(key);
            if (first != seenCells.end()) Fail(cell.Path(), "this measure, staff and layer are already at " + first->second);
            seenCells[key] = cell.Path();

            std::vector<EXENTRY>& entries = document_.entries.Entries(measure, staff, layer);
            const json& list = ReadArray(cell, "entries");
            for (size_t j = 0; j < list.size(); ++j) {
                entries.push_back(ReadEntry(list[j], cell.PathOf("entries") + "/" + std::to_string(j)));
            }
        }
    }

    EXENTRY ReadEntry(const json& value, const std::string& path) {
        Fields fields(value, path, {"number", "duration", "position", "flags", "flags2", "clef", "notes", "articulations"});
        EXENTRY entry;
        memset(&entry, 0, sizeof entry);
        entry.entryNumber = static_cast<int32_t>(ReadRange(fields, "number", 1, std::numeric_limits<int32_t>::max()));
        auto first = seenEntries_.find(entry.entryNumber);
        if (first != seenEntries_.end()) {
            Fail(fields.PathOf("number"),
                 "entry number " + std::to_string(entry.entryNumber) + " is already used at " + first->second);
        }
        seenEntries_[entry.entryNumber] = path;
        entry.duration = ReadField<int16_t>(fields, "duration");
        entry.durationPos = ReadField<int32_t>(fields, "position");
        entry.flags2 = ReadOptionalField<uint16_t>(fields, "flags2", 0);
        entry.clef = ReadOptionalField<int16_t>(fields, "clef", 0);

        size_t noteCount = 0;
        if (fields.Has("notes")) {
            const json& notes = ReadArray(fields, "notes");
            if (notes.size() > static_cast<size_t>(NX_MAX_NOTES)) {
                Fail(fields.PathOf("notes"), "an entry has at most " + std::to_string(NX_MAX_NOTES) + " notes, found " +
                                                 std::to_string(notes.size()));
            }
            for (size_t i = 0; i < notes.size(); ++i) {
                Fields note(notes[i], fields.PathOf("notes") + "/" + std::to_string(i),
                            {"displacement", "raiseLower", "id", "flags"});
                entry.notes[i].displacement = ReadOptionalField<int16_t>(note, "displacement", 0);
                entry.notes[i].raiseLower = ReadOptionalField<int16_t>(note, "raiseLower", 0);
                entry.notes[i].noteID = ReadOptionalField<int16_t>(note, "id", 0);
                entry.notes[i].flags = ReadOptionalField<uint32_t>(note, "flags", 0);
            }
            noteCount = notes.size();
        }
        entry.noteCount = static_cast<int16_t>(noteCount);

        size_t articulationCount = 0;
        if (fields.Has("articulations")) {
            const json& articulations = ReadArray(fields, "articulations");
            if (articulations.size() > 32767) Fail(fields.PathOf("articulations"), "too many articulations");
            for (size_t i = 0; i < articulations.size(); ++i) {
                ReadArticulation(articulations[i], fields.PathOf("articulations") + "/" + std::to_string(i),
                                 entry.entryNumber, static_cast<int16_t>(i));
            }
            articulationCount = articulations.size();
        }

        uint32_t derivedFlags = (noteCount > 0 ? ENTRYFLAG_IS_NOTE : 0u) |
                                (articulationCount > 0 ? ENTRYFLAG_ARTICULATION : 0u);
        entry.flags = ReadOptionalField<uint32_t>(fields, "flags", derivedFlags);
        return entry;
    }

    void ReadArticulation(const json& value, const std::string& path, int32_t entryNumber, int16_t inci) {
        Fields fields(value, path, {"definition", "horizontal", "vertical", "bytes"});
        EDTArticulation record{};
        if (fields.Has("bytes")) {
            std::vector<uint8_t> bytes = ReadHexBytes(fields.Get("bytes"), fields.PathOf("bytes"), sizeof record);
            memcpy(&record, bytes.data(), sizeof record);
        }
        record.articID = fields.Has("bytes") ? ReadOptionalField<int16_t>(fields, "definition", record.articID)
                                             : ReadField<int16_t>(fields, "definition");
        record.horzPos = ReadOptionalField<int16_t>(fields, "horizontal", record.horzPos);
        record.vertPos = ReadOptionalField<int16_t>(fields, "vertical", record.vertPos);
        Put(NX_TAG_ARTICULATION, EntryDetailKey(entryNumber, inci), &record, sizeof record);
    }

    void ReadRecords(const Fields& fields, std::set<uint32_t>& genericTags) {
        const json& records = ReadArray(fields, "records");
        for (size_t i = 0; i < records.size(); ++i) {
            Fields record(records[i], fields.PathOf("records") + "/" + std::to_string(i), {"tag", "key", "bytes"});
            uint32_t tag = ReadTag(record.Get("tag"), record.PathOf("tag"));
            std::vector<uint8_t> keyBytes = ReadHexBytes(record.Get("key"), record.PathOf("key"), sizeof(_dataid));
            std::vector<uint8_t> bytes = ReadHexBytes(record.Get("bytes"), record.PathOf("bytes"), 0);
            _dataid key;
            memcpy(&key, keyBytes.data(), sizeof key);
            if (tag == NX_TAG_STAFF_SPEC) {
                Fail(record.PathOf("tag"), "staff settings are given as \"specChanges\" of a staff in /staves");
            }
            if (document_.records.Find(tag, key) != nullptr) {
                Fail(record.PathOf("key"), "the document already holds a record of tag " + TagText(tag) + " with this key");
            }
            if (tag == NX_TAG_ARTICULATION && document_.records.LayoutOf(tag) == KeyLayout::EntryDetail &&
                seenEntries_.count(key.entryDetail.entryNumber) == 0) {
                Fail(record.PathOf("key"), "articulation record for entry " +
                                               std::to_string(key.entryDetail.entryNumber) +
                                               ", which is not in the document");
            }
            document_.records.Put(tag, key, std::move(bytes));
            genericTags.insert(tag);
        }
    }

    // One of the readable record lists (RecordKind).
    void ReadRecordList(const Fields& fields, const RecordKind& kind) {
        const json& list = ReadArray(fields, kind.list);
        std::map<std::string, std::string> seenKeys;
        std::map<std::pair<int32_t, int32_t>, int32_t> nextInci;
        for (size_t i = 0; i < list.size(); ++i) {
            std::vector<const char*> names = KeyNames(kind.key);
            for (size_t f = 0; f < kind.fieldCount; ++f) names.push_back(kind.fields[f].name);
            if (kind.description) names.push_back("description");
            names.push_back("bytes");
            Fields item(list[i], fields.PathOf(kind.list) + "/" + std::to_string(i), names);

            const _dataid key = ReadRecordKey(item, kind.key, nextInci);
            const std::string keyText(reinterpret_cast<const char*>(key.bytes), sizeof key.bytes);
            auto first = seenKeys.find(keyText);
            if (first != seenKeys.end()) Fail(item.Path(), "the same record is already given at " + first->second);
            seenKeys[keyText] = item.Path();

            const bool hasBytes = item.Has("bytes");
            std::vector<uint8_t> record(kind.size, 0);
            if (hasBytes) {
                record = ReadHexBytes(item.Get("bytes"), item.PathOf("bytes"), kind.description ? 0 : kind.size);
                if (record.size() < kind.size) {
                    Fail(item.PathOf("bytes"), "expected at least " + std::to_string(kind.size) + " bytes, found " +
                                                   std::to_string(record.size()));
                }
            }
            for (size_t f = 0; f < kind.fieldCount; ++f) {
                const ScoreField& field = kind.fields[f];
                if (!item.Has(field.name) && (hasBytes || !field.required)) continue;
                StoreField(record, field,
                           ReadInteger(item.Get(field.name), item.PathOf(field.name), FieldMin(field), FieldMax(field)));
            }
            // Without bytes the description is there, empty when not given.
            if (kind.description && (item.Has("description") || !hasBytes)) {
                std::string text = item.Has("description")
                                        ? ReadString(item.Get("description"), item.PathOf("description"))
                                        : std::string();
                if (text.find('\0') != std::string::npos) Fail(item.PathOf("description"), "a description holds no zero byte");
                record.resize(kind.size);
                record.insert(record.end(), text.begin(), text.end());
                record.push_back(0);
            }
            document_.records.Put(kind.tag, key, std::move(record));
        }
    }

    _dataid ReadRecordKey(const Fields& item, KeyShape shape, std::map<std::pair<int32_t, int32_t>, int32_t>& nextInci) {
        if (shape == KeyShape::Number) return OtherKey(static_cast<uint16_t>(ReadRange(item, "number", 1, 65534)));
        const auto measure = static_cast<int16_t>(ReadRange(item, "measure", 1, document_.measureCount));
        if (shape == KeyShape::Measure) return OtherKey(static_cast<uint16_t>(measure));
        int16_t staff = 0;
        if (shape == KeyShape::CellInci) {
            staff = ReadField<int16_t>(item, "staff");
            if (!HasStaff(staff)) Fail(item.PathOf("staff"), "staff " + std::to_string(staff) + " is not in /staves");
        }
        int32_t& next = nextInci[{measure, staff}];
        if (!item.Has("inci") && next > 32767) Fail(item.Path(), "no incidence is left after 32767");
        const auto inci = static_cast<int16_t>(item.Has("inci") ? ReadRange(item, "inci", 0, 32767) : next);
        next = std::max(next, inci + 1);
        if (shape == KeyShape::MeasureInci) return OtherKey(static_cast<uint16_t>(measure), inci);
        return DetailKey(static_cast<uint16_t>(staff), static_cast<uint16_t>(measure), inci);
    }

    // A record given readably: its bytes (optional, the whole record), on
    // which the fields are then set.
    template <typename Record>
    Record ReadRecordBase(const Fields& fields) {
        Record record{};
        if (fields.Has("bytes")) {
            std::vector<uint8_t> bytes = ReadHexBytes(fields.Get("bytes"), fields.PathOf("bytes"), sizeof record);
            memcpy(&record, bytes.data(), sizeof record);
        }
        return record;
    }

    // Refuses a second record under the same tag and key: one given readably
    // before (named by its place) or one among the generic records.
    void ClaimKey(uint32_t tag, const _dataid& key, const std::string& path, const std::string& what) {
        std::pair<uint32_t, uint32_t> claim{tag, KeyWord(key)};
        auto first = claimed_.find(claim);
        if (first != claimed_.end()) Fail(path, what + " is already given at " + first->second);
        if (document_.records.Find(tag, key) != nullptr) Fail(path, what + " is already given in /records");
        claimed_[claim] = path;
    }
    static uint32_t KeyWord(const _dataid& key) {
        uint32_t word;
        memcpy(&word, key.bytes, sizeof word);
        return word;
    }

    void PutRawText(uint32_t tag, int16_t number, std::vector<uint8_t> bytes, const std::string& path) {
        _dataid key = OtherKey(static_cast<uint16_t>(number));
        ClaimKey(tag, key, path, "raw text " + TagText(tag) + " " + std::to_string(number));
        document_.records.Put(tag, key, std::move(bytes));
    }

    void PutTextBlock(uint16_t number, const EDTTextBlock& record, const std::string& path) {
        _dataid key = OtherKey(number);
        ClaimKey(NX_TAG_TEXT_BLOCK, key, path, "text block " + std::to_string(number));
        Put(NX_TAG_TEXT_BLOCK, key, &record, sizeof record);
    }

    // A text as the bytes of a raw text record: its bytes and a zero.
    static std::vector<uint8_t> TextRecord(const std::string& text, const std::string& path) {
        if (text.find('\0') != std::string::npos) Fail(path, "a text holds no zero byte; give \"bytes\" instead");
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    }

    void ReadRawTexts(const Fields& fields) {
        const json& texts = ReadArray(fields, "rawTexts");
        for (size_t i = 0; i < texts.size(); ++i) {
            Fields text(texts[i], fields.PathOf("rawTexts") + "/" + std::to_string(i), {"number", "tag", "text", "bytes"});
            auto number = static_cast<int16_t>(ReadRange(text, "number", 0, 32767));
            uint32_t tag = NX_TAG_RAW_TEXT;
            if (text.Has("tag")) {
                tag = ReadTag(text.Get("tag"), text.PathOf("tag"));
                if (tag != NX_TAG_RAW_TEXT && tag != NX_TAG_EXPRESSION_TEXT) {
                    Fail(text.PathOf("tag"), "a raw text is of tag \"txbl\" or \"txxp\", found " + Quoted(TagText(tag)));
                }
            }
            if (text.Has("text") == text.Has("bytes")) Fail(text.Path(), "give either \"text\" or \"bytes\"");
            std::vector<uint8_t> bytes = text.Has("text")
                                             ? TextRecord(ReadString(text.Get("text"), text.PathOf("text")), text.PathOf("text"))
                                             : ReadHexBytes(text.Get("bytes"), text.PathOf("bytes"), 0);
            PutRawText(tag, number, std::move(bytes), text.PathOf("number"));
        }
    }

    void ReadTextBlocks(const Fields& fields) {
        const json& blocks = ReadArray(fields, "textBlocks");
        for (size_t i = 0; i < blocks.size(); ++i) {
            Fields block(blocks[i], fields.PathOf("textBlocks") + "/" + std::to_string(i), {"number", "rawText", "bytes"});
            auto number = static_cast<uint16_t>(ReadRange(block, "number", 1, 65534));
            EDTTextBlock record = ReadRecordBase<EDTTextBlock>(block);
            record.rawTextNumber = block.Has("bytes") ? ReadOptionalField<int16_t>(block, "rawText", record.rawTextNumber)
                                                      : ReadField<int16_t>(block, "rawText");
            PutTextBlock(number, record, block.PathOf("number"));
        }
    }

    void ReadClefDefinitions(const Fields& fields) {
        const json& clefs = ReadArray(fields, "clefDefinitions");
        for (size_t i = 0; i < clefs.size(); ++i) {
            Fields clef(clefs[i], fields.PathOf("clefDefinitions") + "/" + std::to_string(i),
                        {"number", "displacementOffset", "bytes"});
            auto number = static_cast<uint16_t>(ReadRange(clef, "number", 0, 32767));
            EDTClefDef record = ReadRecordBase<EDTClefDef>(clef);
            record.displacementOffset = ReadOptionalField<int16_t>(clef, "displacementOffset", record.displacementOffset);
            _dataid key = OtherKey(number);
            ClaimKey(NX_TAG_CLEF_DEF, key, clef.PathOf("number"), "clef definition " + std::to_string(number));
            Put(NX_TAG_CLEF_DEF, key, &record, sizeof record);
        }
    }

    void ReadStaffLists(const Fields& fields) {
        const json& lists = ReadArray(fields, "staffLists");
        for (size_t i = 0; i < lists.size(); ++i) {
            Fields list(lists[i], fields.PathOf("staffLists") + "/" + std::to_string(i), {"kind", "number", "staves"});
            uint32_t tag = NX_TAG_STAFFLIST_DC;
            if (list.Has("kind")) {
                tag = ReadTag(list.Get("kind"), list.PathOf("kind"));
                if (!IsStaffListTag(tag)) {
                    Fail(list.PathOf("kind"),
                         "a staff list is of kind \"otDC\", \"otdc\", \"otIO\" or \"otio\", found " + Quoted(TagText(tag)));
                }
            }
            auto number = static_cast<uint16_t>(ReadRange(list, "number", 1, 65534));
            const json& staves = ReadArray(list, "staves");
            if (staves.size() > 32767) Fail(list.PathOf("staves"), "a staff list has at most 32767 staves");
            for (size_t j = 0; j < staves.size(); ++j) {
                std::string path = list.PathOf("staves") + "/" + std::to_string(j);
                auto staff = static_cast<int16_t>(ReadInteger(staves[j], path, 1, 32767));
                if (!HasStaff(staff)) Fail(path, "staff " + std::to_string(staff) + " is not in /staves");
                _dataid key = OtherKey(number, static_cast<int16_t>(j));
                ClaimKey(tag, key, j == 0 ? list.PathOf("number") : path,
                         "staff list " + TagText(tag) + " " + std::to_string(number) +
                             (j == 0 ? std::string() : " element " + std::to_string(j)));
                EDTStaffListElement record{staff};
                Put(tag, key, &record, sizeof record);
            }
        }
    }

    // The staves given as objects: their records, full names and changes.
    void ReadStaffRecords(const Fields& fields) {
        const json& staves = fields.Get("staves");
        nextTextBlock_ = NextFreeNumber(NX_TAG_TEXT_BLOCK);
        nextRawText_ = NextFreeNumber(NX_TAG_RAW_TEXT);
        for (size_t i = 0; i < staves.size(); ++i) {
            if (!staves[i].is_object()) continue;
            Fields staff(staves[i], fields.PathOf("staves") + "/" + std::to_string(i), kStaffFields);
            auto number = static_cast<int16_t>(ReadRange(staff, "number", 1, 32767));
            EDTStaff record = ReadRecordBase<EDTStaff>(staff);
            record.transposition = ReadOptionalField<uint16_t>(staff, "transposition", record.transposition);
            record.fullNameTextBlock = ReadOptionalField<uint16_t>(staff, "fullNameTextBlock", record.fullNameTextBlock);
            if (staff.Has("fullName")) {
                record.fullNameTextBlock = ReadFullName(staff);
            } else if (staff.Has("fullNameRawText")) {
                Fail(staff.PathOf("fullNameRawText"), "a raw text for the full name needs \"fullName\"");
            }
            _dataid key = OtherKey(static_cast<uint16_t>(number));
            ClaimKey(NX_TAG_STAFF, key, staff.PathOf("number"), "staff record " + std::to_string(number));
            Put(NX_TAG_STAFF, key, &record, sizeof record);
            if (staff.Has("specChanges")) ReadSpecChanges(staff, number);
        }
    }

    // The text block and raw text of a full name, at the numbers given or at
    // the next free ones; answers the text block's number.
    uint16_t ReadFullName(const Fields& staff) {
        std::vector<uint8_t> text = TextRecord(ReadString(staff.Get("fullName"), staff.PathOf("fullName")),
                                               staff.PathOf("fullName"));
        const int64_t blockNumber =
            staff.Has("fullNameTextBlock") ? ReadRange(staff, "fullNameTextBlock", 1, 65534) : nextTextBlock_;
        const int64_t rawNumber = staff.Has("fullNameRawText") ? ReadRange(staff, "fullNameRawText", 0, 32767) : nextRawText_;
        if (blockNumber > 65534 || rawNumber > 32767) Fail(staff.PathOf("fullName"), "no free number is left for its text");
        EDTTextBlock block{};
        block.rawTextNumber = static_cast<int16_t>(rawNumber);
        PutTextBlock(static_cast<uint16_t>(blockNumber), block, staff.PathOf("fullName"));
        PutRawText(NX_TAG_RAW_TEXT, block.rawTextNumber, std::move(text), staff.PathOf("fullName"));
        nextTextBlock_ = std::max<int64_t>(nextTextBlock_, blockNumber + 1);
        nextRawText_ = std::max<int64_t>(nextRawText_, rawNumber + 1);
        return static_cast<uint16_t>(blockNumber);
    }

    void ReadSpecChanges(const Fields& staff, int16_t number) {
        const json& changes = ReadArray(staff, "specChanges");
        for (size_t i = 0; i < changes.size(); ++i) {
            Fields change(changes[i], staff.PathOf("specChanges") + "/" + std::to_string(i),
                          {"measure", "position", "transposition", "bytes"});
            auto measure = static_cast<int16_t>(ReadRange(change, "measure", 1, document_.measureCount));
            auto position = static_cast<int32_t>(ReadRange(change, "position", 0, std::numeric_limits<int32_t>::max()));
            EDTStaff record = ReadRecordBase<EDTStaff>(change);
            record.transposition = ReadOptionalField<uint16_t>(change, "transposition", record.transposition);
            if (document_.staffSpecs.At(number, measure, position) != nullptr) {
                Fail(change.Path(), "staff " + std::to_string(number) + " already changes at measure " +
                                        std::to_string(measure) + ", position " + std::to_string(position));
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            document_.staffSpecs.Put(number, measure, position, std::vector<uint8_t>(bytes, bytes + sizeof record));
        }
    }

    // One above the highest number of the tag's records (`other` keys), at
    // least 1.
    int64_t NextFreeNumber(uint32_t tag) const {
        int64_t highest = 0;
        for (const _dataid& key : document_.records.Keys(tag)) highest = std::max<int64_t>(highest, key.other.cmper);
        return highest + 1;
    }

    bool HasStaff(int16_t staff) const { return staves_.count(staff) != 0; }

    void Put(uint32_t tag, const _dataid& key, const void* bytes, size_t size) {
        const auto* begin = static_cast<const uint8_t*>(bytes);
        document_.records.Put(tag, key, std::vector<uint8_t>(begin, begin + size));
    }

    Document& document_;
    std::set<int16_t> staves_;
    // Entry numbers read so far, and where.
    std::unordered_map<int32_t, std::string> seenEntries_;
    // Tag and key (its first four bytes) of each readable record, with its place.
    std::map<std::pair<uint32_t, uint32_t>, std::string> claimed_;
    int64_t nextTextBlock_ = 1;
    int64_t nextRawText_ = 1;
};

// "" for the top of the document reads badly in a message.
std::string PlaceText(const std::string& path) { return path.empty() ? "at the top level" : "at " + path; }

// The parser's message without its exception-class prefix, and with the
// input it quotes ("last read: '...'", "parsing '...'") cut to its first bytes.
std::string ParserMessage(const char* what) {
    std::string message = what;
    size_t end = message.find("] ");
    if (!message.empty() && message[0] == '[' && end != std::string::npos) message = message.substr(end + 2);
    for (const char* opening : {"last read: '", "parsing '"}) {
        const size_t start = message.find(opening);
        if (start == std::string::npos) continue;
        const size_t from = start + strlen(opening);
        // The quoted input may hold quotes itself: it ends at the last quote
        // before the message's own next part (or its end).
        const size_t next = message.find("'; ", from);
        const size_t close = next != std::string::npos ? next : message.rfind('\'');
        if (close == std::string::npos || close < from) continue;
        message = message.substr(0, from) + Excerpt(message.substr(from, close - from)) + message.substr(close);
    }
    return message;
}

// Line and column (both from 1) of a byte offset into the text.
std::string LineAndColumn(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart);
}

// Builds the document from the parser's events. Unlike the library's own
// builder it refuses a key given twice in one object (the library keeps the
// last value in silence), and it knows where in the document the parser is,
// so that such faults name their place as a JSON pointer.
class DocumentBuilder : public json::json_sax_t {
public:
    DocumentBuilder(const std::string& text, json& root) : text_(text), root_(root) {}

    bool null() override { return Add(nullptr); }
    bool boolean(bool value) override { return Add(value); }
    bool number_integer(number_integer_t value) override { return Add(value); }
    bool number_unsigned(number_unsigned_t value) override { return Add(value); }
    bool number_float(number_float_t value, const string_t&) override { return Add(value); }
    bool string(string_t& value) override { return Add(std::move(value)); }
    bool binary(binary_t& value) override { return Add(json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return Open(json::object()); }
    bool start_array(std::size_t) override { return Open(json::array()); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool key(string_t& name) override {
        Level& level = open_.back();
        level.key = std::move(name);
        if (level.container->contains(level.key)) {
            fault_ = Fault{PendingPath(), "field " + Quoted(level.key) + " is given twice"};
            return false;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const json::exception& error) override {
        std::string message = ParserMessage(error.what());
        // Syntax errors carry their line and column; a number that does not
        // fit (1e400) carries neither, so the place is added here.
        if (message.rfind("parse error", 0) != 0) {
            message = "parse error at " + LineAndColumn(text_, position) + ", at " +
                      (open_.empty() ? std::string("the top level") : PendingPath()) + ": " + message;
        }
        fault_ = Fault{"", message};
        return false;
    }

    // Set when the text was refused: with a path for a key given twice,
    // without one for a parse error (whose message names the place).
    const Fault& Refusal() const { return fault_; }

private:
    struct Level {
        json* container;
        std::string key;  // objects: the key of the value being read
    };

    // The pointer to the value being read: the open containers' keys and
    // indexes (an array's next index is its size).
    std::string PendingPath() const {
        std::string path;
        for (size_t i = 0; i < open_.size(); ++i) {
            const Level& level = open_[i];
            const bool innermost = i + 1 == open_.size();
            if (level.container->is_array()) {
                const size_t size = level.container->size();
                path += "/" + std::to_string(innermost ? size : size - 1);
            } else {
                path += "/" + PointerStep(level.key);
            }
        }
        return path;
    }

    // Puts a value where the parser is; answers where it went.
    json* Place(json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Level& level = open_.back();
        if (level.container->is_array()) {
            level.container->push_back(std::move(value));
            return &level.container->back();
        }
        json& slot = (*level.container)[level.key];
        slot = std::move(value);
        return &slot;
    }

    bool Add(json&& value) {
        Place(std::move(value));
        return true;
    }
    bool Open(json&& container) {
        open_.push_back({Place(std::move(container)), std::string()});
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }

    const std::string& text_;
    json& root_;
    std::vector<Level> open_;
    Fault fault_;
};

// Writing -------------------------------------------------------------------

// A field of a packed record as a value: nothing may bind a reference to it.
template <typename T>
T Copy(T value) {
    return value;
}

std::string HexBytes(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string HexWord(uint16_t value) {
    char text[8];
    snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

std::string HexNumber(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

class ScoreWriter {
public:
    explicit ScoreWriter(const Document& document) : document_(document) {}

    // The text of the whole document, as the library would print it with an
    // indent of 2, written in three parts: the fields before the cells, the
    // cells one by one, and the fields after them. Only one cell's values are
    // held at a time besides the document; the parts after the cells are
    // made after them, as the cells mark the records they write readably.
    void Write(std::ostream& out, const std::set<uint32_t>& otherTags) {
        const std::string head = Head().dump(2);
        out.write(head.data(), static_cast<std::streamsize>(PartBeforeCells(head)));
        WriteCells(out);
        ordered_json rest;
        rest["cells"] = ordered_json::array();
        AddRest(rest, otherTags);
        const std::string tail = rest.dump(2);
        const size_t after = PartBeforeCells(tail) + std::strlen(kNoCells);
        out.write(tail.data() + after, static_cast<std::streamsize>(tail.size() - after));
    }

private:
    static constexpr const char* kNoCells = "[]";

    // Where the value of the top level's "cells" starts in a printed
    // document whose cells are empty: the only place where the key stands
    // at the top level's indent (a string's quotes are escaped).
    static size_t PartBeforeCells(const std::string& text) {
        const std::string field = std::string("\n  \"cells\": ") + kNoCells;
        return text.find(field) + field.size() - std::strlen(kNoCells);
    }

    ordered_json Head() {
        ordered_json root;
        root["documentId"] = document_.id;
        root["measures"] = document_.measureCount;
        root["staves"] = Staves();
        root["shownLayers"] = document_.shownLayers;
        ordered_json fonts = ordered_json::object();
        for (const auto& font : document_.fonts) fonts[std::to_string(font.first)] = font.second;
        root["fonts"] = fonts;
        root["articulationDefinitions"] = Definitions();
        root["cells"] = ordered_json::array();
        return root;
    }

    // The fields after the cells.
    void AddRest(ordered_json& root, const std::set<uint32_t>& otherTags) {
        // Written only when the document has them, so that a document without
        // staff and text records reads as before.
        AddUnlessEmpty(root, "rawTexts", RawTexts());
        AddUnlessEmpty(root, "textBlocks", TextBlocks());
        AddUnlessEmpty(root, "clefDefinitions", ClefDefinitions());
        AddUnlessEmpty(root, "staffLists", StaffLists());

        std::set<uint32_t> tags = otherTags;
        for (const RecordKind* kind : RecordKinds(document_.hostVersion)) {
            ordered_json list = RecordList(*kind);
            if (!list.empty()) root[kind->list] = list;
            tags.insert(kind->tag);
        }

        tags.insert(NX_TAG_ARTICULATION_DEF);
        tags.insert(NX_TAG_ARTICULATION);
        // Staff and text records that are not written readably above.
        for (uint32_t tag : kStaffAndTextTags) tags.insert(tag);
        ordered_json records = ordered_json::array();
        for (uint32_t tag : tags) {
            for (const _dataid& key : document_.records.Keys(tag)) {
                if (IsWritten(tag, key)) continue;
                const std::vector<uint8_t>* bytes = document_.records.Find(tag, key);
                ordered_json record;
                record["tag"] = TagText(tag);
                record["key"] = KeyText(key);
                record["bytes"] = HexBytes(bytes->data(), bytes->size());
                records.push_back(record);
            }
        }
        root["records"] = records;
    }

    static std::string KeyText(const _dataid& key) { return HexBytes(key.bytes, sizeof key.bytes); }
    static uint64_t KeyValue(const _dataid& key) {
        uint64_t value;
        memcpy(&value, key.bytes, sizeof value);
        return value;
    }
    void MarkWritten(uint32_t tag, const _dataid& key) { written_[tag].insert(KeyValue(key)); }
    bool IsWritten(uint32_t tag, const _dataid& key) const {
        auto keys = written_.find(tag);
        return keys != written_.end() && keys->second.count(KeyValue(key)) != 0;
    }

    static void AddUnlessEmpty(ordered_json& root, const char* name, ordered_json list) {
        if (!list.empty()) root[name] = std::move(list);
    }

    // The record under the tag and key when it has exactly `size` bytes and
    // is not written yet; else null.
    const std::vector<uint8_t>* Unwritten(uint32_t tag, const _dataid& key, size_t size) const {
        const std::vector<uint8_t>* bytes = document_.records.Find(tag, key);
        if (bytes == nullptr || bytes->size() != size || IsWritten(tag, key)) return nullptr;
        return bytes;
    }

    template <typename Record>
    static Record RecordOf(const std::vector<uint8_t>& bytes) {
        Record record;
        memcpy(&record, bytes.data(), sizeof record);
        return record;
    }

    // "bytes" when the record holds more than its readable fields, which
    // `fieldsOnly` has set on a zero record.
    template <typename Record>
    static void AddBytesBeyond(ordered_json& item, const Record& record, const Record& fieldsOnly) {
        if (memcmp(&record, &fieldsOnly, sizeof record) != 0) {
            item["bytes"] = HexBytes(reinterpret_cast<const uint8_t*>(&record), sizeof record);
        }
    }

    // A staff record's fields (transposition, and bytes beyond the named ones).
    static void AddStaffFields(ordered_json& item, const EDTStaff& record, bool withName) {
        if (record.transposition != 0) item["transposition"] = HexWord(record.transposition);
        EDTStaff fieldsOnly{};
        fieldsOnly.transposition = record.transposition;
        if (withName) fieldsOnly.fullNameTextBlock = record.fullNameTextBlock;
        AddBytesBeyond(item, record, fieldsOnly);
    }

    // The raw text's bytes as a text: exactly one zero, at the end, and UTF-8
    // (JSON texts are), else false.
    static bool AsText(const std::vector<uint8_t>& bytes, std::string& text) {
        if (bytes.empty() || bytes.back() != 0) return false;
        text.assign(bytes.begin(), bytes.end() - 1);
        if (text.find('\0') != std::string::npos) return false;
        try {
            (void)json(text).dump();
        } catch (const json::exception&) {
            return false;
        }
        return true;
    }

    // A full name written with its staff: the staff's text block, when it is
    // a plain one (no bytes beyond its raw text number) that names a txbl
    // raw text holding a text, and neither is written yet.
    bool AddFullName(ordered_json& item, uint16_t blockNumber) {
        const _dataid blockKey = OtherKey(blockNumber);
        const std::vector<uint8_t>* blockBytes = Unwritten(NX_TAG_TEXT_BLOCK, blockKey, sizeof(EDTTextBlock));
        if (blockBytes == nullptr || blockNumber == 0 || blockNumber == 0xFFFF) return false;
        const auto block = RecordOf<EDTTextBlock>(*blockBytes);
        EDTTextBlock plain{};
        plain.rawTextNumber = block.rawTextNumber;
        if (memcmp(&plain, &block, sizeof block) != 0 || block.rawTextNumber < 0) return false;
        const _dataid rawKey = OtherKey(static_cast<uint16_t>(block.rawTextNumber));
        const std::vector<uint8_t>* rawBytes = document_.records.Find(NX_TAG_RAW_TEXT, rawKey);
        std::string text;
        if (rawBytes == nullptr || IsWritten(NX_TAG_RAW_TEXT, rawKey) || !AsText(*rawBytes, text)) return false;
        item["fullName"] = text;
        item["fullNameTextBlock"] = blockNumber;
        item["fullNameRawText"] = Copy(block.rawTextNumber);
        MarkWritten(NX_TAG_TEXT_BLOCK, blockKey);
        MarkWritten(NX_TAG_RAW_TEXT, rawKey);
        return true;
    }

    // A staff number, or an object when the staff has a record or changes.
    ordered_json Staves() {
        ordered_json staves = ordered_json::array();
        for (int16_t staff : document_.staffBySlot) {
            const _dataid key = OtherKey(static_cast<uint16_t>(staff));
            const std::vector<uint8_t>* bytes = Unwritten(NX_TAG_STAFF, key, sizeof(EDTStaff));
            const std::vector<StaffSpecChanges::Change> changes = document_.staffSpecs.OfStaff(staff);
            if (bytes == nullptr && changes.empty()) {
                staves.push_back(staff);
                continue;
            }
            ordered_json item;
            item["number"] = staff;
            const EDTStaff record = bytes != nullptr ? RecordOf<EDTStaff>(*bytes) : EDTStaff{};
            if (bytes != nullptr) MarkWritten(NX_TAG_STAFF, key);
            const uint16_t nameBlock = record.fullNameTextBlock;
            if (nameBlock != 0 && !AddFullName(item, nameBlock)) item["fullNameTextBlock"] = nameBlock;
            AddStaffFields(item, record, true);
            if (!changes.empty()) {
                ordered_json list = ordered_json::array();
                for (const StaffSpecChanges::Change& change : changes) {
                    ordered_json entry;
                    entry["measure"] = change.measure;
                    entry["position"] = change.position;
                    if (change.bytes->size() == sizeof(EDTStaff)) {
                        AddStaffFields(entry, RecordOf<EDTStaff>(*change.bytes), false);
                    } else {
                        entry["bytes"] = HexBytes(change.bytes->data(), change.bytes->size());
                    }
                    list.push_back(entry);
                }
                item["specChanges"] = list;
            }
            staves.push_back(item);
        }
        return staves;
    }

    ordered_json RawTexts() {
        ordered_json texts = ordered_json::array();
        for (uint32_t tag : {NX_TAG_RAW_TEXT, NX_TAG_EXPRESSION_TEXT}) {
            for (const _dataid& key : document_.records.Keys(tag)) {
                if (IsWritten(tag, key) || key.other.inci != 0 || key.other.cmper > 32767) continue;
                const std::vector<uint8_t>* bytes = document_.records.Find(tag, key);
                ordered_json item;
                item["number"] = Copy(key.other.cmper);
                if (tag != NX_TAG_RAW_TEXT) item["tag"] = TagText(tag);
                std::string text;
                if (AsText(*bytes, text)) {
                    item["text"] = text;
                } else {
                    item["bytes"] = HexBytes(bytes->data(), bytes->size());
                }
                texts.push_back(item);
                MarkWritten(tag, key);
            }
        }
        return texts;
    }

    ordered_json TextBlocks() {
        ordered_json blocks = ordered_json::array();
        for (const _dataid& key : document_.records.Keys(NX_TAG_TEXT_BLOCK)) {
            const std::vector<uint8_t>* bytes = Unwritten(NX_TAG_TEXT_BLOCK, key, sizeof(EDTTextBlock));
            if (bytes == nullptr || key.other.inci != 0 || key.other.cmper == 0 || key.other.cmper == 0xFFFF) continue;
            const auto record = RecordOf<EDTTextBlock>(*bytes);
            ordered_json item;
            item["number"] = Copy(key.other.cmper);
            item["rawText"] = Copy(record.rawTextNumber);
            EDTTextBlock fieldsOnly{};
            fieldsOnly.rawTextNumber = record.rawTextNumber;
            AddBytesBeyond(item, record, fieldsOnly);
            blocks.push_back(item);
            MarkWritten(NX_TAG_TEXT_BLOCK, key);
        }
        return blocks;
    }

    ordered_json ClefDefinitions() {
        ordered_json clefs = ordered_json::array();
        for (const _dataid& key : document_.records.Keys(NX_TAG_CLEF_DEF)) {
            const std::vector<uint8_t>* bytes = Unwritten(NX_TAG_CLEF_DEF, key, sizeof(EDTClefDef));
            if (bytes == nullptr || key.other.inci != 0 || key.other.cmper > 32767) continue;
            const auto record = RecordOf<EDTClefDef>(*bytes);
            ordered_json item;
            item["number"] = Copy(key.other.cmper);
            item["displacementOffset"] = Copy(record.displacementOffset);
            EDTClefDef fieldsOnly{};
            fieldsOnly.displacementOffset = record.displacementOffset;
            AddBytesBeyond(item, record, fieldsOnly);
            clefs.push_back(item);
            MarkWritten(NX_TAG_CLEF_DEF, key);
        }
        return clefs;
    }

    // Lists from inci 0 without gaps, in the host order of their first
    // elements; a list naming a staff outside the document stays generic.
    ordered_json StaffLists() {
        ordered_json lists = ordered_json::array();
        for (uint32_t tag : kStaffListTags) {
            for (const _dataid& first : document_.records.Keys(tag)) {
                if (first.other.inci != 0 || first.other.cmper == 0 || first.other.cmper == 0xFFFF) continue;
                std::vector<_dataid> keys;
                ordered_json staves = ordered_json::array();
                bool readable = true;
                for (int16_t inci = 0; inci < INT16_MAX; ++inci) {
                    const _dataid key = OtherKey(first.other.cmper, inci);
                    const std::vector<uint8_t>* bytes = document_.records.Find(tag, key);
                    if (bytes == nullptr) break;
                    const int16_t staff =
                        bytes->size() == sizeof(EDTStaffListElement) ? RecordOf<EDTStaffListElement>(*bytes).staff : 0;
                    readable = readable && IsStaffOfDocument(staff) && !IsWritten(tag, key);
                    keys.push_back(key);
                    staves.push_back(staff);
                }
                if (!readable) continue;
                ordered_json item;
                item["kind"] = TagText(tag);
                item["number"] = Copy(first.other.cmper);
                item["staves"] = staves;
                lists.push_back(item);
                for (const _dataid& key : keys) MarkWritten(tag, key);
            }
        }
        return lists;
    }

    bool IsStaffOfDocument(int16_t staff) const {
        return std::find(document_.staffBySlot.begin(), document_.staffBySlot.end(), staff) !=
               document_.staffBySlot.end();
    }

    ordered_json FontOf(uint8_t number) const {
        auto found = document_.fonts.find(number);
        if (found != document_.fonts.end()) {
            size_t sameName = 0;
            for (const auto& font : document_.fonts) sameName += font.second == found->second ? 1 : 0;
            if (sameName == 1 && !IsHexNumber(found->second)) return found->second;
        }
        return number;
    }

    bool HasStaff(int32_t staff) const {
        for (int16_t known : document_.staffBySlot) {
            if (known == staff) return true;
        }
        return false;
    }

    // Whether the reader's key fields can name this key.
    bool IsReadableKey(KeyShape shape, const _dataid& key) const {
        switch (shape) {
            case KeyShape::Number: return key.other.inci == 0 && key.other.cmper >= 1 && key.other.cmper <= 65534;
            case KeyShape::Measure:
                return key.other.inci == 0 && key.other.cmper >= 1 && key.other.cmper <= document_.measureCount;
            case KeyShape::MeasureInci:
                return key.other.inci >= 0 && key.other.cmper >= 1 && key.other.cmper <= document_.measureCount;
            case KeyShape::CellInci:
                return key.detail.inci >= 0 && key.detail.cmper2 >= 1 && key.detail.cmper2 <= document_.measureCount &&
                       key.detail.cmper1 <= 32767 && HasStaff(key.detail.cmper1);
        }
        return false;
    }

    static void WriteRecordKey(KeyShape shape, const _dataid& key, ordered_json& item) {
        switch (shape) {
            case KeyShape::Number: item["number"] = Copy(key.other.cmper); break;
            case KeyShape::Measure: item["measure"] = Copy(key.other.cmper); break;
            case KeyShape::MeasureInci:
                item["measure"] = Copy(key.other.cmper);
                item["inci"] = Copy(key.other.inci);
                break;
            case KeyShape::CellInci:
                item["measure"] = Copy(key.detail.cmper2);
                item["staff"] = Copy(key.detail.cmper1);
                item["inci"] = Copy(key.detail.inci);
                break;
        }
    }

    // The description of a record that ends right after its terminating
    // zero, in 7-bit characters; false otherwise (the bytes then carry it).
    static bool DescriptionOf(const std::vector<uint8_t>& record, size_t head, std::string& text) {
        if (record.size() <= head || record.back() != 0) return false;
        text.assign(record.begin() + static_cast<std::ptrdiff_t>(head), record.end() - 1);
        for (char c : text) {
            if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
        }
        return true;
    }

    // The records of one readable list, in host order. Records of another
    // size, or with a key the list cannot name, are left to "records".
    ordered_json RecordList(const RecordKind& kind) {
        ordered_json list = ordered_json::array();
        for (const _dataid& key : document_.records.Keys(kind.tag)) {
            const std::vector<uint8_t>& record = *document_.records.Find(kind.tag, key);
            const bool sizeFits = kind.description ? record.size() >= kind.size : record.size() == kind.size;
            if (!sizeFits || !IsReadableKey(kind.key, key)) continue;
            ordered_json item;
            WriteRecordKey(kind.key, key, item);
            // The record the reader makes from the fields alone.
            std::vector<uint8_t> rebuilt(kind.size, 0);
            for (size_t f = 0; f < kind.fieldCount; ++f) {
                const ScoreField& field = kind.fields[f];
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
                if (DescriptionOf(record, kind.size, text)) item["description"] = text;
                rebuilt.insert(rebuilt.end(), text.begin(), text.end());
                rebuilt.push_back(0);
            }
            if (rebuilt != record) item["bytes"] = HexBytes(record.data(), record.size());
            list.push_back(item);
            MarkWritten(kind.tag, key);
        }
        return list;
    }

    ordered_json Definitions() {
        ordered_json definitions = ordered_json::array();
        for (const _dataid& key : document_.records.Keys(NX_TAG_ARTICULATION_DEF)) {
            const std::vector<uint8_t>* bytes = document_.records.Find(NX_TAG_ARTICULATION_DEF, key);
            if (bytes->size() != sizeof(EDTArticulationDef) || key.other.inci != 0 || key.other.cmper == 0 ||
                key.other.cmper == 0xFFFF) {
                continue;
            }
            EDTArticulationDef record;
            memcpy(&record, bytes->data(), sizeof record);
            ordered_json definition;
            definition["number"] = Copy(key.other.cmper);
            definition["font"] = FontOf(record.mainFont);
            definition["character"] = Copy(record.mainChar);
            definition["size"] = Copy(record.mainSize);
            definition["defaultVertical"] = Copy(record.defaultVertPos);
            definition["flags"] = Copy(record.symbolFlags);
            if (record.autoPosWord != 0) definition["autoPosition"] = Copy(record.autoPosWord);
            // The fields above, set on a zero record, give the record back
            // unless other bytes hold something.
            EDTArticulationDef fieldsOnly{};
            fieldsOnly.mainChar = record.mainChar;
            fieldsOnly.mainFont = record.mainFont;
            fieldsOnly.mainSize = record.mainSize;
            fieldsOnly.defaultVertPos = record.defaultVertPos;
            fieldsOnly.symbolFlags = record.symbolFlags;
            fieldsOnly.autoPosWord = record.autoPosWord;
            if (memcmp(&fieldsOnly, &record, sizeof record) != 0) definition["bytes"] = HexBytes(bytes->data(), bytes->size());
            definitions.push_back(definition);
            MarkWritten(NX_TAG_ARTICULATION_DEF, key);
        }
        return definitions;
    }

    ordered_json Articulations(int32_t entryNumber) {
        ordered_json articulations = ordered_json::array();
        for (int16_t inci = 0; inci < 32767; ++inci) {
            _dataid key = EntryDetailKey(entryNumber, inci);
            const std::vector<uint8_t>* bytes = document_.records.Find(NX_TAG_ARTICULATION, key);
            if (bytes == nullptr || bytes->size() != sizeof(EDTArticulation)) break;
            EDTArticulation record;
            memcpy(&record, bytes->data(), sizeof record);
            ordered_json articulation;
            articulation["definition"] = Copy(record.articID);
            articulation["horizontal"] = Copy(record.horzPos);
            articulation["vertical"] = Copy(record.vertPos);
            EDTArticulation fieldsOnly{};
            fieldsOnly.articID = record.articID;
            fieldsOnly.horzPos = record.horzPos;
            fieldsOnly.vertPos = record.vertPos;
            if (memcmp(&fieldsOnly, &record, sizeof record) != 0) articulation["bytes"] = HexBytes(bytes->data(), bytes->size());
            articulations.push_back(articulation);
            MarkWritten(NX_TAG_ARTICULATION, key);
        }
        return articulations;
    }

    ordered_json Entry(const EXENTRY& record) {
        ordered_json entry;
        entry["number"] = Copy(record.entryNumber);
        entry["duration"] = Copy(record.duration);
        entry["position"] = Copy(record.durationPos);
        entry["flags"] = HexNumber(record.flags);
        if (record.flags2 != 0) entry["flags2"] = Copy(record.flags2);
        if (record.clef != 0) entry["clef"] = Copy(record.clef);
        int16_t noteCount = record.noteCount;
        if (noteCount > 0) {
            ordered_json notes = ordered_json::array();
            for (int16_t i = 0; i < noteCount && i < NX_MAX_NOTES; ++i) {
                ordered_json note;
                note["displacement"] = Copy(record.notes[i].displacement);
                note["raiseLower"] = Copy(record.notes[i].raiseLower);
                note["id"] = Copy(record.notes[i].noteID);
                note["flags"] = HexNumber(record.notes[i].flags);
                notes.push_back(note);
            }
            entry["notes"] = notes;
        }
        // Articulation records of an entry numbered 0 belong to no entry.
        if (record.entryNumber != 0) {
            ordered_json articulations = Articulations(record.entryNumber);
            if (!articulations.empty()) entry["articulations"] = articulations;
        }
        return entry;
    }

    // The cells as the array of the top level's "cells", each printed alone
    // and indented to its depth (printed strings hold no line feeds).
    void WriteCells(std::ostream& out) {
        if (document_.entries.cells.empty()) {
            out << kNoCells;
            return;
        }
        const char* separator = "[\n    ";
        for (const auto& cell : document_.entries.cells) {
            ordered_json item;
            item["measure"] = std::get<0>(cell.first);
            item["staff"] = std::get<1>(cell.first);
            item["layer"] = std::get<2>(cell.first);
            ordered_json entries = ordered_json::array();
            for (const EXENTRY& record : cell.second.entries) entries.push_back(Entry(record));
            item["entries"] = std::move(entries);
            const std::string text = item.dump(2);
            out << separator;
            separator = ",\n    ";
            size_t start = 0;
            for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
                out.write(text.data() + start, static_cast<std::streamsize>(feed + 1 - start));
                out << "    ";
            }
            out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
        }
        out << "\n  ]";
    }

    const Document& document_;
    // The records written readably, by tag and key bytes.
    std::unordered_map<uint32_t, std::unordered_set<uint64_t>> written_;
};

}  // namespace

std::string TagText(uint32_t tag) {
    char text[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                    static_cast<char>(tag), 0};
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        printable = printable && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    }
    if (!printable || IsHexNumber(text)) return HexNumber(tag);
    return text;
}

bool ReadScore(const std::string& text, const std::string& source, Document& document, std::string& error,
               std::set<uint32_t>* genericTags) {
    json root;
    DocumentBuilder builder(text, root);
    bool parsed = false;
    try {
        parsed = json::sax_parse(text, &builder);
    } catch (const std::exception& e) {
        error = source + ": not a JSON document: " + ParserMessage(e.what());
        return false;
    }
    if (!parsed) {
        const Fault& refusal = builder.Refusal();
        error = source + ": " + (refusal.path.empty() ? "not a JSON document" : PlaceText(refusal.path)) + ": " +
                refusal.what;
        return false;
    }
    Document loaded;
    // The host being played stays the same; the file's records are laid out
    // for it.
    loaded.hostVersion = document.hostVersion;
    std::set<uint32_t> tags;
    try {
        ScoreReader(loaded).Read(root, tags);
    } catch (const Fault& fault) {
        error = source + ": " + PlaceText(fault.path) + ": " + fault.what;
        return false;
    } catch (const std::exception& e) {
        error = source + ": cannot be read: " + e.what();
        return false;
    }
    document = std::move(loaded);
    if (genericTags != nullptr) *genericTags = std::move(tags);
    return true;
}

bool ReadScoreFile(const std::string& path, Document& document, std::string& error, std::set<uint32_t>* genericTags) {
    std::ifstream file;
    if (!OpenInputFile(path, file, error)) return false;
    // A file of known size is read in one piece into a string of that size: a
    // growing buffer and its copy would hold a large score three times over.
    // A stream without a size (a pipe cannot seek) is read as it comes.
    std::string text;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (length >= 0) {
        file.seekg(0);
        text.resize(static_cast<size_t>(length));
        file.read(&text[0], static_cast<std::streamsize>(length));
        text.resize(static_cast<size_t>(file.gcount()));
    } else {
        file.clear();
        std::ostringstream stream;
        stream << file.rdbuf();
        text = stream.str();
    }
    if (file.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    if (text.empty()) {
        error = path + ": the file is empty, not a score file";
        return false;
    }
    return ReadScore(text, path, document, error, genericTags);
}

std::string WriteScore(const Document& document, const std::set<uint32_t>& otherTags) {
    std::ostringstream out;
    WriteScore(out, document, otherTags);
    return out.str();
}

void WriteScore(std::ostream& out, const Document& document, const std::set<uint32_t>& otherTags) {
    ScoreWriter(document).Write(out, otherTags);
    out << '\n';
}

}  // namespace simhost
