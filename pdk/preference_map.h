// Old preference records emulated from the host's generic 12-byte "ot"
// records. Newer hosts keep the values of the old pf... records spread over
// ot records; the record access assembles an old record from them on load and
// spreads it back on save, so callers written for the old layout keep working.
//
// Two kinds of emulation:
// - structure emulation: a map table says, field by field, which word of which
//   ot record holds the value and how it is converted;
// - array emulation: the old record is a run of consecutive ot records of one
//   tag (cmper -2, consecutive incis), copied whole.
#ifndef PDK_PREFERENCE_MAP_H
#define PDK_PREFERENCE_MAP_H

#include <cstdint>

#include "notavo_records.h"
#include "tag_filter.h"

// How a value moves between ot words and an old record field.
enum MAP_ARRAY_CONVERSION : int32_t {
    MAP_CONVERSION_NONE = 0,             // 2-byte field: the word unchanged
    MAP_CONVERSION_HIGHWORD_FIRST = 1,   // 4-byte field: word w high half, word w+1 low half
    MAP_CONVERSION_LOWWORD_FIRST = 2,    // 4-byte field: word w low half, word w+1 high half
    MAP_CONVERSION_INVERT_BOOL = 3,      // 2-byte field: 1 if the source is 0, else 0
    MAP_CONVERSION_LOW_BYTE = 4,         // 2-byte field: low byte (zero-extended on load, sign-extended on save)
};

// One field of an old preference record and where its value lives.
struct PREFERENCE_LOCATION_MAPRECORD {
    // Set when the row has been handled in the current emulated load or save;
    // the only part of a table that ever changes.
    mutable int16_t workMark;
    char tagChar3;  // third character of the ot tag
    char tagChar4;  // fourth character of the ot tag
    int16_t cmper;  // cmper of the ot record; 0 stands for -2
    int16_t inci;   // inci of the ot record
    int16_t offset;  // byte offset of the field in the old record
    int16_t word;    // word (0 to 5) of the ot record; a 4-byte field also uses the next
    int16_t size;    // 2 or 4
    MAP_ARRAY_CONVERSION conversion;  // how the value converts between the old field and the ot word

    // The tag of the ot record: 'o', 't', tagChar3, tagChar4.
    constexpr NXTAG OtTag() const {
        return MakeTag('o', 't', tagChar3, tagChar4);
    }
    // True when both rows name the same ot record (tag, cmper and inci).
    constexpr bool SameOtRecord(const PREFERENCE_LOCATION_MAPRECORD& other) const {
        return tagChar3 == other.tagChar3 && tagChar4 == other.tagChar4 && cmper == other.cmper &&
               inci == other.inci;
    }
};

// Size of every ot record, and the cmper the emulation uses for them.
constexpr int32_t PREFS_OT_RECORD_SIZE = 12;
constexpr int16_t PREFS_OT_CMPER = -2;  // the cmper of every ot record the emulation uses

// Structure emulation: the map table of an old tag. For a tag it does not know
// it sets *rows to null and *count to 0 and answers false; for pfPF with a
// cmper other than 0 it answers false and writes neither.
bool mapPrefStruct(uint32_t tag, int16_t cmper, const PREFERENCE_LOCATION_MAPRECORD** rows, int16_t* count);

// Array emulation: the replacement tag, count and first inci for an old tag
// and cmper. *newTag is 0 when the tag is not emulated for that cmper.
void mapPrefTag(uint32_t tag, int16_t cmper, uint32_t* newTag, int16_t* count, int16_t* firstInci);

namespace pdk {
// MayHold is false for a tag that neither emulation knows, whatever the cmper:
// such a load or save goes straight to the host without a look at the tables.
extern const TagFilter kEmulatedPrefTags;
}  // namespace pdk

// Joins two ot words into a 4-byte field (conversions 1 and 2; else 0).
int32_t makePrefsFourbyte(int16_t first, int16_t second, MAP_ARRAY_CONVERSION conversion);
// Splits a 4-byte field into two ot words (conversions 1 and 2; else nothing).
void makePrefsTwobytes(int32_t value, int16_t* first, int16_t* second, MAP_ARRAY_CONVERSION conversion);

namespace pdk {

// Sum of the field sizes of a table: the size of the old record.
int32_t OldRecordSize(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count);

// The emulation routes behind NX_LoadEData and NX_SaveEData. They reach the
// ot records through NX_LoadEData / NX_SaveEData with size 12 and the
// framework's version code.
int32_t LoadPrefStruct(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count, void* buffer, int32_t* size);
int32_t SavePrefStruct(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count, const void* buffer,
                       int32_t size);  // writes an old structure's fields to its ot records
int32_t LoadPrefArray(uint32_t otTag, int16_t count, int16_t firstInci, void* buffer,
                      int32_t* size);  // reads an old array from count ot records from firstInci on
int32_t SavePrefArray(uint32_t otTag, int16_t count, int16_t firstInci, const void* buffer,
                      int32_t size);  // writes an old array to count ot records from firstInci on

// The nine structure tables, for inspection.
struct PrefStructTable {
    // The tag of the old preference record.
    NXTAG oldTag;
    // True when the old record exists for cmper 0 only.
    bool cmperZeroOnly;
    // The rows, one per field of the old record.
    const PREFERENCE_LOCATION_MAPRECORD* rows;
    // The number of rows.
    int16_t count;
};
const PrefStructTable* PrefStructTables(int16_t* tableCount);  // the tables; their number goes to *tableCount

}  // namespace pdk

#endif
