// Memory for the record store's large tables: its key indexes, probed at
// random, and its record slots, which are copied whole when they grow. A
// document of a million entries spends a fault per 4 KiB page of them the
// first time it is touched, and a TLB miss on most probes. On Linux a table
// of several MiB asks the kernel for transparent huge pages (one fault and
// one TLB entry per 2 MiB); the memory still comes from operator new, so
// whatever counts the heap counts it. Elsewhere it is plain std::allocator.
#ifndef SIMHOST_LARGE_TABLES_H
#define SIMHOST_LARGE_TABLES_H

#include <cstddef>
#include <memory>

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

}  // namespace simhost

#endif
