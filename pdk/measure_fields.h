// The fields of the measure record (SOMS) and the measure-number region record
// (SOMN) that are not stored as they read: a barline style packed into a flag
// word, and region fields kept with an offset, at places that depend on the
// host version. The framework, the substitute host and the score documents all
// read and write these records, so the places and offsets live here once,
// beside the record layouts (pdk/notavo_records.h).
#ifndef PDK_MEASURE_FIELDS_H
#define PDK_MEASURE_FIELDS_H

#include <cstddef>
#include <cstdint>

#include "pdk/notavo_records.h"
#include "pdk/packed_value.h"

namespace pdk {

// ---- Barline styles of the measure record ----
//
// A barline style is a number 0 to 15 (the host knows 0 to 6) kept in the
// bits NX_MEASURE_BARLINE_MASK of a flag word: EDTMeasure::meFlags holds the
// measure's right barline, EDTMeasure::newFlags its left one.

// The flag-word bits of a style number; the style's bits above 4 are dropped.
constexpr uint16_t BarlineStyleBits(int style) {
    return static_cast<uint16_t>((style << NX_MEASURE_BARLINE_SHIFT) & NX_MEASURE_BARLINE_MASK);
}
// The style number a flag word holds (0 to 15).
constexpr int BarlineStyleOf(uint16_t flagWord) {
    return (flagWord & NX_MEASURE_BARLINE_MASK) >> NX_MEASURE_BARLINE_SHIFT;
}

// ---- Measure-number region record ----
//
// The record has two layouts (EDTMeasNumberRegion, 196 bytes, from host
// version NX_MEASNUM_REGION_LONG_VERSION on; EDTMeasNumberRegionOld, 88 bytes,
// before it). A host keeps and delivers the bytes of its own layout. Both hold
// the same three signed 16-bit fields, two of them stored with an offset.

// One signed 16-bit field of the region record.
struct MeasNumberRegionField {
    size_t offset;   // byte offset of the field in the record
    int16_t stored;  // the record stores the value plus this, wrapping at 16 bits
};

// Where one layout keeps the three fields.
struct MeasNumberRegionLayout {
    size_t size;                         // bytes of the record
    MeasNumberRegionField startMeasure;  // first measure of the region, a measure number
    MeasNumberRegionField endMeasure;    // last measure of the region, stored plus 1
    MeasNumberRegionField startNumber;   // the number shown for the first measure, stored minus 1
};

// The long layout (EDTMeasNumberRegion), of hosts from version
// NX_MEASNUM_REGION_LONG_VERSION on.
constexpr MeasNumberRegionLayout kMeasNumberRegionLong = {
    sizeof(EDTMeasNumberRegion),
    {offsetof(EDTMeasNumberRegion, startMeas), 0},
    {offsetof(EDTMeasNumberRegion, endMeasPlus1), 1},
    {offsetof(EDTMeasNumberRegion, startNumberMinus1), -1},
};
// The short layout (EDTMeasNumberRegionOld), of older hosts.
constexpr MeasNumberRegionLayout kMeasNumberRegionOld = {
    sizeof(EDTMeasNumberRegionOld),
    {offsetof(EDTMeasNumberRegionOld, startMeas), 0},
    {offsetof(EDTMeasNumberRegionOld, endMeasPlus1), 1},
    {offsetof(EDTMeasNumberRegionOld, startNumberMinus1), -1},
};

// Whether a host of that version keeps the long layout.
constexpr bool UsesLongMeasNumberRegion(uint32_t hostVersion) { return hostVersion >= NX_MEASNUM_REGION_LONG_VERSION; }
// The layout a host of that version keeps.
constexpr const MeasNumberRegionLayout& MeasNumberRegionLayoutFor(uint32_t hostVersion) {
    return UsesLongMeasNumberRegion(hostVersion) ? kMeasNumberRegionLong : kMeasNumberRegionOld;
}

// The value of a field as its users see it. The caller keeps the field inside
// the record (the record is at least the layout's size).
inline int16_t ReadRegionField(const void* record, MeasNumberRegionField field) {
    const auto stored = ReadPacked<uint16_t>(record, field.offset);
    return static_cast<int16_t>(static_cast<uint16_t>(stored - field.stored));
}
// Stores a field's value, under the same bound.
inline void WriteRegionField(void* record, MeasNumberRegionField field, int16_t value) {
    WritePacked<uint16_t>(record, field.offset, static_cast<uint16_t>(value + field.stored));
}

}  // namespace pdk

#endif
