/*
 * Emulates the old preference records (the pf tags) on top of the host's ot records, each six
 * signed 16-bit words kept under PREFS_OT_CMPER or an explicit cmper. A struct table maps each
 * field of an old record, by its byte offset, to one word or a pair of words of some ot record,
 * with an optional conversion. An array row instead maps an old record to a run of consecutive ot
 * records that are copied whole. Callers resolve a tag with mapPrefStruct or mapPrefTag, then move
 * the data with LoadPrefStruct/SavePrefStruct or LoadPrefArray/SavePrefArray, which go through
 * NX_LoadEData and NX_SaveEData. The struct paths group rows per ot record through the rows'
 * workMark field, which is state shared across calls and cleared at the start of each pass, so
 * each ot record is loaded once per pass.
 */
#include "preference_map.h"

#include <cstring>

#include "packed_value.h"
#include "record_access.h"

namespace {

// A row of a 2-byte field with the given conversion (0, 3 or 4).
constexpr PREFERENCE_LOCATION_MAPRECORD Word(int16_t offset, const char (&otTag)[5], int16_t cmper, int16_t inci,
                                             int16_t word,
                                             MAP_ARRAY_CONVERSION conversion = MAP_CONVERSION_NONE) {
    // The row keeps only the two characters after "ot" ("ot16" gives '1' and '6'). The offset
    // locates the field in the old record, and the word selects one of the six ot words.
    return {0, otTag[2], otTag[3], cmper, inci, offset, word, 2, conversion};
}

// A row of a 4-byte field held in words w and w+1, high half first.
constexpr PREFERENCE_LOCATION_MAPRECORD Long(int16_t offset, const char (&otTag)[5], int16_t cmper, int16_t inci,
                                             int16_t word) {
    // The two words become one 32-bit field: words w = 0x0001 and w+1 = 0x0002 give the field
    // 0x00010002.
    return {0, otTag[2], otTag[3], cmper, inci, offset, word, 4, MAP_CONVERSION_HIGHWORD_FIRST};
}

// Each row: Word/Long(offset in the old record, ot tag, cmper (0 = -2), inci, word).
constexpr PREFERENCE_LOCATION_MAPRECORD EDTPageFormatPrefsScore_MAP_ARRAY[] = {
    Long(0, "ot14", 0, 0, 0),
    Long(4, "ot15", 0, 0, 2),
    Word(8, "ot39", 0, 0, 2),
    Word(10, "ot16", 0, 0, 0),
    Word(12, "ot16", 0, 0, 1),
    Word(14, "ot16", 0, 0, 2),
    Word(16, "ot16", 0, 0, 3),
    Word(18, "ot02", 0, 0, 0),
    Word(20, "ot02", 0, 0, 1),
    Word(22, "ot02", 0, 0, 2),
    Word(24, "ot02", 0, 0, 3),
    Word(26, "ot17", 0, 0, 0),
    Word(28, "ot17", 0, 0, 1),
    Word(30, "ot17", 0, 0, 3),
    Word(32, "ot17", 0, 0, 2),
    Word(34, "ot01", 0, 0, 4),
    Word(36, "ot02", 0, 0, 4),
    Word(38, "ot13", 0, 0, 5),
    Word(40, "ot13", 0, 0, 4),
    Word(42, "ot02", 0, 0, 5),
    Word(44, "ot03", 0, 0, 0),
    Word(46, "ot03", 0, 0, 1),
};
// Rows need not follow the offset order: offsets 46 and 48 come from incidence 7 and offsets 42
// and 44 from incidence 8, so the old layout is set by the offsets alone.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTExtractPrefs_MAP_ARRAY[] = {
    Word(0, "ot77", 0, 4, 1),
    Word(2, "ot77", 0, 4, 2),
    Word(4, "ot77", 0, 4, 3),
    Word(6, "ot77", 0, 4, 4),
    Word(8, "ot77", 0, 4, 5),
    Word(10, "ot77", 0, 5, 0),
    Word(12, "ot77", 0, 5, 1),
    Word(14, "ot77", 0, 5, 2),
    Word(16, "ot77", 0, 5, 3),
    Word(18, "ot77", 0, 5, 4),
    Word(20, "ot77", 0, 5, 5),
    Word(22, "ot77", 0, 6, 0),
    Word(24, "ot77", 0, 6, 1),
    Word(26, "ot77", 0, 6, 2),
    Word(28, "ot77", 0, 6, 3),
    Word(30, "ot77", 0, 6, 4),
    Word(32, "ot77", 0, 6, 5),
    Word(34, "ot77", 0, 7, 0),
    Word(36, "ot77", 0, 7, 1),
    Word(38, "ot77", 0, 7, 2),
    Word(40, "ot77", 0, 7, 3),
    Word(46, "ot77", 0, 7, 4),
    Word(48, "ot77", 0, 7, 5),
    Word(42, "ot77", 0, 8, 0),
    Word(44, "ot77", 0, 8, 1),
};
// Seven word rows give a 14-byte old record; the rows reach into four different ot records.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTPlaybackPrefs_MAP_ARRAY[] = {
    Word(0, "ot13", 0, 0, 1),
    Word(2, "ot39", 0, 0, 3),
    Word(4, "ot36", 0, 0, 0),
    Word(6, "ot36", 0, 0, 5),
    Word(8, "ot37", 0, 0, 0),
    Word(10, "ot37", 0, 0, 1),
    Word(12, "ot37", 0, 0, 2),
};
// The otFI rows read the records of cmpers 11 and 12 rather than the shared cmper. The Long rows
// at 16 and 20 take words 0-1 and 2-3 of the same cmper 12 record that offset 12 reads word 4 of,
// so one load serves all three rows. The low-byte rows hand on only bits 0-7 of their word.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTSmartShapePrefs_MAP_ARRAY[] = {
    Word(0, "ot92", 0, 0, 0),
    Word(2, "ot92", 0, 0, 1),
    Word(4, "ot92", 0, 0, 2),
    Word(6, "ot92", 0, 0, 3),
    Word(8, "otFI", 11, 0, 0),
    Word(10, "otFI", 11, 0, 1),
    Word(12, "otFI", 12, 0, 4),
    Word(14, "otFI", 11, 0, 4),
    Long(16, "otFI", 12, 0, 0),
    Long(20, "otFI", 12, 0, 2),
    Word(24, "otFI", 11, 0, 2),
    Word(26, "otFI", 11, 0, 5),
    Word(28, "ot12", 0, 0, 5, MAP_CONVERSION_LOW_BYTE),
    Word(30, "ot11", 0, 0, 5, MAP_CONVERSION_LOW_BYTE),
    Word(32, "ot69", 0, 0, 4, MAP_CONVERSION_LOW_BYTE),
    Word(34, "ot69", 0, 0, 5, MAP_CONVERSION_LOW_BYTE),
    Word(36, "ot69", 0, 0, 2, MAP_CONVERSION_LOW_BYTE),
    Word(38, "ot69", 0, 0, 3, MAP_CONVERSION_LOW_BYTE),
    Word(40, "ot51", 0, 0, 5),
    Word(42, "ot53", 0, 0, 5),
    Word(44, "ot51", 0, 0, 4),
    Word(46, "ot53", 0, 0, 4),
    Word(48, "ot50", 0, 0, 4),
    Word(50, "ot53", 0, 1, 0),
    Word(52, "ot53", 0, 1, 1),
    Word(54, "ot53", 0, 1, 2),
    Word(56, "ot53", 0, 1, 3),
    Long(58, "ot51", 0, 0, 0),
    Long(62, "ot51", 0, 0, 2),
    Word(66, "ot53", 0, 0, 2),
    Word(68, "ot53", 0, 0, 0),
    Word(70, "ot53", 0, 0, 1),
    Long(72, "ot93", 0, 0, 0),
    Word(76, "ot53", 0, 0, 3),
    Word(78, "ot50", 0, 0, 5),
    Word(80, "ot50", 0, 0, 0),
    Word(82, "ot50", 0, 0, 1),
    Word(84, "ot50", 0, 0, 2),
    Word(86, "ot50", 0, 0, 3),
    Word(88, "ot97", 0, 1, 0),
    Word(90, "ot97", 0, 1, 1),
    Word(92, "ot97", 0, 1, 2),
    Word(94, "ot97", 0, 1, 3),
};
// Every row here is a pair of words, so the 11 rows make a 44-byte old record.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTPianoBracePrefs_MAP_ARRAY[] = {
    Long(0, "ot65", 0, 0, 2),
    Long(4, "ot60", 0, 0, 2),
    Long(8, "ot65", 0, 0, 4),
    Long(12, "ot60", 0, 0, 4),
    Long(16, "ot61", 0, 0, 0),
    Long(20, "ot61", 0, 0, 2),
    Long(24, "ot61", 0, 0, 4),
    Long(28, "ot60", 0, 0, 0),
    Long(32, "ot64", 0, 0, 2),
    Long(36, "ot45", 0, 0, 2),
    Long(40, "ot45", 0, 0, 4),
};
// Offset 28 reads ot76 between two ot72 rows; rows of one ot record are still handled together,
// wherever they stand in the table.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTRepeatPrefs_MAP_ARRAY[] = {
    Word(0, "ot70", 0, 0, 0),
    Word(2, "ot70", 0, 0, 1),
    Word(4, "ot70", 0, 0, 2),
    Word(6, "ot70", 0, 0, 3),
    Word(8, "ot70", 0, 0, 4),
    Word(10, "ot70", 0, 0, 5),
    Word(12, "ot71", 0, 0, 0),
    Word(14, "ot71", 0, 0, 1),
    Word(16, "ot71", 0, 0, 2),
    Word(18, "ot71", 0, 0, 3),
    Word(20, "ot71", 0, 0, 4),
    Word(22, "ot71", 0, 0, 5),
    Word(24, "ot05", 0, 0, 3),
    Word(26, "ot72", 0, 0, 0),
    Word(28, "ot76", 0, 0, 2),
    Word(30, "ot72", 0, 0, 1),
    Word(32, "ot72", 0, 0, 2),
    Word(34, "ot72", 0, 0, 3),
    Word(36, "ot72", 0, 0, 4),
    Word(38, "ot72", 0, 0, 5),
};
// Offset 12 is stored inverted: a stored word 0 reads as field 1, and any nonzero word reads as 0.
// The Long at 96 takes words 3 and 4 of incidence 1.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTMiscDocPrefs_MAP_ARRAY[] = {
    Word(0, "ot36", 0, 0, 4),
    Word(2, "ot03", 0, 0, 4),
    Word(4, "ot03", 0, 0, 5),
    Word(6, "ot09", 0, 0, 5),
    Word(8, "ot36", 0, 0, 2),
    Word(10, "ot36", 0, 0, 3),
    Word(12, "ot36", 0, 0, 1, MAP_CONVERSION_INVERT_BOOL),
    Word(14, "ot41", 0, 0, 0),
    Word(16, "ot41", 0, 0, 1),
    Word(18, "ot20", 0, 0, 0),
    Word(20, "ot27", 0, 0, 1),
    Word(22, "ot01", 0, 0, 0),
    Word(24, "ot13", 0, 0, 2),
    Word(26, "ot15", 0, 0, 4),
    Word(28, "ot27", 0, 0, 0),
    Word(30, "ot27", 0, 0, 4),
    Word(32, "ot44", 0, 0, 4),
    Word(34, "ot27", 0, 0, 2),
    Word(36, "ot12", 0, 0, 2),
    Word(38, "ot12", 0, 0, 3),
    Word(40, "ot12", 0, 0, 1),
    Word(42, "ot41", 0, 2, 1),
    Word(44, "ot23", 0, 0, 1),
    Word(46, "ot19", 0, 0, 2),
    Word(48, "ot19", 0, 0, 3),
    Word(50, "ot31", 0, 0, 5),
    Word(52, "ot19", 0, 0, 4, MAP_CONVERSION_LOW_BYTE),
    Word(54, "ot19", 0, 0, 5, MAP_CONVERSION_LOW_BYTE),
    Word(56, "ot44", 0, 0, 3),
    Word(58, "ot05", 0, 0, 4),
    Word(60, "ot05", 0, 0, 5),
    Word(62, "ot13", 0, 0, 0),
    Word(64, "ot41", 0, 0, 5),
    Word(66, "ot12", 0, 0, 4),
    Word(68, "ot01", 0, 0, 1),
    Word(70, "ot93", 0, 0, 4),
    Word(72, "ot76", 0, 0, 4),
    Word(74, "ot93", 0, 0, 2),
    Word(76, "ot76", 0, 0, 3),
    Word(78, "ot17", 0, 0, 5),
    Word(80, "ot23", 0, 0, 4),
    Word(82, "ot16", 0, 0, 5),
    Long(84, "ot62", 0, 0, 0),
    Long(88, "ot62", 0, 0, 2),
    Word(92, "ot41", 0, 2, 0),
    Word(94, "ot41", 0, 0, 2),
    Long(96, "ot41", 0, 1, 3),
    Word(100, "ot76", 0, 0, 5),
    Word(102, "otFI", 10, 0, 2),
};
// The Long rows at 34 and 48 take words 0-1 and 2-3 of the same ot97 record.
constexpr PREFERENCE_LOCATION_MAPRECORD EDTSizePrefs_MAP_ARRAY[] = {
    Word(0, "ot67", 0, 0, 2),
    Word(2, "ot58", 0, 0, 4),
    Long(4, "ot68", 0, 0, 2),
    Long(8, "ot62", 0, 0, 4),
    Word(12, "ot03", 0, 0, 3),
    Word(14, "ot23", 0, 0, 0),
    Word(16, "ot14", 0, 0, 2),
    Word(18, "ot64", 0, 0, 1),
    Word(20, "ot27", 0, 0, 3),
    Word(22, "ot58", 0, 0, 5),
    Word(24, "ot59", 0, 0, 0),
    Word(26, "ot59", 0, 0, 1),
    Word(28, "ot01", 0, 0, 2),
    Word(30, "ot59", 0, 0, 2),
    Word(32, "ot01", 0, 0, 3),
    Long(34, "ot97", 0, 0, 0),
    Word(38, "ot20", 0, 0, 4),
    Word(40, "ot20", 0, 0, 5),
    Word(42, "ot03", 0, 0, 2),
    Word(44, "ot21", 0, 0, 2),
    Word(46, "ot64", 0, 0, 5),
    Long(48, "ot97", 0, 0, 2),
    Word(52, "ot69", 0, 0, 0),
};
// Offset 74 is listed before offset 72. The two rows read different ot records, and the size check
// below needs only that every field end inside the 76 bytes the rows add up to (34 words and 2
// longs).
constexpr PREFERENCE_LOCATION_MAPRECORD EDTDistancePrefs_MAP_ARRAY[] = {
    Word(0, "ot21", 0, 0, 3),
    Word(2, "ot21", 0, 0, 5),
    Word(4, "ot59", 0, 0, 3),
    Word(6, "ot59", 0, 0, 4),
    Word(8, "ot22", 0, 0, 1),
    Word(10, "ot22", 0, 0, 2),
    Word(12, "ot22", 0, 0, 3),
    Word(14, "ot67", 0, 0, 3),
    Word(16, "ot67", 0, 0, 4),
    Long(18, "ot68", 0, 0, 4),
    Word(22, "ot20", 0, 0, 1),
    Word(24, "ot20", 0, 0, 2),
    Word(26, "ot13", 0, 0, 3),
    Word(28, "ot19", 0, 0, 0),
    Word(30, "ot19", 0, 0, 1),
    Word(32, "ot68", 0, 0, 0),
    Word(34, "ot21", 0, 0, 1),
    Word(36, "ot68", 0, 0, 1),
    Word(38, "ot21", 0, 0, 0),
    Word(40, "ot27", 0, 0, 5),
    Word(42, "ot18", 0, 0, 0),
    Word(44, "ot18", 0, 0, 2),
    Word(46, "ot18", 0, 0, 1),
    Word(48, "ot21", 0, 0, 4),
    Word(50, "ot39", 0, 0, 0),
    Word(52, "ot39", 0, 0, 1),
    Long(54, "ot65", 0, 0, 0),
    Word(58, "ot67", 0, 0, 1),
    Word(60, "ot18", 0, 0, 5),
    Word(62, "ot67", 0, 0, 0),
    Word(64, "ot18", 0, 0, 3),
    Word(66, "ot18", 0, 0, 4),
    Word(68, "ot14", 0, 0, 4),
    Word(70, "ot14", 0, 0, 5),
    Word(74, "ot01", 0, 0, 5),
    Word(72, "ot77", 0, 4, 0),
};

