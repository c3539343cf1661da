/*
 * Reads and writes a score as a JSON document. ReadScore first parses the text through
 * DocumentBuilder, which refuses a field given twice. It then has ScoreReader check and copy every
 * part into a fresh Document, in an order where staves, measures, layers, fonts and cells come
 * before what refers to them. A fault found anywhere is thrown as a Fault carrying a JSON pointer
 * and becomes one error text, and the caller's document is replaced only when everything was read.
 * WriteScore has ScoreWriter emit the same fields: definitions and entries' articulations in
 * structured form, every other record of the named tags in a raw "records" list.
 */
#include "score_file.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdk/entry_flags.h"

namespace simhost {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// ReadLayers accepts a "shownLayers" array of 1 to this many booleans.
constexpr size_t kMaxLayers = 32;
// ReadFonts refuses a longer font name, counting bytes, not characters.
constexpr size_t kMaxFontNameLength = 255;

// A fault in the file: where (a JSON pointer into the document) and what.
struct Fault {
    // A JSON pointer; empty means the top of the document (PlaceText), and a DocumentBuilder
    // refusal with an empty path is a parse error.
    std::string path;
    std::string what;
};

// Every reader check ends here; ReadScore catches the Fault. Because reading goes into a separate
// Document, a throw leaves the caller's document as it was.
[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw Fault{path, what}; }

// Offending input is quoted by its first bytes only: a field name or text of
// megabytes must not make a message of megabytes.
constexpr size_t kQuotedBytes = 40;

// The first bytes of a text, cut before a UTF-8 continuation byte so that no
// character is split, with "..." and the full length when something was cut.
std::string Excerpt(const std::string& text) {
    // A text of up to 40 bytes is quoted whole.
    if (text.size() <= kQuotedBytes) return text;
    // If byte 40 is a continuation byte, the cut would split a character, so it moves back to that
    // character's lead byte. Example: a two-byte character at bytes 39 and 40 gives end 39, and 39
    // bytes are kept.
    size_t end = kQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...(" + std::to_string(text.size()) + " bytes)";
}

std::string Quoted(const std::string& text) { return "\"" + Excerpt(text) + "\""; }

// A key as a JSON pointer step: "~" and "/" escaped, long keys cut.
std::string PointerStep(const std::string& key) {
    // The cut is made on the raw key before escaping, and "~" is escaped as "~0" so that a "~1"
    // already in a key cannot be read back as "/", as JSON Pointer requires.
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

// Signed and unsigned integers share one name, since a message should not depend on how the parser
// stored a number.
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

// An object of known fields: unknown fields are faults, required ones must be
// there.
class Fields {
public:
    // Every field present must appear in `known`; an unknown one is reported at the object's path.
    // A missing required field is found only later, by Get.
    Fields(const json& value, std::string path, std::initializer_list<const char*> known)
        : value_(value), path_(std::move(path)) {
        if (!value.is_object()) Fail(Where(), std::string("expected an object, found ") + TypeName(value));
        for (const auto& item : value.items()) {
            bool isKnown = false;
            for (const char* name : known) isKnown = isKnown || item.key() == name;
            if (!isKnown) Fail(Where(), "unknown field " + Quoted(item.key()));
        }
    }
    bool Has(const char* name) const { return value_.contains(name); }
    // A missing field is reported at the object's own path, because the field has no value to
    // point at.
    const json& Get(const char* name) const {
        if (!Has(name)) Fail(Where(), std::string("missing field ") + Quoted(name));
        return value_.at(name);
    }
    // The name is not escaped; every name passed in this file is a plain word.
    std::string PathOf(const char* name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string Where() const { return path_; }
    // A reference, so the parsed JSON must outlive this object; each Fields lives inside the call
    // that reads its value.
    const json& value_;
    std::string path_;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Needs at least one character after the prefix, so "0x" alone is not a hex number. ReadTag,
// ReadFont, FontOf and TagText all use this test to tell a hex number from text.
bool IsHexNumber(const std::string& text) { return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// "0x" and 1 to 16 hexadecimal digits.
uint64_t ParseHexNumber(const std::string& text, const std::string& path) {
    // At most 18 characters means at most 16 digits, so the value fits in 64 bits and the loop
    // cannot overflow.
    if (!IsHexNumber(text) || text.size() > 18) {
        Fail(path, "expected an integer or \"0x\" and up to 16 hexadecimal digits, found " + Quoted(text));
    }
    uint64_t value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        int digit = HexDigit(text[i]);
        if (digit < 0) Fail(path, "expected hexadecimal digits after \"0x\", found " + Quoted(text));
        // Example: "0x1F" gives 1 * 16 + 15 = 31.
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

// Accepts a JSON integer or a "0x" string and checks it against min..max. The unsigned branch
// comes first because the library also reports unsigned numbers as integers.
int64_t ReadInteger(const json& value, const std::string& path, int64_t min, int64_t max) {
    int64_t number = 0;
    if (value.is_number_unsigned()) {
        uint64_t unsignedNumber = value.get<uint64_t>();
        // Checked before the cast: 2^63 or more would turn negative in int64_t and could slip past
        // the range test below.
        if (unsignedNumber > static_cast<uint64_t>(max)) {
            Fail(path, "value " + std::to_string(unsignedNumber) + " is outside " + std::to_string(min) + ".." +
                           std::to_string(max));
        }
        number = static_cast<int64_t>(unsignedNumber);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else if (value.is_string()) {
        uint64_t unsignedNumber = ParseHexNumber(value.get<std::string>(), path);
        // A hex string cannot be negative, but "0xFFFFFFFFFFFFFFFF" would wrap in the cast, so it
        // is checked here first.
        if (unsignedNumber > static_cast<uint64_t>(max)) {
            Fail(path, "value " + value.get<std::string>() + " is outside " + std::to_string(min) + ".." +
                           std::to_string(max));
        }
        number = static_cast<int64_t>(unsignedNumber);
    } else {
        Fail(path, std::string("expected an integer, found ") + TypeName(value));
    }
    // The final test for every branch; it also catches unsigned values below a positive min.
    if (number < min || number > max) {
        Fail(path, "value " + std::to_string(number) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return number;
}

// The range is the full range of T. Example: ReadField<uint8_t> accepts 0..255 and refuses 256
// with a message naming 0..255.
template <typename T>
T ReadField(const Fields& fields, const char* name) {
    return static_cast<T>(ReadInteger(fields.Get(name), fields.PathOf(name), std::numeric_limits<T>::min(),
                                      std::numeric_limits<T>::max()));
}

// The fallback applies only when the field is absent; a field that is present but out of range
// still fails.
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
    // Spaces are skipped only where a pair starts, so "a b" fails on its second character. An odd
    // count of digits also fails. Example: "01 ff" gives the bytes 0x01 and 0xFF. An expectedSize
    // of 0 accepts any length, including none.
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

// A tag is an integer, a "0x" string, or exactly four bytes of text packed by MakeTag. A four-byte
// string that starts with "0x" is read as hex, which is why TagText writes such tags as a number.
uint32_t ReadTag(const json& value, const std::string& path) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (IsHexNumber(text)) return static_cast<uint32_t>(ReadInteger(value, path, 0, 0xFFFFFFFF));
        if (text.size() != 4) Fail(path, "expected four characters or \"0x\" and hexadecimal digits, found " + Quoted(text));
        return MakeTag(text[0], text[1], text[2], text[3]);
    }
    return static_cast<uint32_t>(ReadInteger(value, path, 0, 0xFFFFFFFF));
}

// Fills a Document from the parsed JSON. seenEntries_ maps each entry number read so far to the
// path where it was read, which keeps entry numbers unique across all cells and lets ReadRecords
// check articulation records against it.
class ScoreReader {
public:
    explicit ScoreReader(Document& document) : document_(document) {}

    // The order of these calls matters: measures, staves and layers bound the cells, fonts must
    // exist before definitions name them, and all cells must be read before records refer to their
    // entries.
    void Read(const json& root, std::set<uint32_t>& genericTags) {
        Fields fields(root, "", {"documentId", "measures", "staves", "shownLayers", "fonts", "articulationDefinitions",
                                 "cells", "records"});
        document_.id = ReadOptionalField<int16_t>(fields, "documentId", 1);
        // The count of measures bounds each cell's measure in ReadCells, so it is read before the
        // cells.
        document_.measureCount = static_cast<int16_t>(ReadRange(fields, "measures", 1, 32767));
        ReadStaves(fields);
        if (fields.Has("shownLayers")) ReadLayers(fields);
        if (fields.Has("fonts")) ReadFonts(fields);
        if (fields.Has("articulationDefinitions")) ReadDefinitions(fields);
        if (fields.Has("cells")) ReadCells(fields);
        if (fields.Has("records")) ReadRecords(fields, genericTags);
    }

private:
    void ReadStaves(const Fields& fields) {
        const json& staves = ReadArray(fields, "staves");
        if (staves.empty()) Fail(fields.PathOf("staves"), "a score has at least one staff");
        document_.staffBySlot.clear();
        for (size_t i = 0; i < staves.size(); ++i) {
            std::string path = fields.PathOf("staves") + "/" + std::to_string(i);
            auto staff = static_cast<int16_t>(ReadInteger(staves[i], path, 1, 32767));
            // HasStaff scans the list, so each staff is compared with those before it.
            if (HasStaff(staff)) Fail(path, "staff " + std::to_string(staff) + " is listed twice");
            document_.staffBySlot.push_back(staff);
        }
    }

    void ReadLayers(const Fields& fields) {
        const json& layers = ReadArray(fields, "shownLayers");
        // Layer indexes in cells are checked against this count: 4 layers allow layers 0..3.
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

    // Keys must be 1 to 3 decimal digits with a value of at most 255. With at most three digits,
    // stoi cannot overflow.
    void ReadFonts(const Fields& fields) {
        const json& fonts = fields.Get("fonts");
        if (!fonts.is_object()) Fail(fields.PathOf("fonts"), std::string("expected an object, found ") + TypeName(fonts));
        for (const auto& font : fonts.items()) {
            std::string path = fields.PathOf("fonts") + "/" + PointerStep(font.key());
            const std::string& numberText = font.key();
            bool isNumber = !numberText.empty() && numberText.size() <= 3;
            for (char c : numberText) isNumber = isNumber && c >= '0' && c <= '9';
            if (!isNumber || std::stoi(numberText) > 255) {
                Fail(path, "a font number is 0..255, found " + Quoted(numberText));
            }
            std::string name = ReadString(font.value(), path);
            if (name.size() > kMaxFontNameLength) Fail(path, "a font name has at most 255 bytes");
            if (name.find('\0') != std::string::npos) Fail(path, "a font name holds no zero byte");
            // "1" and "01" name the same font: one would silently replace the other.
            const auto number = static_cast<int16_t>(std::stoi(numberText));
            // Example: keys "1" and "01" both give font 1, and the second is refused instead of
            // replacing the first.
            if (document_.fonts.count(number) != 0) {
                Fail(path, "font number " + std::to_string(number) + " is given twice");
            }
            document_.fonts[number] = name;
        }
    }

    // An integer or "0x" string is taken as the font number itself; any other string is a name
    // that must occur exactly once among the fonts read from "/fonts". Example: with fonts 3 and 7
    // both named "X", the name "X" fails and names 3 and 7.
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

    // Numbers run 1..65534, which leaves out the two item numbers ScoreWriter::Definitions never
    // writes in this form. A repeated number is reported together with the path of its first use.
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

            // The record starts as zeros or as the given "bytes", which must match its size
            // exactly. Each field that is present then overrides its part. Passing the current
            // value as the fallback keeps what "bytes" set.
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
            // Always stored with inci 0, under the definition's number as item number.
            Put(NX_TAG_ARTICULATION_DEF, OtherKey(number), &record, sizeof record);
        }
    }

    // Each cell needs a measure within 1..measures, a staff listed in /staves and a layer below
    // the count of shown layers. One measure, staff and layer combination may appear only once; a
    // repeat names the path of the first.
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

            // Entries are appended in file order, and that order is the order ScoreWriter::Cells
            // writes them back in.
            std::vector<EXENTRY>& entries = document_.entries.Entries(measure, staff, layer);
            const json& list = ReadArray(cell, "entries");
            for (size_t j = 0; j < list.size(); ++j) {
                entries.push_back(ReadEntry(list[j], cell.PathOf("entries") + "/" + std::to_string(j)));
            }
        }
    }

    // The record is zeroed first, so notes past noteCount and any field not read are 0. The entry
    // number must be 1 or more and unused anywhere else in the document. Articulations become
    // separate records keyed by this entry number.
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
            // A longer list would write past the entry's fixed array of notes.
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
            // An articulation's position in the list becomes its inci, an int16_t, so positions
            // stop at 32766.
            if (articulations.size() > 32767) Fail(fields.PathOf("articulations"), "too many articulations");
            for (size_t i = 0; i < articulations.size(); ++i) {
                ReadArticulation(articulations[i], fields.PathOf("articulations") + "/" + std::to_string(i),
                                 entry.entryNumber, static_cast<int16_t>(i));
            }
            articulationCount = articulations.size();
        }

        // By default, flags are derived from what the entry holds: notes set ENTRYFLAG_IS_NOTE and
        // articulations set ENTRYFLAG_ARTICULATION. A "flags" field replaces them entirely instead
        // of adding to them. It is read last because it depends on both counts.
        uint32_t derivedFlags = (noteCount > 0 ? ENTRYFLAG_IS_NOTE : 0u) |
                                (articulationCount > 0 ? ENTRYFLAG_ARTICULATION : 0u);
        entry.flags = ReadOptionalField<uint32_t>(fields, "flags", derivedFlags);
        return entry;
    }

    // Incis come from list positions 0, 1, 2 and so on, so an entry's articulations have no gaps,
    // which is the run ScoreWriter::Articulations walks.
    void ReadArticulation(const json& value, const std::string& path, int32_t entryNumber, int16_t inci) {
        Fields fields(value, path, {"definition", "horizontal", "vertical", "bytes"});
        EDTArticulation record{};
        if (fields.Has("bytes")) {
            std::vector<uint8_t> bytes = ReadHexBytes(fields.Get("bytes"), fields.PathOf("bytes"), sizeof record);
            memcpy(&record, bytes.data(), sizeof record);
        }
        // Without "bytes", "definition" is required; with "bytes" it only overrides the articID
        // those bytes hold.
        record.articID = fields.Has("bytes") ? ReadOptionalField<int16_t>(fields, "definition", record.articID)
                                             : ReadField<int16_t>(fields, "definition");
        record.horzPos = ReadOptionalField<int16_t>(fields, "horizontal", record.horzPos);
        record.vertPos = ReadOptionalField<int16_t>(fields, "vertical", record.vertPos);
        Put(NX_TAG_ARTICULATION, EntryDetailKey(entryNumber, inci), &record, sizeof record);
    }

    // Raw records: a tag, a key of exactly sizeof(_dataid) bytes and any number of data bytes.
    // Each tag read is added to genericTags. Every record is appended to its tag's host order, so
    // the list's order becomes the host order.
    void ReadRecords(const Fields& fields, std::set<uint32_t>& genericTags) {
        const json& records = ReadArray(fields, "records");
        for (size_t i = 0; i < records.size(); ++i) {
            Fields record(records[i], fields.PathOf("records") + "/" + std::to_string(i), {"tag", "key", "bytes"});
            uint32_t tag = ReadTag(record.Get("tag"), record.PathOf("tag"));
            std::vector<uint8_t> keyBytes = ReadHexBytes(record.Get("key"), record.PathOf("key"), sizeof(_dataid));
            std::vector<uint8_t> bytes = ReadHexBytes(record.Get("bytes"), record.PathOf("bytes"), 0);
            _dataid key;
            memcpy(&key, keyBytes.data(), sizeof key);
            // Find compares only the bytes of the tag's layout. Two keys that differ only in the
            // other bytes therefore collide, and so does a key already stored by
            // articulationDefinitions or cells.
            if (document_.records.Find(tag, key) != nullptr) {
                Fail(record.PathOf("key"), "the document already holds a record of tag " + TagText(tag) + " with this key");
            }
            // Runs after all cells, so seenEntries_ is complete; an articulation record must
            // belong to an entry read from the cells.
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

    bool HasStaff(int16_t staff) const {
        for (int16_t known : document_.staffBySlot) {
            if (known == staff) return true;
        }
        return false;
    }

    // Copies the structure's raw bytes, as RecordStore::PutRecord does.
    void Put(uint32_t tag, const _dataid& key, const void* bytes, size_t size) {
        const auto* begin = static_cast<const uint8_t*>(bytes);
        document_.records.Put(tag, key, std::vector<uint8_t>(begin, begin + size));
    }

    Document& document_;
    std::map<int32_t, std::string> seenEntries_;
};

// "" for the top of the document reads badly in a message.
std::string PlaceText(const std::string& path) { return path.empty() ? "at the top level" : "at " + path; }

// The parser's message without its exception-class prefix, and with the
// input it quotes ("last read: '...'", "parsing '...'") cut to its first bytes.
std::string ParserMessage(const char* what) {
    // Strips a leading "[json.exception...] " prefix. Each quoted input is then replaced by its
    // Excerpt, so a huge offending token cannot make a huge message. Each opening is searched in
    // the message as already shortened.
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
        // Example: in "last read: 'a'b'; expected", the quote before "; " closes, so the quoted
        // input is "a'b". When no "; " follows, the message's last quote closes it.
        const size_t close = next != std::string::npos ? next : message.rfind('\'');
        if (close == std::string::npos || close < from) continue;
        message = message.substr(0, from) + Excerpt(message.substr(from, close - from)) + message.substr(close);
    }
    return message;
}

// Line and column (both from 1) of a byte offset into the text.
std::string LineAndColumn(const std::string& text, size_t offset) {
    // Counts the newlines before the offset. Example: for "ab\ncd" and offset 4, there is one
    // newline (at index 2), so the line is 2, lineStart is 3 and the column is 4 - 3 = 1.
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
    // Values are built into root as the parser reports them. open_ holds the chain of open
    // containers from the outermost in.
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

    // The previous key is replaced here. Since Place inserts each key into its object, an object
    // that already contains the name means the name was given twice. Answering false stops the
    // parser, and sax_parse then answers false.
    bool key(string_t& name) override {
        Level& level = open_.back();
        level.key = std::move(name);
        if (level.container->contains(level.key)) {
            fault_ = Fault{PendingPath(), "field " + Quoted(level.key) + " is given twice"};
            return false;
        }
        return true;
    }

    // Keeps the library's message, shortened by ParserMessage, and stores it with an empty path so
    // that ReadScore reports it as "not a JSON document".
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
    // container points into root_. Only the innermost container is ever changed, so the pointers
    // held for the outer ones stay valid even when an array grows.
    struct Level {
        json* container;
        std::string key;  // objects: the key of the value being read
    };

    // The pointer to the value being read: the open containers' keys and
    // indexes (an array's next index is its size).
    std::string PendingPath() const {
        // Example: for {"a":[1,{"b":1,"b":2}]}, at the second "b" the levels give "/a", then "/1"
        // (the array's size 2 minus 1, since its open element is its last), then "/b", making
        // "/a/1/b". An innermost array uses its size, the index the next value will take.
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
        // The first value, with no open container, becomes the root. In an object, operator[]
        // creates the key, which key() later relies on to find repeats.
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
    // Balanced start and end events are left to the parser; no check is made here.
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

// Two lowercase digits per byte with no spaces, which ReadHexBytes reads back.
std::string HexBytes(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Always "0x" and 8 digits (10 characters), which fits the 16-byte buffer. ReadInteger reads it
// back as an integer.
std::string HexNumber(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

// Writes a Document as JSON. written_ holds the tag and full key text of each record already
// written in structured form by Definitions or Articulations, so that Write's "records" list skips
// them. Definitions and Cells therefore run before that list is built.
class ScoreWriter {
public:
    explicit ScoreWriter(const Document& document) : document_(document) {}

    // ordered_json keeps fields in the order they are set here. The tag set is sorted numerically
    // and always includes both articulation tags, so their records that did not fit the structured
    // form still reach "records".
    ordered_json Write(const std::set<uint32_t>& otherTags) {
        ordered_json root;
        root["documentId"] = document_.id;
        root["measures"] = document_.measureCount;
        root["staves"] = document_.staffBySlot;
        root["shownLayers"] = document_.shownLayers;
        ordered_json fonts = ordered_json::object();
        for (const auto& font : document_.fonts) fonts[std::to_string(font.first)] = font.second;
        root["fonts"] = fonts;
        root["articulationDefinitions"] = Definitions();
        root["cells"] = Cells();

        std::set<uint32_t> tags = otherTags;
        tags.insert(NX_TAG_ARTICULATION_DEF);
        tags.insert(NX_TAG_ARTICULATION);
        ordered_json records = ordered_json::array();
        for (uint32_t tag : tags) {
            for (const _dataid& key : document_.records.Keys(tag)) {
                // KeyText of the stored key matches the key recorded by Definitions and
                // Articulations, since Keys sets only the layout's bytes and EntryDetailKey and
                // the stored keys leave all other bytes zero.
                if (written_.count({tag, KeyText(key)}) != 0) continue;
                const std::vector<uint8_t>* bytes = document_.records.Find(tag, key);
                ordered_json record;
                record["tag"] = TagText(tag);
                record["key"] = KeyText(key);
                record["bytes"] = HexBytes(bytes->data(), bytes->size());
                records.push_back(record);
            }
        }
        root["records"] = records;
        return root;
    }

private:
    static std::string KeyText(const _dataid& key) { return HexBytes(key.bytes, sizeof key.bytes); }

    // A name is written only when exactly one font has it and it does not look like a "0x" number.
    // Otherwise ReadFont would read it as a number or refuse it as ambiguous, so the number is
    // written instead.
    ordered_json FontOf(uint8_t number) const {
        auto found = document_.fonts.find(number);
        if (found != document_.fonts.end()) {
            size_t sameName = 0;
            for (const auto& font : document_.fonts) sameName += font.second == found->second ? 1 : 0;
            if (sameName == 1 && !IsHexNumber(found->second)) return found->second;
        }
        return number;
    }

    ordered_json Definitions() {
        ordered_json definitions = ordered_json::array();
        for (const _dataid& key : document_.records.Keys(NX_TAG_ARTICULATION_DEF)) {
            // Skipped, and left for "records": a record of another size, a nonzero inci, or item
            // number 0 or 65535, none of which ReadDefinitions could store again.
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
            written_.insert({NX_TAG_ARTICULATION_DEF, KeyText(key)});
        }
        return definitions;
    }

    // Walks incis from 0 and stops at the first missing or wrong-sized record. Only that gapless
    // run matches the list positions ReadArticulation uses. Example: incis 0, 1 and 3 put 0 and 1
    // here and leave 3 for "records".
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
            // As for definitions: "bytes" is written only when the record holds something beyond
            // these three fields.
            EDTArticulation fieldsOnly{};
            fieldsOnly.articID = record.articID;
            fieldsOnly.horzPos = record.horzPos;
            fieldsOnly.vertPos = record.vertPos;
            if (memcmp(&fieldsOnly, &record, sizeof record) != 0) articulation["bytes"] = HexBytes(bytes->data(), bytes->size());
            articulations.push_back(articulation);
            written_.insert({NX_TAG_ARTICULATION, KeyText(key)});
        }
        return articulations;
    }

    // flags are always written, as a "0x" number, so reading back takes them as given instead of
    // deriving them. flags2 and clef are left out when they are 0, the value the reader uses when
    // they are absent.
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
            // The loop also stops at NX_MAX_NOTES, so a stored count above the array's size reads
            // no further than the array.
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

    ordered_json Cells() {
        ordered_json cells = ordered_json::array();
        for (const auto& cell : document_.entries.cells) {
            ordered_json item;
            item["measure"] = std::get<0>(cell.first);
            item["staff"] = std::get<1>(cell.first);
            item["layer"] = std::get<2>(cell.first);
            ordered_json entries = ordered_json::array();
            for (const EXENTRY& record : cell.second.entries) entries.push_back(Entry(record));
            item["entries"] = entries;
            cells.push_back(item);
        }
        return cells;
    }

    const Document& document_;
    std::set<std::pair<uint32_t, std::string>> written_;
};

}  // namespace

// The four bytes, from the most significant, as text when each is printable ASCII other than a
// quote or backslash. Otherwise the tag is written as an 8-digit "0x" number. A tag whose bytes
// spell "0x12" is written as "0x30783132", because ReadTag would read the text "0x12" as hex.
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

// error is set only when the answer is false. document and *genericTags are replaced only when the
// answer is true. source only prefixes messages.
bool ReadScore(const std::string& text, const std::string& source, Document& document, std::string& error,
               std::set<uint32_t>* genericTags) {
    json root;
    DocumentBuilder builder(text, root);
    bool parsed = false;
    try {
        // A refusal from the builder makes this answer false; anything thrown during parsing is
        // reported as not JSON.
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
    std::set<uint32_t> tags;
    try {
        // A Fault names its place in the document; any other exception thrown while reading gets
        // the generic message.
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
    // Binary mode passes the bytes through unchanged, so the offsets that parse errors turn into
    // line and column refer to the file's bytes.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot open the file";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = path + ": cannot read the file";
        return false;
    }
    return ReadScore(text.str(), path, document, error, genericTags);
}

std::string WriteScore(const Document& document, const std::set<uint32_t>& otherTags) {
    // Indented by two spaces, with a final newline.
    return ScoreWriter(document).Write(otherTags).dump(2) + "\n";
}

}  // namespace simhost
