// A JSON object written to a stream member by member, in exactly the layout of
// the JSON library's dump with an indent of two spaces: a report of a million
// entries is never held as one tree. Each member and each array item is a
// small value that the library dumps; its lines are indented to its depth.
// Invalid UTF-8 in a text is replaced, as the library's dump replaces it.
#ifndef TOOLS_SIM_JSON_STREAM_H
#define TOOLS_SIM_JSON_STREAM_H

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

class JsonObjectStream {
public:
    explicit JsonObjectStream(FILE* out) : out_(out) { Put("{"); }

    // A member whose value is written whole.
    void Member(const char* key, const nlohmann::ordered_json& value) {
        StartMember(key);
        Put(Indented(value, "  "));
    }

    // A member whose value is an array written item by item.
    void BeginArray(const char* key) {
        StartMember(key);
        firstItem_ = true;
    }
    void Item(const nlohmann::ordered_json& value) {
        Put(firstItem_ ? "[\n    " : ",\n    ");
        firstItem_ = false;
        Put(Indented(value, "    "));
    }
    void EndArray() { Put(firstItem_ ? "[]" : "\n  ]"); }

    // Closes the object and ends the line.
    void End() { Put(firstMember_ ? "}\n" : "\n}\n"); }

private:
    void StartMember(const char* key) {
        Put(firstMember_ ? "\n  \"" : ",\n  \"");
        firstMember_ = false;
        Put(key);
        Put("\": ");
    }
    // The library writes a line break only between the parts of a value,
    // never inside a text (which it escapes), so each one starts a line of
    // the value at this depth.
    static std::string Indented(const nlohmann::ordered_json& value, const char* indent) {
        const std::string text = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::string indented;
        indented.reserve(text.size());
        for (char c : text) {
            indented += c;
            if (c == '\n') indented += indent;
        }
        return indented;
    }
    void Put(const std::string& text) { fwrite(text.data(), 1, text.size(), out_); }

    FILE* out_;
    bool firstMember_ = true;
    bool firstItem_ = true;
};

}  // namespace sim

#endif
