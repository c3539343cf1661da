/*
 * Writes JSON text as it goes. Begin records a container without printing anything; its bracket,
 * separator, indent and key are printed only when its first value or its End arrives, through Open
 * and StartValueIn, which first print any enclosing containers not yet printed. So an
 * omitWhenEmpty container that gets no value leaves no trace. Value prints a whole tree with the
 * library and shifts its lines to the current depth.
 */
#include "json_writing.h"

#include <cinttypes>
#include <cstdio>
#include <ostream>

namespace scorefile {

void JsonWriter::Begin(bool array, bool omitWhenEmpty) {
    // The key is copied from the parent's nextKey now, because the parent may set another key
    // before this container is printed.
    std::string key = levels_.empty() ? std::string() : levels_.back().nextKey;
    levels_.push_back(Level{array, omitWhenEmpty, false, 0, std::move(key), std::string()});
}

void JsonWriter::End() {
    const size_t level = levels_.size() - 1;
    // Not open means neither its key nor anything inside it was written, so popping it leaves the
    // text as if it never began.
    if (!levels_[level].open && levels_[level].omitWhenEmpty) {
        levels_.pop_back();
        return;
    }
    // A container closed with no values still prints, as "{}" or "[]".
    Open(level);
    const bool array = levels_[level].array;
    if (levels_[level].count != 0) {
        out_ << '\n';
        Indent(level);
    }
    out_ << (array ? ']' : '}');
    levels_.pop_back();
}

void JsonWriter::Value(const ordered_json& value) {
    const size_t depth = levels_.size();
    // With no container open, the value is the whole document and gets no separator or key.
    if (depth != 0) StartValueIn(depth - 1, levels_.back().nextKey);
    // The library prints a value alone from the left margin; inside the
    // document each of its lines is indented to its depth (printed strings
    // hold no line feeds).
    const std::string text = value.dump(2, ' ', false,
                                        invalidText_ == InvalidText::Replace ? ordered_json::error_handler_t::replace
                                                                             : ordered_json::error_handler_t::strict);
    size_t start = 0;
    // After each line feed the next line is indented to `depth`: inside the top object (depth 1),
    // "{\n  \"a\": 1\n}" gets two more spaces on each later line.
    for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1) {
        out_.write(text.data() + start, static_cast<std::streamsize>(feed + 1 - start));
        Indent(depth);
    }
    out_.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
}

void JsonWriter::Open(size_t level) {
    Level& container = levels_[level];
    if (container.open) return;
    // This calls Open on the enclosing levels first, so outer brackets come before inner ones.
    if (level != 0) StartValueIn(level - 1, container.key);
    out_ << (container.array ? '[' : '{');
    levels_[level].open = true;
}

void JsonWriter::StartValueIn(size_t level, const std::string& key) {
    Open(level);
    Level& container = levels_[level];
    out_ << (container.count == 0 ? "\n" : ",\n");
    Indent(level + 1);
    // The key is dumped as a JSON string, so any quotes or control characters in it are escaped.
    if (!container.array) out_ << ordered_json(key).dump() << ": ";
    ++container.count;
}

void JsonWriter::Indent(size_t depth) {
    for (size_t i = 0; i < depth; ++i) out_ << "  ";
}

std::string HexBytes(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string HexWord(uint16_t value) {
    char text[8];
    // For example, 42 prints "0x002a": six characters and the terminator fit in eight bytes.
    snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

std::string HexNumber(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

}  // namespace scorefile
