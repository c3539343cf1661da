#include "json_reading.h"

#include <algorithm>

#include "pdk/notavo_records.h"

namespace simhost {
namespace scorefile {

namespace {

// Offending input is quoted by its first bytes only: a field name or text of
// megabytes must not make a message of megabytes.
constexpr size_t kQuotedBytes = 40;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

// Whether a field's name is `name`, without measuring `name` first.
bool IsName(const std::string& key, const char* name) {
    size_t i = 0;
    for (; i < key.size(); ++i) {
        if (name[i] == 0 || name[i] != key[i]) return false;
    }
    return name[i] == 0;
}

}  // namespace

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

bool IsHexNumber(const std::string& text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

Fields::Fields(const json& value, std::string path, const std::vector<const char*>& known)
    : value_(value), path_(std::move(path)) {
    if (!value.is_object()) Fail(path_, std::string("expected an object, found ") + TypeName(value));
    for (const auto& item : value.get_ref<const json::object_t&>()) {
        const std::string& key = item.first;
        bool isKnown = false;
        for (const char* name : known) isKnown = isKnown || IsName(key, name);
        if (!isKnown) Fail(path_, "unknown field " + Quoted(FirstUnknown(known)));
    }
}

const json* Fields::Find(const char* name) const {
    // An object has a few fields: a scan beats a lookup, and makes no key.
    for (const auto& item : value_.get_ref<const json::object_t&>()) {
        if (IsName(item.first, name)) return &item.second;
    }
    return nullptr;
}

const json& Fields::Get(const char* name) const {
    const json* value = Find(name);
    if (value == nullptr) Fail(path_, std::string("missing field ") + Quoted(name));
    return *value;
}

std::string Fields::FirstUnknown(const std::vector<const char*>& known) const {
    for (const std::string& key : SortedKeys(value_)) {
        if (std::none_of(known.begin(), known.end(), [&key](const char* name) { return key == name; })) return key;
    }
    return {};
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
        Fail(path,
             "value " + std::to_string(number) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return number;
}

int64_t ReadRange(const Fields& fields, const char* name, int64_t min, int64_t max) {
    const json& value = fields.Get(name);
    return Within([&] { return fields.PathOf(name); }, [&] { return ReadInteger(value, std::string(), min, max); });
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
        if (text.size() != 4) {
            Fail(path, "expected four characters or \"0x\" and hexadecimal digits, found " + Quoted(text));
        }
        return MakeTag(text[0], text[1], text[2], text[3]);
    }
    return static_cast<uint32_t>(ReadInteger(value, path, 0, 0xFFFFFFFF));
}

}  // namespace scorefile
}  // namespace simhost
