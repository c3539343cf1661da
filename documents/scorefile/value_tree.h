// The values of a score file as the readers see them: a tree of JSON values
// held in two blocks of memory (the nodes, and the text of keys and strings),
// built from the parser's events by TreeBuilder (json_tree.h). The reading
// builds one such tree per element of a list and clears it for the next, so a
// score of a million entries is read without an allocation per value.
#ifndef DOCUMENTS_SCOREFILE_VALUE_TREE_H
#define DOCUMENTS_SCOREFILE_VALUE_TREE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace scorefile {

// The bit of a key among 64, from its length and its first and last byte:
// the tree builder keeps the bits of an object's keys so that a new key is
// mostly known to be new without a comparison. A shared bit costs only a
// comparison with the keys read before, never a wrong answer. The
// multipliers are odd, so that each of the three moves the bit through all
// 64 places; the readers check at compile time that the fields of the
// objects a score holds by the million (cells, entries, notes,
// articulations) have a bit each (DistinctKeyBits).
constexpr uint64_t KeyBit(std::string_view name) {
    if (name.empty()) return 1;
    const auto first = static_cast<unsigned char>(name.front());
    const auto last = static_cast<unsigned char>(name.back());
    return uint64_t{1} << ((name.size() * 7 + first * 3 + last) & 63);
}

// Whether no two of the names share a KeyBit.
template <size_t N>
constexpr bool DistinctKeyBits(const std::string_view (&names)[N]) {
    uint64_t bits = 0;
    for (std::string_view name : names) {
        if ((bits & KeyBit(name)) != 0) return false;
        bits |= KeyBit(name);
    }
    return true;
}

enum class ValueType : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object, Other };

class ValueTree;

// One value of a tree: a small handle, valid as long as its tree is.
class Value {
public:
    Value(const ValueTree& tree, size_t node) : tree_(&tree), node_(node) {}

    ValueType Type() const;
    bool IsObject() const { return Type() == ValueType::Object; }
    bool IsArray() const { return Type() == ValueType::Array; }
    bool IsString() const { return Type() == ValueType::String; }
    bool IsBoolean() const { return Type() == ValueType::Boolean; }
    bool Boolean() const;
    // Integers: JSON numbers without a fraction, negative ones as Integer.
    int64_t Integer() const;
    uint64_t Unsigned() const;
    std::string_view Text() const;
    // The elements of an array or the fields of an object (0 for others).
    size_t Size() const;
    Value operator[](size_t index) const;
    // A field's name, for the fields of an object.
    std::string_view Key() const;
    // The index of an object's field, or Size() when it has none.
    size_t IndexOf(std::string_view name) const;

private:
    const ValueTree* tree_;
    size_t node_;
};

class ValueTree {
public:
    struct Span {
        size_t first;
        size_t count;
    };
    struct Node {
        ValueType type = ValueType::Null;
        Span key{0, 0};  // the field's name in `text`, for the fields of an object
        union {
            int64_t integer;  // also booleans, as 0 and 1
            uint64_t unsignedInteger;
            Span items;   // arrays and objects: their values in `nodes`, in file order
            Span string;  // strings: their bytes in `text`
        };
        explicit Node(ValueType valueType = ValueType::Null) : type(valueType), items{0, 0} {}
    };

    Value Root() const { return Value(*this, root_); }
    bool Empty() const { return nodes_.empty(); }
    // Forgets the values and keeps the memory, for the next tree.
    void Clear() {
        nodes_.clear();
        textSize_ = 0;
        root_ = 0;
    }

private:
    friend class Value;
    friend class TreeBuilder;
    std::string_view TextOf(Span span) const { return std::string_view(text_.data() + span.first, span.count); }
    // Appends to the text and answers where. Once for every key and string of
    // a score: inline, without the string's own append, which is a call.
    Span AddText(std::string_view text) {
        const Span span{textSize_, text.size()};
        if (text_.size() - textSize_ < text.size()) text_.resize(std::max(2 * text_.size(), textSize_ + text.size()));
        if (!text.empty()) std::memcpy(&text_[textSize_], text.data(), text.size());
        textSize_ += text.size();
        return span;
    }

    // A container's values are contiguous, so that an element is found by its
    // index; the root is the last node.
    std::vector<Node> nodes_;
    std::string text_;  // its first textSize_ bytes are used
    size_t textSize_ = 0;
    size_t root_ = 0;
};

inline ValueType Value::Type() const { return tree_->nodes_[node_].type; }
inline int64_t Value::Integer() const { return tree_->nodes_[node_].integer; }
inline uint64_t Value::Unsigned() const { return tree_->nodes_[node_].unsignedInteger; }
inline bool Value::Boolean() const { return tree_->nodes_[node_].integer != 0; }
inline std::string_view Value::Text() const { return tree_->TextOf(tree_->nodes_[node_].string); }
inline size_t Value::Size() const { return IsArray() || IsObject() ? tree_->nodes_[node_].items.count : 0; }
inline Value Value::operator[](size_t index) const { return Value(*tree_, tree_->nodes_[node_].items.first + index); }
inline std::string_view Value::Key() const { return tree_->TextOf(tree_->nodes_[node_].key); }
inline size_t Value::IndexOf(std::string_view name) const {
    const size_t size = Size();
    for (size_t i = 0; i < size; ++i) {
        if ((*this)[i].Key() == name) return i;
    }
    return size;
}

}  // namespace scorefile

#endif