// Takes the row count from the array bound, as the int16_t the tables store.
template <size_t N>
constexpr int16_t RowCount(const PREFERENCE_LOCATION_MAPRECORD (&)[N]) {
    return static_cast<int16_t>(N);
}

// Only the pfPF table is limited to cmper 0 (its flag is true); the other tables serve any cmper.
constexpr pdk::PrefStructTable kStructTables[] = {
    {MakeTag('p', 'f', 'P', 'F'), true, EDTPageFormatPrefsScore_MAP_ARRAY,
     RowCount(EDTPageFormatPrefsScore_MAP_ARRAY)},
    {MakeTag('p', 'f', 'E', 'X'), false, EDTExtractPrefs_MAP_ARRAY, RowCount(EDTExtractPrefs_MAP_ARRAY)},
    {MakeTag('p', 'f', 'P', 'L'), false, EDTPlaybackPrefs_MAP_ARRAY, RowCount(EDTPlaybackPrefs_MAP_ARRAY)},
    {MakeTag('p', 'f', 'S', 'S'), false, EDTSmartShapePrefs_MAP_ARRAY, RowCount(EDTSmartShapePrefs_MAP_ARRAY)},
    {MakeTag('p', 'f', 'P', 'B'), false, EDTPianoBracePrefs_MAP_ARRAY, RowCount(EDTPianoBracePrefs_MAP_ARRAY)},
    {MakeTag('p', 'f', 'R', 'P'), false, EDTRepeatPrefs_MAP_ARRAY, RowCount(EDTRepeatPrefs_MAP_ARRAY)},
    {MakeTag('p', 'f', 'M', 'S'), false, EDTMiscDocPrefs_MAP_ARRAY, RowCount(EDTMiscDocPrefs_MAP_ARRAY)},
    {MakeTag('p', 'f', 'S', 'I'), false, EDTSizePrefs_MAP_ARRAY, RowCount(EDTSizePrefs_MAP_ARRAY)},
    {MakeTag('p', 'f', 'D', 'P'), false, EDTDistancePrefs_MAP_ARRAY, RowCount(EDTDistancePrefs_MAP_ARRAY)},
};

