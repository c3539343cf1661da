// Parsing score file text: the trees of single values built from the
// parser's events (value_tree.h), and the text read in large chunks from a
// stream. Unlike the JSON library's own builder, the tree builder refuses a
// key given twice in one object (the library keeps the last value in
// silence), and names the place of such a fault as a JSON pointer.
#ifndef DOCUMENTS_SCOREFILE_JSON_TREE_H
#define DOCUMENTS_SCOREFILE_JSON_TREE_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json_reading.h"

namespace scorefile {

// The parser's message without its exception-class prefix, and with the
// input it quotes ("last read: '...'", "parsing '...'") cut to its first bytes.
std::string ParserMessage(const char* what);
// "line L, column C" of a byte offset into the text: L counts from 1, C is
// the number of bytes of its line before the offset.
std::string LineAndColumn(const std::string& text, size_t offset);

// Builds the tree of one value (the whole text, a section or an element of
// a list) from the parser's events, into memory kept from one tree to the
// next.
class TreeBuilder {
public:
    // Starts a value.
    void Start();
    // Starts a value that is read as the only field `name` of an object, as
    // a section is read from the top-level object: the tree's root is that
    // object, and places in the value start with "/name".
    void StartField(const std::string& name);
    // Each answers whether the value is complete.
    bool Add(ValueType type, int64_t integer = 0);
    bool AddUnsigned(uint64_t number);
    bool AddString(const std::string& text);
    bool Open(ValueType container);
    bool Close();
    // False for a key given twice in its object; KeyGivenTwice then tells
    // the fault. A score gives millions of keys: none of them makes a fault
    // it does not need.
    bool Key(const std::string& name);
    // The fault of the key just refused, placed from the value's start.
    Fault KeyGivenTwice(const std::string& name) const;
    // The pointer to the value being read from the value's start: the open
    // containers' keys and indexes.
    std::string PendingPath() const;
    const ValueTree& Tree() const { return tree_; }
    // The tree, for keeping; the builder starts afresh.
    ValueTree Take();

private:
    struct Level {
        size_t node = 0;            // the container's node in pending_; its values follow it
        size_t count = 0;           // values placed so far
        ValueTree::Span key{0, 0};  // objects: the key of the value being read
        // Objects: one bit for each key given (KeyBit), so that most keys are
        // known to be new without a comparison.
        uint64_t keyBits = 0;
        // Objects of many fields: their keys, so that a key given twice is
        // found without comparing it with every other.
        std::unique_ptr<std::unordered_set<std::string>> keys;
    };
    // Puts a node of that type where the parser is, and answers it.
    ValueTree::Node& Place(ValueType type);
    // Whether the level already has the key: in its set of keys, or among
    // its fields read so far. Key asks only where the set exists or the
    // key's bit was seen before.
    bool KeyGiven(const Level& level, std::string_view name);
    // Starts the set of the level's keys.
    void KeepKeys(Level& level);
    // Whether the value is complete; a field's value completes its object.
    bool Complete();

    ValueTree tree_;
    // The values of the open containers, each container before its values.
    std::vector<ValueTree::Node> pending_;
    std::vector<Level> open_;
    size_t depth_ = 0;  // open containers of a complete value: 1 in StartField's object
};

// What the builder does once for every value of a score is inline, so that
// the parser's handler makes no call for it.

// The node is made where it stays: one built aside and copied in was read
// back as a whole while its parts were still being stored, which stalled
// the processor on every value.
inline ValueTree::Node& TreeBuilder::Place(ValueType type) {
    ValueTree::Node& node = pending_.emplace_back(type);
    if (!open_.empty()) {
        Level& level = open_.back();
        if (pending_[level.node].type == ValueType::Object) node.key = level.key;
        ++level.count;
    }
    return node;
}

inline bool TreeBuilder::Add(ValueType type, int64_t integer) {
    Place(type).integer = integer;
    return Complete();
}

inline bool TreeBuilder::AddUnsigned(uint64_t number) {
    Place(ValueType::Unsigned).unsignedInteger = number;
    return Complete();
}

inline bool TreeBuilder::AddString(const std::string& text) {
    Place(ValueType::String).string = tree_.AddText(text);
    return Complete();
}

inline bool TreeBuilder::Open(ValueType container) {
    Place(container);
    // Made in place too, for the same reason as a node.
    open_.emplace_back().node = pending_.size() - 1;
    return false;
}

inline bool TreeBuilder::Close() {
    const size_t node = open_.back().node;
    // The container's values move to the tree, side by side.
    std::vector<ValueTree::Node>& nodes = tree_.nodes_;
    pending_[node].items = {nodes.size(), pending_.size() - node - 1};
    nodes.insert(nodes.end(), pending_.begin() + static_cast<std::ptrdiff_t>(node) + 1, pending_.end());
    pending_.resize(node + 1);
    open_.pop_back();
    return Complete();
}

inline bool TreeBuilder::Complete() {
    if (open_.size() > depth_) return false;
    if (depth_ == 1) {
        depth_ = 0;
        return Close();
    }
    tree_.nodes_.push_back(pending_.back());
    tree_.root_ = tree_.nodes_.size() - 1;
    pending_.clear();
    return true;
}

inline bool TreeBuilder::Key(const std::string& name) {
    // Past a few fields, a set finds a key given twice without comparing
    // it with every other.
    constexpr size_t kFieldsScanned = 16;
    Level& level = open_.back();
    if (level.keys == nullptr && level.count == kFieldsScanned) KeepKeys(level);
    const uint64_t bit = KeyBit(name);
    // Mostly the key's bit is new, and the key with it.
    const bool given = (level.keys != nullptr || (level.keyBits & bit) != 0) && KeyGiven(level, name);
    level.keyBits |= bit;
    level.key = tree_.AddText(name);
    return !given;
}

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
        char operator*() const { return *next_; }
        Iterator& operator++() {
            ++next_;
            return *this;
        }
        // Only the end is ever compared with: a text at its end equals it.
        // The bytes of the current chunk are the iterator's own, so that the
        // parser's loop over them is a loop over a pointer; comparing at the
        // chunk's end reads the next chunk.
        bool operator!=(const Iterator&) const {
            return next_ != end_ || (text_ != nullptr && text_->NextChunk(next_, end_));
        }
        bool operator==(const Iterator& other) const { return !(*this != other); }

    private:
        ChunkedText* text_;
        mutable const char* next_ = nullptr;
        mutable const char* end_ = nullptr;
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
    // Reads the next chunk and points `next` and `end` at its bytes; false at
    // the end of the stream.
    bool NextChunk(const char*& next, const char*& end);

    std::streambuf* buffer_;
    Chunk chunks_[2];
    size_t current_ = 0;
};

}  // namespace scorefile

#endif
