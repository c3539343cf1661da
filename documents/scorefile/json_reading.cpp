/*
 * Reads JSON values into typed results for the score file readers, ending at the first fault by
 * throwing a Fault that carries a JSON Pointer path and a message. Offending text is quoted only
 * by its first bytes. Fields checks an object's keys against the names a reader knows, and the
 * Read functions each take one value and its path. Integers may also be given as "0x" hexadecimal
 * strings, and tags as four characters or as a number.
 */
#include "json_reading.h"

#include <algorithm>

#include "pdk/notavo_records.h"

namespace scorefile {

namespace {

// Offending input is quoted by its first bytes only: a field name or text of
// megabytes must not make a message of megabytes.
constexpr size_t kQuotedBytes = 40;

// "0x" and 1 to 16 hexadecimal digits.
uint64_t ParseHexNumber(std::string_view text, const std::string& path) {
    uint64_t value = 0;
    if (HexNumberValue(text, value)) return value;
    // Text not of the "0x" form, or longer than "0x" and 16 digits (18 bytes), gets the general
    // message; the rest looks like the form but gave no value. Fail throws, so no return follows.
    if (!IsHexNumber(text) || text.size() > 18) {
        Fail(path, "expected an integer or \"0x\" and up to 16 hexadecimal digits, found " + Quoted(std::string(text)));
    }
    Fail(path, "expected hexadecimal digits after \"0x\", found " + Quoted(std::string(text)));
}

}  // namespace

// Every caller relies on this never returning.
void Fail(const std::string& path, const std::string& what) { throw Fault{path, what}; }

// "" for the top of the document reads badly in a message.
std::string PlaceText(const std::string& path) { return path.empty() ? "at the top level" : "at " + path; }

std::string Excerpt(const std::string& text) {
    if (text.size() <= kQuotedBytes) return text;
    size_t end = kQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...(" + std::to_string(text.size()) + " bytes)";
}

std::string Quoted(const std::string& text) { return "\"" + Excerpt(text) + "\""; }

// Escapes "~" as "~0" and "/" as "~1", as JSON Pointer steps do. It works on the excerpt, so a
// long key's step is cut.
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

const char* TypeName(const Value& value) {
    switch (value.Type()) {
        case ValueType::Null: return "null";
        case ValueType::Object: return "an object";
        case ValueType::Array: return "an array";
        case ValueType::String: return "a string";
        case ValueType::Boolean: return "a boolean";
        case ValueType::Integer:
        // A message need not tell signed from unsigned storage.
        case ValueType::Unsigned: return "an integer";
        case ValueType::Float: return "a number with a fraction";
        default: return "a value of another kind";
    }
}

// Sorted so that FirstUnknown names the same key whatever the file's order.
std::vector<std::string> SortedKeys(const Value& object) {
    std::vector<std::string> keys;
    keys.reserve(object.Size());
    for (size_t i = 0; i < object.Size(); ++i) keys.emplace_back(object[i].Key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

void Fields::Check(const std::string_view* first, const std::string_view* last) const {
    if (!value_.IsObject()) Fail(path_, std::string("expected an object, found ") + TypeName(value_));
    const auto count = static_cast<size_t>(last - first);
    // Files mostly give the fields in the order the readers know them: each
    // key is first looked for after the one before.
    size_t next = 0;
    for (size_t i = 0; i < value_.Size(); ++i) {
        const std::string_view key = value_[i].Key();
        size_t tried = 0;
        // The search goes round the known names from just after the last match. With names a, b, c
        // and keys b, c, a, each key is found within two tries. A duplicate key is found again and
        // passes. With no known names, any key fails, while an empty object passes.
        for (; tried < count && key != first[next]; ++tried) next = next + 1 == count ? 0 : next + 1;
        // The message names the sorted-first unknown key, not necessarily this one.
        if (tried == count) Fail(path_, "unknown field " + Quoted(FirstUnknown(first, last)));
        next = next + 1 == count ? 0 : next + 1;
    }
}

void Fields::FailMissing(std::string_view name) const {
    Fail(path_, std::string("missing field ") + Quoted(std::string(name)));
}

std::string Fields::FirstUnknown(const std::string_view* first, const std::string_view* last) const {
    for (const std::string& key : SortedKeys(value_)) {
        if (std::none_of(first, last, [&key](std::string_view name) { return key == name; })) return key;
    }
    return {};
}

int64_t ReadInteger(const Value& value, const std::string& path, int64_t min, int64_t max) {
    int64_t number = 0;
    if (IntegerInRange(value, min, max, number)) return number;
    // Past the fast path, each branch either fails or leaves a number for the final range check.
    if (value.Type() == ValueType::Unsigned) {
        uint64_t unsignedNumber = value.Unsigned();
        // An unsigned value above max cannot be held as int64_t, so its own digits are shown.
        if (unsignedNumber > static_cast<uint64_t>(max)) {
            Fail(path, "value " + std::to_string(unsignedNumber) + " is outside " + std::to_string(min) + ".." +
                           std::to_string(max));
        }
        number = static_cast<int64_t>(unsignedNumber);
    } else if (value.Type() == ValueType::Integer) {
        number = value.Integer();
    } else if (value.IsString()) {
        uint64_t unsignedNumber = ParseHexNumber(value.Text(), path);
        if (unsignedNumber > static_cast<uint64_t>(max)) {
            // A hex string is quoted as written. For example, "0xFF" with max 100 fails as "value
            // 0xFF is outside 0..100".
            Fail(path, "value " + std::string(value.Text()) + " is outside " + std::to_string(min) + ".." +
                           std::to_string(max));
        }
        number = static_cast<int64_t>(unsignedNumber);
    } else {
        Fail(path, std::string("expected an integer, found ") + TypeName(value));
    }
    // This catches signed values below min and the rest outside the range.
    if (number < min || number > max) {
        Fail(path,
             "value " + std::to_string(number) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return number;
}

int64_t ReadFieldValueSlowPath(const Fields& fields, const Value& value, std::string_view name, int64_t min,
                               int64_t max) {
    // The field's path goes to Within as a lambda rather than being built up front; ReadInteger
    // itself gets an empty path.
    return Within([&] { return fields.PathOf(name); }, [&] { return ReadInteger(value, std::string(), min, max); });
}

Value ReadArray(const Fields& fields, std::string_view name) {
    const Value value = fields.Get(name);
    if (!value.IsArray()) Fail(fields.PathOf(name), std::string("expected an array, found ") + TypeName(value));
    return value;
}

std::string ReadString(const Value& value, const std::string& path) {
    if (!value.IsString()) Fail(path, std::string("expected a string, found ") + TypeName(value));
    return std::string(value.Text());
}

std::vector<uint8_t> ReadHexBytes(const Value& value, const std::string& path, size_t expectedSize) {
    const std::string text = ReadString(value, path);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size();) {
        // Spaces are skipped only where a pair would start. "0a 1F" gives two bytes, while a lone
        // last digit fails because its low digit is -1.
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
    // An expectedSize of 0 accepts any count.
    if (expectedSize != 0 && bytes.size() != expectedSize) {
        Fail(path, "expected " + std::to_string(expectedSize) + " bytes, found " + std::to_string(bytes.size()));
    }
    return bytes;
}

uint32_t ReadTag(const Value& value, const std::string& path) {
    if (value.IsString()) {
        const std::string text(value.Text());
        // A "0x" string is read as a number of up to 32 bits. Any other string must be exactly
        // four bytes.
        if (IsHexNumber(text)) return static_cast<uint32_t>(ReadInteger(value, path, 0, 0xFFFFFFFF));
        if (text.size() != 4) {
            Fail(path, "expected four characters or \"0x\" and hexadecimal digits, found " + Quoted(text));
        }
        return MakeTag(text[0], text[1], text[2], text[3]);
    }
    return static_cast<uint32_t>(ReadInteger(value, path, 0, 0xFFFFFFFF));
}

}  // namespace scorefile