// Every row reads words inside the 12-byte ot record and writes inside the
// old record; the old record size is the sum of the field sizes.
constexpr bool RowsFitTheirRecords(const pdk::PrefStructTable& table) {
    // The ot bound is word + size/2 <= 6, so a 4-byte row can start at word 4 at the latest. For
    // the page format table, 2 longs and 20 words give 48 bytes, and the last word at offset 46
    // ends exactly at 48.
    int32_t oldSize = 0;
    for (int16_t i = 0; i < table.count; ++i) oldSize += table.rows[i].size;
    for (int16_t i = 0; i < table.count; ++i) {
        const PREFERENCE_LOCATION_MAPRECORD& row = table.rows[i];
        if (row.size != 2 && row.size != 4) return false;
        if (row.word < 0 || row.word + row.size / 2 > 6) return false;
        if (row.offset < 0 || row.offset + row.size > oldSize) return false;
    }
    return true;
}

// The check runs at compile time over every table, so a row that reaches outside either record
// stops the build.
constexpr bool AllRowsFit() {
    for (const pdk::PrefStructTable& table : kStructTables) {
        if (!RowsFitTheirRecords(table)) return false;
    }
    return true;
}
static_assert(AllRowsFit(), "a preference map row reaches outside its ot record or its old record");

// Old records that are a run of consecutive ot records.
struct PrefArrayRow {
    // The pf tag of the old record.
    NXTAG oldTag;
    // 0: any cmper. Otherwise only cmpers 1 to cmperLimit are emulated.
    uint16_t cmperLimit;
    // The ot tag of the run.
    NXTAG otTag;
    // How many consecutive incidences the old record spans: firstInci to firstInci + count - 1, at
    // 12 bytes each.
    int16_t count;
    // The first inci is cmper - 1 (else 0).
    bool firstInciFromCmper;
};

