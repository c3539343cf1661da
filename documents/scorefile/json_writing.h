// JSON text printed as it is made, for score files and for notavo-sim's
// --json report. The text is the one the JSON library prints for the whole
// document with an indent of 2, but only the value being written is held as a
// tree: a record, a cell, a list of fonts, one changed entry. Containers open
// and close around them, so a section of a million records is written one
// record at a time.
#ifndef DOCUMENTS_SCOREFILE_JSON_WRITING_H
#define DOCUMENTS_SCOREFILE_JSON_WRITING_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "ordered_json.h"

namespace scorefile {

class JsonWriter {
public:
    // What a text that is not valid UTF-8 becomes: a score file refuses it
    // (the library throws), since a changed text would change the score; a
    // report replaces the bad bytes, as the library's dump can.
    enum class InvalidText { Refuse, Replace };

    explicit JsonWriter(std::ostream& out, InvalidText invalidText = InvalidText::Refuse)
        : out_(out), invalidText_(invalidText) {}

    // The key of the next value or container in the open object.
    void Key(const char* name) { levels_.back().nextKey = name; }
    // A container as the next value. One that is `omitWhenEmpty` is left out,
    // key and all, when it is closed without elements.
    void BeginObject(bool omitWhenEmpty = false) { Begin(false, omitWhenEmpty); }
    void BeginArray(bool omitWhenEmpty = false) { Begin(true, omitWhenEmpty); }
    void End();
    // A whole value as the next value.
    void Value(const ordered_json& value);
    // A member of the open object: its key and its whole value.
    void Member(const char* name, const ordered_json& value) {
        Key(name);
        Value(value);
    }

private:
    struct Level {
        bool array;
        bool omitWhenEmpty;
        bool open;            // its opening bracket is written
        size_t count;         // values written into it
        std::string key;      // its key in the enclosing object
        std::string nextKey;  // objects: the key of the next value
    };
    void Begin(bool array, bool omitWhenEmpty);
    // Writes the containers up to `level` that are not written yet.
    void Open(size_t level);
    // The separator, indent and key before a new value in `level`.
    void StartValueIn(size_t level, const std::string& key);
    void Indent(size_t depth);

    std::ostream& out_;
    const InvalidText invalidText_;
    std::vector<Level> levels_;
};

// Two lowercase hexadecimal digits per byte.
std::string HexBytes(const uint8_t* bytes, size_t size);
// "0x" and 4 lowercase hexadecimal digits.
std::string HexWord(uint16_t value);
// "0x" and 8 lowercase hexadecimal digits.
std::string HexNumber(uint32_t value);

}  // namespace scorefile

#endif
