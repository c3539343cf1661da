// Reading score files: the checks every part of the file shares. A fault is
// thrown as a Fault (a JSON pointer and what is wrong) and stops the reading;
// ReadScore turns it into the message.
//
// Offending input that a message quotes (a field name, a text, a token) is cut
// to its first 40 bytes, with its length, so that a field of megabytes does not
// make a message of megabytes.
#ifndef DOCUMENTS_SCOREFILE_JSON_READING_H
#define DOCUMENTS_SCOREFILE_JSON_READING_H

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ordered_json.h"
#include "value_tree.h"

namespace scorefile {

// The parser's events are the JSON library's (ordered_json.h), and texts are
// checked with it. What is read is held as a Value (value_tree.h): lookups by
// name scan a few fields; where the reading walks an object's fields it takes
// them in byte order (SortedKeys), so faults are found in the same order
// whatever order the file gives.

// A fault in the file: where (a JSON pointer into the document) and what.
struct Fault {
    std::string path;
    std::string what;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what);
// "at /cells/0", or "at the top level" for the empty pointer.
std::string PlaceText(const std::string& path);

// The first 40 bytes of a text, cut before a UTF-8 continuation byte so that
// no character is split, with "..." and the full length when something was cut.
std::string Excerpt(const std::string& text);
// The excerpt in double quotes.
std::string Quoted(const std::string& text);
// A key as a JSON pointer step: "~" and "/" escaped, long keys cut.
std::string PointerStep(const std::string& key);
// "an object", "a string", ... for messages.
const char* TypeName(const Value& value);
// The keys of an object in byte order.
std::vector<std::string> SortedKeys(const Value& object);
// Whether a text is "0x" and at least one more character: a number, not a name.
inline bool IsHexNumber(std::string_view text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}
// A hexadecimal digit's value, or -1.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// The value of "0x" and 1 to 16 hexadecimal digits; false for any other text.
inline bool HexNumberValue(std::string_view text, uint64_t& value) {
    if (!IsHexNumber(text) || text.size() > 18) return false;
    value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

// An object of known fields: unknown fields are faults, required ones must be
// there.
class Fields {
public:
    // The names as views: a literal's length is known when compiling.
    Fields(const Value& value, std::string path, std::initializer_list<std::string_view> known)
        : value_(value), path_(std::move(path)) {
        Check(known.begin(), known.end());
    }
    template <size_t N>
    Fields(const Value& value, std::string path, const std::string_view (&known)[N])
        : value_(value), path_(std::move(path)) {
        Check(known, known + N);
    }
    Fields(const Value& value, std::string path, const std::vector<std::string_view>& known)
        : value_(value), path_(std::move(path)) {
        Check(known.data(), known.data() + known.size());
    }
    // The field's value when there is one. An object has a few fields: a scan
    // beats a lookup. Inline, so that a literal name's length is known when
    // compiling.
    std::optional<Value> Find(std::string_view name) const {
        const size_t index = value_.IndexOf(name);
        if (index == value_.Size()) return std::nullopt;
        return value_[index];
    }
    bool Has(std::string_view name) const { return Find(name).has_value(); }
    Value Get(std::string_view name) const {
        const std::optional<Value> value = Find(name);
        if (!value) FailMissing(name);
        return *value;
    }
    std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
    const std::string& Path() const { return path_; }

private:
    // Refuses a value that is not an object or has a field not in [first, last).
    void Check(const std::string_view* first, const std::string_view* last) const;
    [[noreturn]] void FailMissing(std::string_view name) const;
    // Of several unknown fields, the first in byte order is reported.
    std::string FirstUnknown(const std::string_view* first, const std::string_view* last) const;
    Value value_;
    std::string path_;
};

// Whether the value is an integer in min..max as ReadInteger reads it (a
// JSON number without a fraction, or a string of "0x" and up to 16
// hexadecimal digits, as a score gives flags), and then the integer. Most
// values of a score are: a score of a million entries reads about ten
// million, so this is inline and every other value (faults above all) is
// read out of line.
inline bool IntegerInRange(const Value& value, int64_t min, int64_t max, int64_t& number) {
    if (value.Type() == ValueType::Integer) {
        number = value.Integer();
        return number >= min && number <= max;
    }
    uint64_t unsignedNumber = 0;
    if (value.Type() == ValueType::Unsigned) {
        unsignedNumber = value.Unsigned();
    } else if (!value.IsString() || !HexNumberValue(value.Text(), unsignedNumber)) {
        return false;
    }
    if (max < 0 || unsignedNumber > static_cast<uint64_t>(max)) return false;
    number = static_cast<int64_t>(unsignedNumber);
    return number >= min;
}

// An integer in min..max: a JSON number, or a string of "0x" and up to 16
// hexadecimal digits.
int64_t ReadInteger(const Value& value, const std::string& path, int64_t min, int64_t max);

// Runs `read`, whose faults name places relative to a part of the document,
// and puts the part's own place (made by `place` only then) before them: a
// large document reads without making the path of every value it reads.
template <typename Place, typename Read>
auto Within(Place place, Read read) -> decltype(read()) {
    try {
        return read();
    } catch (Fault& fault) {
        fault.path = place() + fault.path;
        throw;
    }
}

// The value of the field `name` in min..max: any value ReadInteger takes,
// with its faults placed at the field. The slow path, out of line, for what
// IntegerInRange does not take: values out of range, and faults.
int64_t ReadFieldValueSlowPath(const Fields& fields, const Value& value, std::string_view name, int64_t min,
                               int64_t max);

// The same, without a call for a value in range (ReadFieldValueSlowPath
// takes every other value).
inline int64_t ReadFieldValue(const Fields& fields, const Value& value, std::string_view name, int64_t min,
                              int64_t max) {
    int64_t number = 0;
    return IntegerInRange(value, min, max, number) ? number : ReadFieldValueSlowPath(fields, value, name, min, max);
}

// A field of an object in min..max (inline, as Fields::Get).
inline int64_t ReadRange(const Fields& fields, std::string_view name, int64_t min, int64_t max) {
    return ReadFieldValue(fields, fields.Get(name), name, min, max);
}

// A field in the range of type T.
template <typename T>
T ReadField(const Fields& fields, std::string_view name) {
    return static_cast<T>(ReadRange(fields, name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

template <typename T>
T ReadOptionalField(const Fields& fields, std::string_view name, T fallback) {
    const std::optional<Value> value = fields.Find(name);
    if (!value) return fallback;
    return static_cast<T>(
        ReadFieldValue(fields, *value, name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

Value ReadArray(const Fields& fields, std::string_view name);
std::string ReadString(const Value& value, const std::string& path);
// Hexadecimal digits, two per byte; spaces between bytes are allowed. An
// `expectedSize` of 0 takes any number of bytes.
std::vector<uint8_t> ReadHexBytes(const Value& value, const std::string& path, size_t expectedSize);
// Four characters, or a number ("0x" and hexadecimal digits, or a JSON number).
uint32_t ReadTag(const Value& value, const std::string& path);

}  // namespace scorefile

#endif