// pfPF also appears here with limit 1: its cmper 1 is four ot77 records, while its cmper 0 goes
// through the struct table. As an example, pfSN cmper 5 is the single ot40 record at incidence 4.
constexpr PrefArrayRow kArrayRows[] = {
    {MakeTag('p', 'f', 'P', 'F'), 1, MakeTag('o', 't', '7', '7'), 4, false},
    {MakeTag('p', 'f', 'G', 'd'), 0, MakeTag('o', 't', '8', '0'), 1, false},
    {MakeTag('p', 'f', 'G', 'G'), 0, MakeTag('o', 't', '8', '8'), 11, false},
    {MakeTag('p', 'f', 'G', 'b'), 4, MakeTag('o', 't', '9', '8'), 1, true},
    {MakeTag('p', 'f', 'T', 'C'), 0, MakeTag('o', 't', '8', '6'), 5, false},
    {MakeTag('p', 'f', 'S', 'N'), 128, MakeTag('o', 't', '4', '0'), 1, true},
    {MakeTag('p', 'f', 'S', 'P'), 0, MakeTag('o', 't', '9', '4'), 3, false},
    {MakeTag('p', 'f', 'S', 'l'), 15, MakeTag('o', 't', '2', '6'), 1, true},
    {MakeTag('p', 'f', 'M', 'M'), 0, MakeTag('o', 't', '2', '5'), 2, false},
    {MakeTag('p', 'f', 'G', 's'), 1, MakeTag('o', 't', '9', '1'), 1, false},
    {MakeTag('p', 'f', 'T', 'X'), 0, MakeTag('o', 't', '7', '8'), 8, false},
    {MakeTag('p', 'f', 'T', 'p'), 0, MakeTag('o', 't', '8', '5'), 4, false},
    {MakeTag('p', 'f', 'T', 's'), 9, MakeTag('o', 't', '9', '0'), 1, true},
    {MakeTag('p', 'f', 'S', 'C'), 0, MakeTag('o', 't', '5', '2'), 2, false},
    {MakeTag('p', 'f', 'T', 'I'), 0, MakeTag('o', 't', '8', '4'), 4, false},
    {MakeTag('p', 'f', 'N', 'D'), 0, MakeTag('o', 't', '0', '4'), 1, false},
    {MakeTag('p', 'f', 'N', 'd'), 0, MakeTag('o', 't', '6', '6'), 1, false},
    {MakeTag('p', 'f', 'G', 'D'), 0, MakeTag('o', 't', '7', '9'), 1, false},
};

