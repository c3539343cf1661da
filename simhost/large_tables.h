// Memory for the record store's large tables: its indexes, probed at random,
// and its record slots. A document of a million entries spends a fault per
// 4 KiB page of them the first time it is touched, and a TLB miss on most
// probes. On Linux a table of several MiB asks the kernel for transparent
// huge pages (one fault and one TLB entry per 2 MiB); the memory still comes
// from operator new, so whatever counts the heap counts it. Elsewhere it is
// plain std::allocator.
#ifndef SIMHOST_LARGE_TABLES_H
#define SIMHOST_LARGE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "simhost.h"

namespace simhost {

// Advises huge pages over the 2 MiB-aligned part of [begin, begin + bytes)
// when it holds at least one such page; does nothing elsewhere.
SIMHOST_API void AdviseHugePages(void* begin, size_t bytes);

template <typename T>
struct LargeTableAllocator {
    using value_type = T;
    LargeTableAllocator() = default;
    template <typename U>
    LargeTableAllocator(const LargeTableAllocator<U>&) {}
    T* allocate(size_t count) {
        T* table = std::allocator<T>().allocate(count);
        AdviseHugePages(table, count * sizeof(T));
        return table;
    }
    void deallocate(T* table, size_t count) { std::allocator<T>().deallocate(table, count); }
    template <typename U>
    bool operator==(const LargeTableAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const LargeTableAllocator<U>&) const {
        return false;
    }
};

// A table that grows without moving what it holds: blocks of 16, 32, 64, ...
// elements, each twice the one before, so that growing copies nothing (a
// vector of a million records copies them all, and holds both copies for a
// moment, each time it doubles) and a reference stays valid until the table
// is cleared.
template <typename T>
class GrowingTable {
public:
    GrowingTable() = default;
    // A copy gets whole blocks too, so that it grows like the original.
    GrowingTable(const GrowingTable& other) : size_(other.size_) {
        blocks_.reserve(other.blocks_.size());
        for (const auto& block : other.blocks_) {
            blocks_.emplace_back();
            blocks_.back().reserve(kFirstBlock << (blocks_.size() - 1));
            blocks_.back().insert(blocks_.back().end(), block.begin(), block.end());
        }
    }
    GrowingTable& operator=(const GrowingTable& other) {
        if (this != &other) *this = GrowingTable(other);
        return *this;
    }
    GrowingTable(GrowingTable&&) noexcept = default;
    GrowingTable& operator=(GrowingTable&&) noexcept = default;

    T& operator[](size_t index) { return blocks_[BlockOf(index)][OffsetIn(index)]; }
    const T& operator[](size_t index) const { return blocks_[BlockOf(index)][OffsetIn(index)]; }
    size_t size() const { return size_; }
    T& emplace_back() {
        const size_t block = BlockOf(size_);
        if (block == blocks_.size()) {
            blocks_.emplace_back();
            blocks_.back().reserve(kFirstBlock << block);
        }
        ++size_;
        return blocks_[block].emplace_back();
    }

private:
    static constexpr size_t kFirstBlock = 16;
    // Element i is at offset n - 16 * 2^b of block b, where n = i + 16 and
    // 2^(b + 4) is the highest power of two in n.
    static size_t BlockOf(size_t index) {
        const uint64_t n = uint64_t{index} + kFirstBlock;
        return static_cast<size_t>(63 - __builtin_clzll(n) - 4);
    }
    static size_t OffsetIn(size_t index) { return index + kFirstBlock - (kFirstBlock << BlockOf(index)); }

    std::vector<std::vector<T, LargeTableAllocator<T>>> blocks_;
    size_t size_ = 0;
};

}  // namespace simhost

#endif
