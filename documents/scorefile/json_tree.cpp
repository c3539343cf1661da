#include "json_tree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace scorefile {

namespace {

// Large enough that reading costs nothing beside parsing (a system call per
// 128 KiB), small enough that a chunk is still in the processor's cache when
// the parser reaches it and that a small file's read touches little fresh
// memory (with two chunks of 1 MiB, a read of 10,000 entries took about 4%
// longer, and its peak heap was 1.8 times the document instead of 1.2).
constexpr size_t kChunkBytes = size_t{1} << 17;

// The line feeds between two bytes. Every byte of the text is counted once,
// which is a measurable part of reading a large file: sixteen bytes at a time
// where the processor compares them at once, else eight.
size_t CountLineFeeds(const char* first, const char* last) {
    size_t feeds = 0;
#ifdef __SSE2__
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    while (last - first >= 16) {
        // Each byte of `counts` counts the feeds at its place, for up to 255 blocks.
        __m128i counts = _mm_setzero_si128();
        for (int block = 0; block < 255 && last - first >= 16; ++block, first += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lineFeeds));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        feeds += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#else
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t kFeeds = 0x0A0A0A0A0A0A0A0AULL;
    for (; last - first >= 8; first += 8) {
        uint64_t word;
        std::memcpy(&word, first, sizeof word);
        const uint64_t x = word ^ kFeeds;  // line feeds become zero bytes
        // The high bit of each byte of `zero` is set exactly where x has a zero byte.
        const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
        feeds += static_cast<size_t>(((zero >> 7) * 0x0101010101010101ULL) >> 56);
    }
#endif
    for (; first != last; ++first) feeds += *first == '\n' ? 1 : 0;
    return feeds;
}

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
    const size_t feeds = CountLineFeeds(text.data(), text.data() + offset);
    const size_t lastFeed = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    const size_t lineStart = lastFeed == std::string::npos ? 0 : lastFeed + 1;
    return LineAndColumnText(1 + feeds, offset - lineStart);
}

void TreeBuilder::Start() {
    tree_.Clear();
    pending_.clear();
    open_.clear();
    depth_ = 0;
}

void TreeBuilder::StartField(const std::string& name) {
    Start();
    Open(ValueType::Object);
    Key(name);
    depth_ = 1;
}

ValueTree TreeBuilder::Take() {
    ValueTree tree = std::move(tree_);
    Start();
    return tree;
}

bool TreeBuilder::KeyGiven(const Level& level, std::string_view name) {
    if (level.keys) return !level.keys->insert(std::string(name)).second;
    for (size_t i = level.node + 1; i < pending_.size(); ++i) {
        if (tree_.TextOf(pending_[i].key) == name) return true;
    }
    return false;
}

void TreeBuilder::KeepKeys(Level& level) {
    level.keys.reset(new std::unordered_set<std::string>());
    for (size_t i = level.node + 1; i < pending_.size(); ++i) level.keys->emplace(tree_.TextOf(pending_[i].key));
}

Fault TreeBuilder::KeyGivenTwice(const std::string& name) const {
    return Fault{PendingPath(), "field " + Quoted(name) + " is given twice"};
}

std::string TreeBuilder::PendingPath() const {
    std::string path;
    for (size_t i = 0; i < open_.size(); ++i) {
        const Level& level = open_[i];
        const bool innermost = i + 1 == open_.size();
        if (pending_[level.node].type == ValueType::Array) {
            path += "/" + std::to_string(innermost ? level.count : level.count - 1);
        } else {
            path += "/" + PointerStep(std::string(tree_.TextOf(level.key)));
        }
    }
    return path;
}

ChunkedText::ChunkedText(std::streambuf* buffer) : buffer_(buffer) {
    for (Chunk& chunk : chunks_) chunk.bytes.resize(kChunkBytes);
}

bool ChunkedText::NextChunk(const char*& nextByte, const char*& endByte) {
    const Chunk& done = chunks_[current_];
    Chunk& next = chunks_[1 - current_];
    const auto count = buffer_->sgetn(next.bytes.data(), static_cast<std::streamsize>(next.bytes.size()));
    if (count <= 0) return false;
    // The line feeds of the chunk just parsed: the new one's line is known
    // without keeping the text before it.
    const char* first = done.bytes.data();
    const char* last = first + done.size;
    next.start = done.start + done.size;
    next.lines = done.lines + CountLineFeeds(first, last);
    next.lineStart = done.lineStart;
    for (const char* c = last; c != first; --c) {
        if (c[-1] == '\n') {
            next.lineStart = done.start + static_cast<size_t>(c - first);
            break;
        }
    }
    next.size = static_cast<size_t>(count);
    current_ = 1 - current_;
    nextByte = next.bytes.data();
    endByte = nextByte + next.size;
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
    return LineAndColumnText(1 + chunk.lines + CountLineFeeds(first, at), offset - lineStart);
}

}  // namespace scorefile