// One ot record: six signed 16-bit words.
struct OtRecord {
    // Six words, 12 bytes, checked against PREFS_OT_RECORD_SIZE below.
    int16_t words[6];
};
static_assert(sizeof(OtRecord) == PREFS_OT_RECORD_SIZE, "an ot record is 12 bytes");

// The key starts zeroed, so its four unused bytes are 0. A negative cmper keeps its bit pattern in
// the unsigned field.
_dataid OtKey(int16_t cmper, int16_t inci) {
    _dataid key{};
    key.other.cmper = static_cast<uint16_t>(cmper);
    key.other.inci = inci;
    return key;
}

// A row cmper of 0 selects PREFS_OT_CMPER; any other cmper (11, 12) is used as given.
_dataid OtKeyOfRow(const PREFERENCE_LOCATION_MAPRECORD& row) {
    return OtKey(row.cmper == 0 ? PREFS_OT_CMPER : row.cmper, row.inci);
}

// Loads an ot record; the answer is not examined. The record starts zeroed,
// so a load that fails hands on zeros, never stale stack bytes.
OtRecord LoadOtRecord(NXTAG tag, _dataid key) {
    OtRecord record{};
    int32_t size = PREFS_OT_RECORD_SIZE;
    NX_LoadEData(tag, &key, &record, &size, NOTAVO_FRAMEWORK_VERSION);
    return record;
}

