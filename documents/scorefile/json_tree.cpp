#include "json_tree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <istream>
#include <iterator>
#include <utility>
#include <vector>

namespace simhost {
namespace scorefile {

namespace {

// The parser's message without its exception-class prefix, and with the
// input it quotes ("last read: '...'", "parsing '...'") cut to its first bytes.
std::string ParserMessage(const char* what) {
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
        const size_t close = next != std::string::npos ? next : message.rfind('\'');
        if (close == std::string::npos || close < from) continue;
        message = message.substr(0, from) + Excerpt(message.substr(from, close - from)) + message.substr(close);
    }
    return message;
}

std::string LineAndColumnText(size_t line, size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Line and column (both from 1) of a byte offset into the text.
std::string LineAndColumn(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return LineAndColumnText(line, offset - lineStart);
}

// The characters of a stream for the parser, counting line feeds as they
// pass, so that a fault's line and column are known without the text: the
// parser reads at most a few characters past a fault, so the offsets of the
// last few line feeds are enough.
class StreamLines {
public:
    explicit StreamLines(std::streambuf* buffer) : buffer_(buffer) {}

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        explicit Iterator(StreamLines* lines) : lines_(lines) {}
        char operator*() const { return std::char_traits<char>::to_char_type(lines_->buffer_->sgetc()); }
        Iterator& operator++() {
            lines_->Advance();
            return *this;
        }
        // Only the end is ever compared with: a stream at its end equals it.
        bool operator==(const Iterator& other) const { return AtEnd() == other.AtEnd(); }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        bool AtEnd() const {
            return lines_ == nullptr ||
                   std::char_traits<char>::eq_int_type(lines_->buffer_->sgetc(), std::char_traits<char>::eof());
        }
        StreamLines* lines_;
    };

    Iterator begin() { return Iterator(this); }
    static Iterator end() { return Iterator(nullptr); }

    std::string LineAndColumnOf(size_t offset) const {
        offset = std::min(offset, consumed_);
        size_t line = 1 + feeds_;
        size_t lineStart = 0;
        // Newest first: line feeds at or after the offset do not count.
        for (size_t back = 1; back <= std::min(feeds_, kKeptFeeds); ++back) {
            const size_t feed = recentFeeds_[(feeds_ - back) % kKeptFeeds];
            if (feed < offset) {
                lineStart = feed + 1;
                break;
            }
            --line;
        }
        return LineAndColumnText(line, offset - lineStart);
    }

private:
    static constexpr size_t kKeptFeeds = 16;

    void Advance() {
        if (std::char_traits<char>::eq_int_type(buffer_->sbumpc(), '\n')) {
            recentFeeds_[feeds_ % kKeptFeeds] = consumed_;
            ++feeds_;
        }
        ++consumed_;
    }

    std::streambuf* buffer_;
    size_t consumed_ = 0;
    size_t feeds_ = 0;
    size_t recentFeeds_[kKeptFeeds] = {};
};

// Builds the tree from the parser's events, knowing where in the document the
// parser is.
class TreeBuilder : public json::json_sax_t {
public:
    // `locate` gives the line and column of a byte offset into the text.
    TreeBuilder(std::function<std::string(size_t)> locate, json& root) : locate_(std::move(locate)), root_(root) {}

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

    bool key(string_t& name) override {
        Level& level = open_.back();
        level.key = std::move(name);
        if (level.container->contains(level.key)) {
            fault_ = Fault{PendingPath(), "field " + Quoted(level.key) + " is given twice"};
            return false;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const json::exception& error) override {
        std::string message = ParserMessage(error.what());
        // Syntax errors carry their line and column; a number that does not
        // fit (1e400) carries neither, so the place is added here.
        if (message.rfind("parse error", 0) != 0) {
            message = "parse error at " + locate_(position) + ", at " +
                      (open_.empty() ? std::string("the top level") : PendingPath()) + ": " + message;
        }
        fault_ = Fault{"", message};
        return false;
    }

    // Set when the text was refused: with a path for a key given twice,
    // without one for a parse error (whose message names the place).
    const Fault& Refusal() const { return fault_; }

private:
    struct Level {
        json* container;
        std::string key;  // objects: the key of the value being read
    };

    // The pointer to the value being read: the open containers' keys and
    // indexes (an array's next index is its size).
    std::string PendingPath() const {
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
    bool Close() {
        open_.pop_back();
        return true;
    }

    std::function<std::string(size_t)> locate_;
    json& root_;
    std::vector<Level> open_;
    Fault fault_;
};

}  // namespace

namespace {

template <typename Iterator>
bool Parse(Iterator first, Iterator last, std::function<std::string(size_t)> locate, json& root, std::string& message) {
    TreeBuilder builder(std::move(locate), root);
    bool parsed = false;
    try {
        parsed = json::sax_parse(std::move(first), std::move(last), &builder);
    } catch (const std::exception& e) {
        message = "not a JSON document: " + ParserMessage(e.what());
        return false;
    }
    if (!parsed) {
        const Fault& refusal = builder.Refusal();
        message = (refusal.path.empty() ? "not a JSON document" : PlaceText(refusal.path)) + ": " + refusal.what;
        return false;
    }
    return true;
}

}  // namespace

bool ParseJsonTree(const std::string& text, json& root, std::string& message) {
    return Parse(
        text.begin(), text.end(), [&text](size_t offset) { return LineAndColumn(text, offset); }, root, message);
}

bool ParseJsonTree(std::istream& in, json& root, std::string& message) {
    StreamLines lines(in.rdbuf());
    return Parse(
        lines.begin(), StreamLines::end(), [&lines](size_t offset) { return lines.LineAndColumnOf(offset); }, root,
        message);
}

}  // namespace scorefile
}  // namespace simhost
