// Parsing score file text: the trees of single values built from the
// parser's events, and the text read in large chunks from a stream. Unlike
// the JSON library's own builder, the tree builder refuses a key given twice
// in one object (the library keeps the last value in silence), and names the
// place of such a fault as a JSON pointer.
#ifndef DOCUMENTS_SCOREFILE_JSON_TREE_H
#define DOCUMENTS_SCOREFILE_JSON_TREE_H

#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <string>
#include <vector>

#include "json_reading.h"

namespace simhost {
namespace scorefile {

// The parser's message without its exception-class prefix, and with the
// input it quotes ("last read: '...'", "parsing '...'") cut to its first bytes.
std::string ParserMessage(const char* what);
// "line L, column C" of a byte offset into the text: L counts from 1, C is
// the number of bytes of its line before the offset.
std::string LineAndColumn(const std::string& text, size_t offset);

// Builds the tree of one value (the whole text, a section or an element of
// a list) from the parser's events.
class TreeBuilder {
public:
    // Starts a value whose place in the document is `base` (a JSON pointer).
    void Start(std::string base);
    // Each answers whether the value is complete.
    bool Add(json&& value);
    bool Open(json&& container);
    bool Close();
    // False for a key given twice in its object, with the fault.
    bool Key(std::string& name, Fault& fault);
    // The pointer to the value being read: the base, then the open
    // containers' keys and indexes (an array's next index is its size).
    std::string PendingPath() const;
    json& Value() { return root_; }

private:
    struct Level {
        json* container;
        std::string key;  // objects: the key of the value being read
    };
    // Puts a value where the parser is; answers where it went.
    json* Place(json&& value);

    std::string base_;
    json root_;
    std::vector<Level> open_;
};

// The text of a stream for the parser, read in large chunks: nothing of the
// text is held but the chunk being parsed and the one before it, which is
// enough to tell the line and column of a fault (the parser reads at most a
// few bytes past one).
class ChunkedText {
public:
    explicit ChunkedText(std::streambuf* buffer);

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        explicit Iterator(ChunkedText* text) : text_(text) {}
        char operator*() const { return *text_->next_; }
        Iterator& operator++() {
            ++text_->next_;
            return *this;
        }
        // Only the end is ever compared with: a text at its end equals it.
        bool operator==(const Iterator& other) const { return AtEnd() == other.AtEnd(); }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        bool AtEnd() const { return text_ == nullptr || (text_->next_ == text_->end_ && !text_->NextChunk()); }
        ChunkedText* text_;
    };

    Iterator begin() { return Iterator(this); }
    static Iterator end() { return Iterator(nullptr); }

    std::string LineAndColumnOf(size_t offset) const;

private:
    struct Chunk {
        std::vector<char> bytes;
        size_t size = 0;
        size_t start = 0;      // offset of its first byte in the text
        size_t lines = 0;      // line feeds before it
        size_t lineStart = 0;  // offset of the line its first byte is on
    };
    // Reads the next chunk; false at the end of the stream.
    bool NextChunk();

    std::streambuf* buffer_;
    Chunk chunks_[2];
    size_t current_ = 0;
    const char* next_ = nullptr;
    const char* end_ = nullptr;
};

}  // namespace scorefile
}  // namespace simhost

#endif