// The answer of the save is not examined.
void SaveOtRecord(NXTAG tag, _dataid key, OtRecord record) {
    NX_SaveEData(tag, &key, &record, PREFS_OT_RECORD_SIZE, NOTAVO_FRAMEWORK_VERSION);
}

// Invert-bool turns 0 into 1 and any nonzero word into 0. Low-byte drops the high byte: 0x1234
// reads 0x0034, and -1 reads 255.
int16_t LoadConverted(int16_t word, MAP_ARRAY_CONVERSION conversion) {
    switch (conversion) {
        case MAP_CONVERSION_INVERT_BOOL: return word == 0 ? 1 : 0;
        case MAP_CONVERSION_LOW_BYTE: return static_cast<int16_t>(static_cast<uint16_t>(word) & 0xFFu);
        default: return word;
    }
}

// Low-byte goes through int8_t, so the byte is sign-extended: field 255 is stored as -1 (0xFFFF),
// and 0x34 is stored as 0x0034.
int16_t SaveConverted(int16_t field, MAP_ARRAY_CONVERSION conversion) {
    switch (conversion) {
        case MAP_CONVERSION_INVERT_BOOL: return field == 0 ? 1 : 0;
        case MAP_CONVERSION_LOW_BYTE: return static_cast<int8_t>(static_cast<uint16_t>(field) & 0xFFu);
        default: return field;
    }
}

// workMark can be written through a const row, so the tables themselves carry the marks between
// ForRowsOfOneRecord calls. Each pass must start by clearing them, or rows marked by an earlier
// pass would be skipped.
void ClearWorkMarks(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count) {
    for (int16_t i = 0; i < count; ++i) rows[i].workMark = 0;
}

// A 4-byte row joins words w and w+1 in the order its conversion names. A 2-byte row converts its
// one word.
void FillField(const PREFERENCE_LOCATION_MAPRECORD& row, const OtRecord& record, uint8_t* buffer) {
    if (row.size == 4) {
        const int32_t value = makePrefsFourbyte(record.words[row.word], record.words[row.word + 1], row.conversion);
        pdk::WritePacked(buffer, static_cast<size_t>(row.offset), value);
    } else {
        const int16_t value = LoadConverted(record.words[row.word], row.conversion);
        pdk::WritePacked(buffer, static_cast<size_t>(row.offset), value);
    }
}

