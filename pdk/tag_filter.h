// A quick "certainly not in this table" test for record tags.
//
// The record access checks every load and save against small tables of tags
// that need special handling (version adaptation, cleared buffers, emulated
// preference records). Almost every call carries a tag from none of them, and
// a merge run makes tens of millions of calls, so scanning the tables each time
// costs more than the host's own look-up. A TagFilter keeps one bit per hashed
// tag, built at compile time from the table: a tag whose bit is clear is in no
// row, and the scan is skipped. A set bit only means "maybe": the caller still
// scans the table, so the answers are the same as without the filter.
#ifndef PDK_TAG_FILTER_H
#define PDK_TAG_FILTER_H

#include <cstddef>
#include <cstdint>

#include "notavo_records.h"

namespace pdk {

// A set of record tags with a constant-time test, built at compile time from tables of tags.
class TagFilter {
public:
    constexpr TagFilter() = default;

    // Every `row.*tagOf` of the table.
    template <typename Row, size_t N>
    constexpr TagFilter(const Row (&rows)[N], NXTAG Row::*tagOf) {
        for (size_t i = 0; i < N; ++i) bits_ |= Bit(rows[i].*tagOf);
    }

    // This set and one tag more.
    constexpr TagFilter With(NXTAG tag) const {
        TagFilter joined = *this;
        joined.bits_ |= Bit(tag);
        return joined;
    }
    // The union of this set and another.
    constexpr TagFilter With(const TagFilter& other) const {
        TagFilter joined = *this;
        joined.bits_ |= other.bits_;
        return joined;
    }

    // False only for a tag that is in no row.
    constexpr bool MayHold(NXTAG tag) const { return (bits_ & Bit(tag)) != 0; }

private:
    // The top six bits of a multiplicative hash pick one of 64 bits; tags that
    // differ only in their last characters land on different bits.
    static constexpr uint64_t Bit(NXTAG tag) { return uint64_t{1} << ((tag * 0x9E3779B1u) >> 26); }

    uint64_t bits_ = 0;
};

}  // namespace pdk

#endif
