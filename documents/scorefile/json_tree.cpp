#include "json_tree.h"

#include <algorithm>
#include <cstring>
#include <streambuf>
#include <utility>

namespace simhost {
namespace scorefile {

namespace {

// Large enough that reading costs nothing beside parsing, small enough to
// hold two beside any document.
constexpr size_t kChunkBytes = size_t{1} << 20;

std::string LineAndColumnText(size_t line, size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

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

std::string LineAndColumn(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    const auto first = text.begin();
    const auto at = first + static_cast<std::ptrdiff_t>(offset);
    const size_t feeds = static_cast<size_t>(std::count(first, at, '\n'));
    const size_t lastFeed = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    const size_t lineStart = lastFeed == std::string::npos ? 0 : lastFeed + 1;
    return LineAndColumnText(1 + feeds, offset - lineStart);
}

void TreeBuilder::Start(std::string base) {
    base_ = std::move(base);
    root_ = json();
    open_.clear();
}

bool TreeBuilder::Add(json&& value) {
    Place(std::move(value));
    return open_.empty();
}

bool TreeBuilder::Open(json&& container) {
    open_.push_back({Place(std::move(container)), std::string()});
    return false;
}

bool TreeBuilder::Close() {
    open_.pop_back();
    return open_.empty();
}

bool TreeBuilder::Key(std::string& name, Fault& fault) {
    Level& level = open_.back();
    level.key = std::move(name);
    if (level.container->contains(level.key)) {
        fault = Fault{PendingPath(), "field " + Quoted(level.key) + " is given twice"};
        return false;
    }
    return true;
}

std::string TreeBuilder::PendingPath() const {
    std::string path = base_;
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

json* TreeBuilder::Place(json&& value) {
    if (open_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    Level& level = open_.back();
    if (level.container->is_array()) {
        level.container->push_back(std::move(value));
        return &level.container->back();
    }
    // The key is known to be new (Key): appended without a second search.
    // It stays with the level, for the paths of the values inside.
    auto& fields = static_cast<json::object_t::Container&>(level.container->get_ref<json::object_t&>());
    fields.emplace_back(level.key, std::move(value));
    return &fields.back().second;
}

ChunkedText::ChunkedText(std::streambuf* buffer) : buffer_(buffer) {
    for (Chunk& chunk : chunks_) chunk.bytes.resize(kChunkBytes);
}

bool ChunkedText::NextChunk() {
    const Chunk& done = chunks_[current_];
    Chunk& next = chunks_[1 - current_];
    const auto count = buffer_->sgetn(next.bytes.data(), static_cast<std::streamsize>(next.bytes.size()));
    if (count <= 0) return false;
    // The line feeds of the chunk just parsed: the new one's line is known
    // without keeping the text before it.
    const char* first = done.bytes.data();
    const char* last = first + done.size;
    next.start = done.start + done.size;
    next.lines = done.lines + static_cast<size_t>(std::count(first, last, '\n'));
    next.lineStart = done.lineStart;
    for (const char* c = last; c != first; --c) {
        if (c[-1] == '\n') {
            next.lineStart = done.start + static_cast<size_t>(c - first);
            break;
        }
    }
    next.size = static_cast<size_t>(count);
    current_ = 1 - current_;
    next_ = next.bytes.data();
    end_ = next_ + next.size;
    return true;
}

std::string ChunkedText::LineAndColumnOf(size_t offset) const {
    const Chunk& current = chunks_[current_];
    const Chunk& before = chunks_[1 - current_];
    const Chunk& chunk = offset >= current.start || before.size == 0 ? current : before;
    offset = std::max(std::min(offset, chunk.start + chunk.size), chunk.start);
    const char* first = chunk.bytes.data();
    const char* at = first + (offset - chunk.start);
    size_t lineStart = chunk.lineStart;
    for (const char* c = at; c != first; --c) {
        if (c[-1] == '\n') {
            lineStart = chunk.start + static_cast<size_t>(c - first);
            break;
        }
    }
    return LineAndColumnText(1 + chunk.lines + static_cast<size_t>(std::count(first, at, '\n')), offset - lineStart);
}

}  // namespace scorefile
}  // namespace simhost