// Merges a field into its ot record; answers whether a word changed.
bool MergeField(const PREFERENCE_LOCATION_MAPRECORD& row, const uint8_t* buffer, OtRecord& record) {
    // A reference into the local record: a changed word is written straight into the record that
    // SavePrefStruct then saves.
    int16_t& word = record.words[row.word];
    if (row.size == 4) {
        const auto field = pdk::ReadPacked<int32_t>(buffer, static_cast<size_t>(row.offset));
        // The whole 32-bit value is compared, so both words are rewritten only when the field
        // differs from the pair they make.
        if (field == makePrefsFourbyte(word, record.words[row.word + 1], row.conversion)) return false;
        makePrefsTwobytes(field, &word, &record.words[row.word + 1], row.conversion);
        return true;
    }
    int16_t value = SaveConverted(pdk::ReadPacked<int16_t>(buffer, static_cast<size_t>(row.offset)), row.conversion);
    if (value == word) return false;
    word = value;
    return true;
}

// Runs `handle(row)` for the row at `first` and every later unhandled row of
// the same ot record, marking each.
template <typename Handle>
void ForRowsOfOneRecord(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count, int16_t first, Handle handle) {
    // Rows of one ot record need not be adjacent in the table. The mark stops a row from being
    // handled again when the outer loop reaches it later. With n rows this is up to n*n
    // comparisons.
    for (int16_t i = first; i < count; ++i) {
        if (rows[i].workMark != 0 || !rows[i].SameOtRecord(rows[first])) continue;
        handle(rows[i]);
        rows[i].workMark = 1;
    }
}

}  // namespace

// Built at compile time (constexpr constructor), so it holds before any load.
const pdk::TagFilter pdk::kEmulatedPrefTags = pdk::TagFilter(kStructTables, &pdk::PrefStructTable::oldTag)
                                                  .With(pdk::TagFilter(kArrayRows, &PrefArrayRow::oldTag));

// The first table whose oldTag matches decides. For pfPF with a cmper other than 0 it answers
// false at once, before *rows and *count are written; mapPrefTag maps pfPF cmper 1.
bool mapPrefStruct(uint32_t tag, int16_t cmper, const PREFERENCE_LOCATION_MAPRECORD** rows, int16_t* count) {
    for (const pdk::PrefStructTable& table : kStructTables) {
        if (table.oldTag != tag) continue;
        if (table.cmperZeroOnly && cmper != 0) return false;
        *rows = table.rows;
        *count = table.count;
        return true;
    }
    *rows = nullptr;
    *count = 0;
    return false;
}

// The outputs are cleared first, so an unknown tag or a refused cmper leaves newTag 0 and count 0.
void mapPrefTag(uint32_t tag, int16_t cmper, uint32_t* newTag, int16_t* count, int16_t* firstInci) {
    *count = 0;
    *firstInci = 0;
    *newTag = 0;
    for (const PrefArrayRow& row : kArrayRows) {
        if (row.oldTag != tag) continue;
        // Tested on cmper - 1 as an unsigned number, so 0 and negative cmpers never match.
        uint16_t index = static_cast<uint16_t>(cmper - 1);
        // Take pfGb with limit 4: cmper 4 gives index 3, which passes with first incidence 3.
        // Cmper 5 gives index 4, which is refused, and cmper 0 gives index 65535, which is refused
        // as well.
        if (row.cmperLimit != 0 && index >= row.cmperLimit) return;
        *newTag = row.otTag;
        *count = row.count;
        *firstInci = row.firstInciFromCmper ? static_cast<int16_t>(index) : 0;
        return;
    }
}

// Each word is cast to uint16_t before it is combined; otherwise second = -1 would widen to
// 0xFFFFFFFF and fill the high half. With high-word-first, first 0x0001 and second 0xFFFF give
// 0x0001FFFF. Any conversion other than the two word orders gives 0.
int32_t makePrefsFourbyte(int16_t first, int16_t second, MAP_ARRAY_CONVERSION conversion) {
    uint32_t high;
    uint32_t low;
    switch (conversion) {
        case MAP_CONVERSION_HIGHWORD_FIRST:
            high = static_cast<uint16_t>(first);
            low = static_cast<uint16_t>(second);
            break;
        case MAP_CONVERSION_LOWWORD_FIRST:
            high = static_cast<uint16_t>(second);
            low = static_cast<uint16_t>(first);
            break;
        default: return 0;
    }
    return static_cast<int32_t>((high << 16) | low);
}

// The inverse of makePrefsFourbyte: 0x0001FFFF with high-word-first gives first 1 and second -1.
// Other conversions leave both words untouched.
void makePrefsTwobytes(int32_t value, int16_t* first, int16_t* second, MAP_ARRAY_CONVERSION conversion) {
    const auto high = static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
    const auto low = static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    switch (conversion) {
        case MAP_CONVERSION_HIGHWORD_FIRST:
            *first = high;
            *second = low;
            break;
        case MAP_CONVERSION_LOWWORD_FIRST:
            *first = low;
            *second = high;
            break;
        default: break;
    }
}

namespace pdk {

// The old record is the fields packed back to back, so its size is the sum of the row sizes (48
// for the page format table).
int32_t OldRecordSize(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count) {
    int32_t size = 0;
    for (int16_t i = 0; i < count; ++i) size += rows[i].size;
    return size;
}

// A null size answers 0. A null buffer is a size query: *size is set and the answer is 1. Bytes
// that no row names keep whatever the caller had in them.
int32_t LoadPrefStruct(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count, void* buffer, int32_t* size) {
    if (size == nullptr) return 0;
    const int32_t oldSize = OldRecordSize(rows, count);
    // The fields are written up to the old record size: a smaller buffer is
    // refused before anything is written.
    if (buffer != nullptr && *size < oldSize) return 0;
    *size = oldSize;
    if (buffer == nullptr || count == 0) return 1;
    auto* bytes = static_cast<uint8_t*>(buffer);
    ClearWorkMarks(rows, count);
    for (int16_t i = 0; i < count; ++i) {
        if (rows[i].workMark != 0) continue;
        // Each ot record is loaded once, then every row that reads it is filled from that one
        // copy.
        const OtRecord record = LoadOtRecord(rows[i].OtTag(), OtKeyOfRow(rows[i]));
        ForRowsOfOneRecord(rows, count, i, [&](const PREFERENCE_LOCATION_MAPRECORD& row) {
            FillField(row, record, bytes);
        });
    }
    return 1;
}

// Each record is loaded first, so words that no row maps keep their stored values. It is saved
// only when a word changed. The answer is 1 whether or not any save succeeded.
int32_t SavePrefStruct(const PREFERENCE_LOCATION_MAPRECORD* rows, int16_t count, const void* buffer, int32_t size) {
    // The fields are read up to the old record size: a shorter record is refused.
    if (buffer == nullptr || size < OldRecordSize(rows, count)) return 0;
    if (count == 0) return 1;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    ClearWorkMarks(rows, count);
    for (int16_t i = 0; i < count; ++i) {
        if (rows[i].workMark != 0) continue;
        const _dataid key = OtKeyOfRow(rows[i]);
        OtRecord record = LoadOtRecord(rows[i].OtTag(), key);
        bool changed = false;
        ForRowsOfOneRecord(rows, count, i, [&](const PREFERENCE_LOCATION_MAPRECORD& row) {
            // MergeField stands first so it runs for every row. With the operands reversed, the ||
            // would stop at the first change and later fields of this record would never be
            // merged.
            changed = MergeField(row, bytes, record) || changed;
        });
        if (changed) SaveOtRecord(rows[i].OtTag(), key, record);
    }
    return 1;
}

// Take pfPF cmper 1: count 4 gives 48 bytes, filled from ot77 incidences 0 to 3 under
// PREFS_OT_CMPER. A null buffer only reports the size. A short buffer answers 0 and nothing is
// written to it.
int32_t LoadPrefArray(uint32_t otTag, int16_t count, int16_t firstInci, void* buffer, int32_t* size) {
    if (size == nullptr) return 0;
    const int32_t oldSize = count * PREFS_OT_RECORD_SIZE;
    if (buffer == nullptr) {
        *size = oldSize;
        return 1;
    }
    if (*size < oldSize) return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int16_t k = 0; k < count; ++k) {
        const OtRecord record = LoadOtRecord(otTag, OtKey(PREFS_OT_CMPER, static_cast<int16_t>(firstInci + k)));
        WritePacked(bytes, static_cast<size_t>(k * PREFS_OT_RECORD_SIZE), record);
    }
    *size = oldSize;
    return 1;
}

// Unlike SavePrefStruct, every record of the run is saved whole, at incidence firstInci + k,
// whether or not it changed.
int32_t SavePrefArray(uint32_t otTag, int16_t count, int16_t firstInci, const void* buffer, int32_t size) {
    if (buffer == nullptr || size < count * PREFS_OT_RECORD_SIZE) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (int16_t k = 0; k < count; ++k) {
        const auto record = ReadPacked<OtRecord>(bytes, static_cast<size_t>(k * PREFS_OT_RECORD_SIZE));
        SaveOtRecord(otTag, OtKey(PREFS_OT_CMPER, static_cast<int16_t>(firstInci + k)), record);
    }
    return 1;
}

// Answers the nine struct tables in the order mapPrefStruct searches them, with their count in
// *tableCount.
const PrefStructTable* PrefStructTables(int16_t* tableCount) {
    *tableCount = static_cast<int16_t>(sizeof kStructTables / sizeof kStructTables[0]);
    return kStructTables;
}

}  // namespace pdk
