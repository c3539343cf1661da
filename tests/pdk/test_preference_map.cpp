// The old preference records emulated from the host's 12-byte ot records:
// the map tables, the structure and array routes behind NX_LoadEData and
// NX_SaveEData, and the field conversions, against the substitute host.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pdk/packed_value.h"
#include "pdk/preference_map.h"
#include "pdk/record_access.h"
#include "simhost/document.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

using pdk::ReadPacked;
using pdk::WritePacked;
using simhost::OtherKey;

constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;
constexpr uint16_t kOtCmper = 0xFFFE;  // cmper -2 as a key holds it
constexpr uint8_t kUntouched = 0xAA;

// A tag from its four characters, as the tables and tests write them.
NXTAG Tag(const char* chars) { return MakeTag(chars[0], chars[1], chars[2], chars[3]); }

std::string TagText(NXTAG tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((tag >> shift) & 0xFFu);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// An ot record as a key names it.
struct OtRef {
    NXTAG tag;
    uint16_t cmper;
    int16_t inci;
    bool operator==(const OtRef& other) const {
        return tag == other.tag && cmper == other.cmper && inci == other.inci;
    }
};

std::ostream& operator<<(std::ostream& out, const OtRef& ref) {
    return out << TagText(ref.tag) << "(" << static_cast<int16_t>(ref.cmper) << "," << ref.inci << ")";
}

OtRef Ot(const char (&chars)[5], int16_t inci = 0, uint16_t cmper = kOtCmper) { return {Tag(chars), cmper, inci}; }

// One load or save as the host's record callback received it.
struct HostCall {
    bool save;
    OtRef record;
    int32_t size;  // load: the capacity on entry; save: the bytes written
    uint32_t version;
    std::vector<int16_t> words;  // save of 12 bytes: the six words written
};

std::vector<HostCall>& HostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}

OtRef RefOfKey(uint32_t tag, const void* key) {
    _dataid copy{};
    memcpy(&copy, key, sizeof copy);
    return {tag, copy.other.cmper, copy.other.inci};
}

NX_LoadEData_fn& DefaultLoad() {
    static NX_LoadEData_fn load = nullptr;
    return load;
}

NX_SaveEData_fn& DefaultSave() {
    static NX_SaveEData_fn save = nullptr;
    return save;
}

int16_t RecordingLoad(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    HostCalls().push_back({false, RefOfKey(tag, key), size == nullptr ? -1 : *size, version, {}});
    return DefaultLoad()(tag, key, buffer, size, version);
}

int16_t RecordingSave(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    std::vector<int16_t> words;
    if (buffer != nullptr && size == PREFS_OT_RECORD_SIZE) {
        words.resize(6);
        memcpy(words.data(), buffer, PREFS_OT_RECORD_SIZE);
    }
    HostCalls().push_back({true, RefOfKey(tag, key), size, version, words});
    return DefaultSave()(tag, key, buffer, size, version);
}

// A value that names its ot record and word: tag digits, then the cmper (or
// the inci when the cmper is -2), then the word. ot65 word 2 holds 0x6502,
// ot77 inci 8 word 0 holds 0x7780, otFI cmper 12 word 4 holds 0x69C4.
int16_t SeedWord(const OtRef& ref, int word) {
    const int which = ref.cmper == kOtCmper ? ref.inci : ref.cmper;
    return static_cast<int16_t>(((ref.tag >> 8) & 0xFu) << 12 | (ref.tag & 0xFu) << 8 |
                                static_cast<uint32_t>(which & 0xF) << 4 | static_cast<uint32_t>(word));
}

class PreferenceMap : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::Reset();
        HostCalls().clear();
        simhost::Handlers& handlers = simhost::GetHandlers();
        DefaultLoad() = handlers.NX_LoadEData;
        DefaultSave() = handlers.NX_SaveEData;
        handlers.NX_LoadEData = RecordingLoad;
        handlers.NX_SaveEData = RecordingSave;
        memset(record, kUntouched, sizeof record);
    }

    simhost::RecordStore& Store() { return simhost::CurrentDocument().records; }

    void PutOt(const OtRef& ref, const std::vector<int16_t>& words) {
        std::vector<uint8_t> bytes(PREFS_OT_RECORD_SIZE);
        memcpy(bytes.data(), words.data(), PREFS_OT_RECORD_SIZE);
        Store().Put(ref.tag, OtherKey(ref.cmper, ref.inci), bytes);
    }
    void PutSeeded(const OtRef& ref) {
        std::vector<int16_t> words(6);
        for (int w = 0; w < 6; ++w) words[static_cast<size_t>(w)] = SeedWord(ref, w);
        PutOt(ref, words);
    }
    std::vector<int16_t> WordsOf(const OtRef& ref) {
        const std::vector<uint8_t>* bytes = Store().Find(ref.tag, OtherKey(ref.cmper, ref.inci));
        if (bytes == nullptr || bytes->size() != PREFS_OT_RECORD_SIZE) return {};
        std::vector<int16_t> words(6);
        memcpy(words.data(), bytes->data(), PREFS_OT_RECORD_SIZE);
        return words;
    }
    void SetWord(const OtRef& ref, int word, int16_t value) {
        std::vector<int16_t> words = WordsOf(ref);
        ASSERT_EQ(words.size(), 6u) << ref;
        words[static_cast<size_t>(word)] = value;
        PutOt(ref, words);
    }

    // Stores every ot record that the structure table of `oldTag` maps, each
    // word holding its SeedWord. A word behind a converting field holds a
    // value that the conversion gives back unchanged (1 for conversion 3, a
    // sign-extended byte for conversion 4), so that a record loaded and saved
    // again changes nothing.
    void SeedStructure(NXTAG oldTag) {
        const PREFERENCE_LOCATION_MAPRECORD* rows = nullptr;
        int16_t count = 0;
        ASSERT_TRUE(mapPrefStruct(oldTag, 0, &rows, &count)) << TagText(oldTag);
        for (int16_t i = 0; i < count; ++i) {
            const OtRef ref = RefOfRow(rows[i]);
            if (Store().Find(ref.tag, OtherKey(ref.cmper, ref.inci)) == nullptr) PutSeeded(ref);
        }
        for (int16_t i = 0; i < count; ++i) {
            const OtRef ref = RefOfRow(rows[i]);
            if (rows[i].conversion == MAP_CONVERSION_INVERT_BOOL) SetWord(ref, rows[i].word, 1);
            if (rows[i].conversion == MAP_CONVERSION_LOW_BYTE) {
                SetWord(ref, rows[i].word, static_cast<int8_t>(SeedWord(ref, rows[i].word) & 0xFF));
            }
        }
    }
    static OtRef RefOfRow(const PREFERENCE_LOCATION_MAPRECORD& row) {
        return {row.OtTag(), row.cmper == 0 ? kOtCmper : static_cast<uint16_t>(row.cmper), row.inci};
    }

    int32_t Load(NXTAG tag, int16_t cmper, void* buffer, int32_t capacity, uint32_t version = kVersion) {
        _dataid key = OtherKey(static_cast<uint16_t>(cmper));
        size = capacity;
        return NX_LoadEData(tag, &key, buffer, &size, version);
    }
    int32_t Save(NXTAG tag, int16_t cmper, void* buffer, int32_t bytes) {
        _dataid key = OtherKey(static_cast<uint16_t>(cmper));
        return NX_SaveEData(tag, &key, buffer, bytes, kVersion);
    }

    static std::vector<OtRef> Loaded() {
        std::vector<OtRef> refs;
        for (const HostCall& call : HostCalls()) {
            if (!call.save) refs.push_back(call.record);
        }
        return refs;
    }
    static std::vector<HostCall> Saves() {
        std::vector<HostCall> saves;
        for (const HostCall& call : HostCalls()) {
            if (call.save) saves.push_back(call);
        }
        return saves;
    }
    // Every nested call handles one whole ot record with the framework's version.
    static void ExpectOtRecordCalls() {
        for (const HostCall& call : HostCalls()) {
            EXPECT_EQ(call.size, PREFS_OT_RECORD_SIZE) << call.record;
            EXPECT_EQ(call.version, kVersion) << call.record;
        }
    }
    bool Untouched(size_t from = 0) const {
        for (size_t i = from; i < sizeof record; ++i) {
            if (record[i] != kUntouched) return false;
        }
        return true;
    }

    static constexpr int32_t kCapacity = 160;
    uint8_t record[kCapacity];
    int32_t size = 0;
};

// ---------------------------------------------------------------------------
// The nine structure tables.

struct TableCase {
    const char* oldTag;
    int16_t rows;
    int32_t oldSize;
};

std::ostream& operator<<(std::ostream& out, const TableCase& c) { return out << c.oldTag; }

class StructureTable : public PreferenceMap, public ::testing::WithParamInterface<TableCase> {
protected:
    void SetUp() override {
        PreferenceMap::SetUp();
        ASSERT_TRUE(mapPrefStruct(OldTag(), 0, &rows, &count));
        ASSERT_NE(rows, nullptr);
    }
    NXTAG OldTag() const { return Tag(GetParam().oldTag); }
    const PREFERENCE_LOCATION_MAPRECORD* rows = nullptr;
    int16_t count = 0;
};

}  // namespace

// Each table has its row count, its fields tile the old record without two
// rows writing the same byte, and no two rows share an ot word (a shared
// word would make a save write one field over another).
TEST_P(StructureTable, FieldsTileTheOldRecordAndNoTwoRowsShareAByteOrAWord) {
    EXPECT_EQ(count, GetParam().rows);
    EXPECT_EQ(pdk::OldRecordSize(rows, count), GetParam().oldSize);
    int32_t sum = 0;
    std::vector<int> writer(static_cast<size_t>(GetParam().oldSize), -1);
    std::set<std::tuple<NXTAG, uint16_t, int16_t, int>> words;
    for (int16_t i = 0; i < count; ++i) {
        const PREFERENCE_LOCATION_MAPRECORD& row = rows[i];
        ASSERT_TRUE(row.size == 2 || row.size == 4) << "row " << i;
        ASSERT_GE(row.offset, 0) << "row " << i;
        ASSERT_LE(row.offset + row.size, GetParam().oldSize) << "row " << i;
        sum += row.size;
        for (int b = row.offset; b < row.offset + row.size; ++b) {
            EXPECT_EQ(writer[static_cast<size_t>(b)], -1)
                << "byte " << b << " written by rows " << writer[static_cast<size_t>(b)] << " and " << i;
            writer[static_cast<size_t>(b)] = i;
        }
        const OtRef ref = RefOfRow(row);
        for (int w = row.word; w < row.word + row.size / 2; ++w) {
            EXPECT_TRUE(words.insert({ref.tag, ref.cmper, ref.inci, w}).second)
                << "row " << i << " reuses word " << w << " of " << ref;
        }
    }
    EXPECT_EQ(sum, GetParam().oldSize);
}

TEST_P(StructureTable, ASizeQueryAnswersTheOldRecordSizeWithoutAHostCall) {
    EXPECT_EQ(Load(OldTag(), 0, nullptr, 0), 1);
    EXPECT_EQ(size, GetParam().oldSize);
    EXPECT_TRUE(HostCalls().empty());
}

// Loading a record and saving it back unchanged writes nothing, and a second
// pass over the same table handles every row again (the work marks of the
// first pass do not carry over).
TEST_P(StructureTable, ARecordSavedBackUnchangedWritesNothing) {
    SeedStructure(OldTag());
    ASSERT_EQ(Load(OldTag(), 0, record, GetParam().oldSize), 1);
    const std::vector<OtRef> firstLoads = Loaded();
    HostCalls().clear();
    EXPECT_EQ(Save(OldTag(), 0, record, GetParam().oldSize), 1);
    EXPECT_TRUE(Saves().empty());
    EXPECT_EQ(Loaded(), firstLoads) << "the save reads the same ot records";
    ExpectOtRecordCalls();
}

INSTANTIATE_TEST_SUITE_P(Tables, StructureTable,
                         ::testing::Values(TableCase{"pfPF", 22, 48}, TableCase{"pfEX", 25, 50},
                                           TableCase{"pfPL", 7, 14}, TableCase{"pfSS", 43, 96},
                                           TableCase{"pfPB", 11, 44}, TableCase{"pfRP", 20, 40},
                                           TableCase{"pfMS", 49, 104}, TableCase{"pfSI", 23, 54},
                                           TableCase{"pfDP", 36, 76}),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return std::string(info.param.oldTag);
                         });

TEST_F(PreferenceMap, OnlyTheNineStructureTagsAreStructureMapped) {
    int16_t tableCount = 0;
    ASSERT_NE(pdk::PrefStructTables(&tableCount), nullptr);
    EXPECT_EQ(tableCount, 9);

    const PREFERENCE_LOCATION_MAPRECORD* rows = nullptr;
    int16_t count = 0;
    // An array-mapped tag and a tag of no mapping: both outputs cleared.
    static const PREFERENCE_LOCATION_MAPRECORD sentinel{};
    for (NXTAG tag : {Tag("pfSN"), Tag("SOMS")}) {
        rows = &sentinel;
        count = 7;
        EXPECT_FALSE(mapPrefStruct(tag, 0, &rows, &count)) << TagText(tag);
        EXPECT_EQ(rows, nullptr);
        EXPECT_EQ(count, 0);
    }
    // pfPF is structure-mapped for cmper 0 only; other cmpers leave the outputs alone.
    EXPECT_TRUE(mapPrefStruct(Tag("pfPF"), 0, &rows, &count));
    const PREFERENCE_LOCATION_MAPRECORD* pageFormat = rows;
    count = 7;
    EXPECT_FALSE(mapPrefStruct(Tag("pfPF"), 1, &rows, &count));
    EXPECT_EQ(rows, pageFormat);
    EXPECT_EQ(count, 7);
    // Every other structure tag takes any cmper.
    EXPECT_TRUE(mapPrefStruct(Tag("pfMS"), 5, &rows, &count));
    EXPECT_EQ(count, 49);
}

// ---------------------------------------------------------------------------
// Structure load.

namespace {

struct LoadOrderCase {
    const char* oldTag;
    std::vector<OtRef> loads;
};

std::ostream& operator<<(std::ostream& out, const LoadOrderCase& c) { return out << c.oldTag; }

class StructureLoadOrder : public PreferenceMap, public ::testing::WithParamInterface<LoadOrderCase> {};

}  // namespace

// One host load per distinct ot record (tag, cmper and inci), in the order of
// its first row; the same again on a second load.
TEST_P(StructureLoadOrder, EachOtRecordIsLoadedOnceInOrderOfFirstAppearance) {
    const NXTAG tag = Tag(GetParam().oldTag);
    for (int pass = 0; pass < 2; ++pass) {
        HostCalls().clear();
        EXPECT_EQ(Load(tag, 0, record, kCapacity), 1);
        EXPECT_EQ(Loaded(), GetParam().loads) << "pass " << pass;
        EXPECT_TRUE(Saves().empty());
        ExpectOtRecordCalls();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, StructureLoadOrder,
    ::testing::Values(
        LoadOrderCase{"pfPB", {Ot("ot65"), Ot("ot60"), Ot("ot61"), Ot("ot64"), Ot("ot45")}},
        // otFI of two cmpers and ot53 of two incis are separate records.
        LoadOrderCase{"pfSS",
                      {Ot("ot92"), Ot("otFI", 0, 11), Ot("otFI", 0, 12), Ot("ot12"), Ot("ot11"), Ot("ot69"),
                       Ot("ot51"), Ot("ot53"), Ot("ot50"), Ot("ot53", 1), Ot("ot93"), Ot("ot97", 1)}},
        LoadOrderCase{"pfEX", {Ot("ot77", 4), Ot("ot77", 5), Ot("ot77", 6), Ot("ot77", 7), Ot("ot77", 8)}}),
    [](const ::testing::TestParamInfo<LoadOrderCase>& info) { return std::string(info.param.oldTag); });

namespace {

struct PlacedField {
    const char* oldTag;
    int offset;
    int size;
    int32_t value;
};

std::ostream& operator<<(std::ostream& out, const PlacedField& c) {
    return out << c.oldTag << " offset " << c.offset;
}

class StructureLoadPlacement : public PreferenceMap, public ::testing::WithParamInterface<PlacedField> {};

}  // namespace

// The seeded words name their record and word (SeedWord), so each value
// below says where the field was taken from.
TEST_P(StructureLoadPlacement, EachFieldLandsAtItsOffset) {
    const PlacedField& c = GetParam();
    const NXTAG tag = Tag(c.oldTag);
    SeedStructure(tag);
    ASSERT_EQ(Load(tag, 0, record, kCapacity), 1);
    if (c.size == 4) {
        EXPECT_EQ(ReadPacked<int32_t>(record, c.offset), c.value);
    } else {
        EXPECT_EQ(ReadPacked<int16_t>(record, c.offset), static_cast<int16_t>(c.value));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StructureLoadPlacement,
    ::testing::Values(
        // pfPB: eleven 4-byte fields, word w the high half and w+1 the low half.
        PlacedField{"pfPB", 0, 4, 0x65026503}, PlacedField{"pfPB", 4, 4, 0x60026003},
        PlacedField{"pfPB", 8, 4, 0x65046505}, PlacedField{"pfPB", 12, 4, 0x60046005},
        PlacedField{"pfPB", 16, 4, 0x61006101}, PlacedField{"pfPB", 20, 4, 0x61026103},
        PlacedField{"pfPB", 24, 4, 0x61046105}, PlacedField{"pfPB", 28, 4, 0x60006001},
        PlacedField{"pfPB", 32, 4, 0x64026403}, PlacedField{"pfPB", 36, 4, 0x45024503},
        PlacedField{"pfPB", 40, 4, 0x45044505},
        // pfEX: the last fields are not in inci order.
        PlacedField{"pfEX", 0, 2, 0x7741}, PlacedField{"pfEX", 40, 2, 0x7773}, PlacedField{"pfEX", 42, 2, 0x7780},
        PlacedField{"pfEX", 44, 2, 0x7781}, PlacedField{"pfEX", 46, 2, 0x7774}, PlacedField{"pfEX", 48, 2, 0x7775},
        // pfSS: otFI of cmper 11 and 12.
        PlacedField{"pfSS", 8, 2, 0x69B0}, PlacedField{"pfSS", 12, 2, 0x69C4}, PlacedField{"pfSS", 14, 2, 0x69B4},
        PlacedField{"pfSS", 16, 4, static_cast<int32_t>(0x69C069C1)},
        PlacedField{"pfSS", 20, 4, static_cast<int32_t>(0x69C269C3)}));

// Structure load writes the whole old record, so a buffer smaller than that
// is refused before anything is written or loaded.
TEST_F(PreferenceMap, StructureLoadRefusesACapacityBelowTheOldRecordSize) {
    SeedStructure(Tag("pfPF"));
    for (int32_t capacity : {47, 1, 0, -1}) {
        HostCalls().clear();
        EXPECT_EQ(Load(Tag("pfPF"), 0, record, capacity), 0) << capacity;
        EXPECT_EQ(size, capacity) << "the size value is left alone";
        EXPECT_TRUE(Untouched()) << capacity;
        EXPECT_TRUE(HostCalls().empty()) << capacity;
    }
    EXPECT_EQ(Load(Tag("pfPF"), 0, record, 48), 1);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(ReadPacked<int32_t>(record, 0), 0x14001401);
    EXPECT_EQ(ReadPacked<int16_t>(record, 46), 0x0301);
    EXPECT_TRUE(Untouched(48));
    EXPECT_EQ(Load(Tag("pfPF"), 0, record, 100), 1);
    EXPECT_EQ(size, 48) << "the bytes delivered";
}

namespace {

struct NestedFailureCase {
    const char* name;
    simhost::RecordFault fault;  // applied to ot65
    int32_t offset0;            // ot65 words 2-3
    int32_t offset8;            // ot65 words 4-5
};

std::ostream& operator<<(std::ostream& out, const NestedFailureCase& c) { return out << c.name; }

class NestedLoadFailure : public PreferenceMap, public ::testing::WithParamInterface<NestedFailureCase> {};

}  // namespace

// The nested answers are not examined; whatever a failed or short load did
// not deliver reads as zero, not as the caller's old bytes or stack leftovers.
TEST_P(NestedLoadFailure, UndeliveredWordsReadAsZero) {
    SeedStructure(Tag("pfPB"));
    Store().FailRecord(Tag("ot65"), OtherKey(kOtCmper), GetParam().fault);
    EXPECT_EQ(Load(Tag("pfPB"), 0, record, 44), 1);
    EXPECT_EQ(ReadPacked<int32_t>(record, 0), GetParam().offset0);
    EXPECT_EQ(ReadPacked<int32_t>(record, 8), GetParam().offset8);
    EXPECT_EQ(ReadPacked<int32_t>(record, 4), 0x60026003) << "other records are unaffected";
    EXPECT_EQ(ReadPacked<int32_t>(record, 40), 0x45044505);
    EXPECT_EQ(Loaded().size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Faults, NestedLoadFailure,
                         ::testing::Values(NestedFailureCase{"failed", simhost::RecordFault::Fail(), 0, 0},
                                           // 6 bytes: words 0 to 2 only.
                                           NestedFailureCase{"short", simhost::RecordFault::Deliver(6),
                                                             0x65020000, 0}),
                         [](const ::testing::TestParamInfo<NestedFailureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PreferenceMap, AHostThatFailsEveryNestedCallStillGetsAnAnswerOfOne) {
    SeedStructure(Tag("pfPB"));
    simhost::SetCallbackFailing(Callback::NX_LoadEData, true);
    EXPECT_EQ(Load(Tag("pfPB"), 0, record, 44), 1);
    EXPECT_EQ(size, 44);
    for (int offset = 0; offset < 44; offset += 4) EXPECT_EQ(ReadPacked<int32_t>(record, offset), 0) << offset;
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), 5u);

    simhost::SetCallbackFailing(Callback::NX_LoadEData, false);
    simhost::SetCallbackFailing(Callback::NX_SaveEData, true);
    memset(record, 0x11, 44);
    EXPECT_EQ(Save(Tag("pfPB"), 0, record, 44), 1);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData), 5u) << "every record changed, every save failed";
}

// ---------------------------------------------------------------------------
// Structure save.

namespace {

struct InvertCase {
    int16_t stored;    // ot36 word 1 before the save
    int16_t field;     // field at offset 12 of pfMS
    int16_t expected;  // ot36 word 1 after it
};

std::ostream& operator<<(std::ostream& out, const InvertCase& c) {
    return out << "stored " << c.stored << " field " << c.field;
}

class MiscPrefsInvertedField : public PreferenceMap, public ::testing::WithParamInterface<InvertCase> {};

}  // namespace

// pfMS offset 12 lives inverted in ot36 word 1. Changing only that field saves
// only ot36, once, with its other words as the host had them.
TEST_P(MiscPrefsInvertedField, OnlyTheChangedOtRecordIsSaved) {
    const InvertCase& c = GetParam();
    SeedStructure(Tag("pfMS"));
    SetWord(Ot("ot36"), 1, c.stored);
    ASSERT_EQ(Load(Tag("pfMS"), 0, record, 104), 1);
    EXPECT_EQ(ReadPacked<int16_t>(record, 12), c.stored == 0 ? 1 : 0);
    WritePacked<int16_t>(record, 12, c.field);
    HostCalls().clear();

    EXPECT_EQ(Save(Tag("pfMS"), 0, record, 104), 1);
    std::vector<int16_t> expected = WordsOf(Ot("ot36"));
    expected[1] = c.expected;
    const std::vector<HostCall> saves = Saves();
    if (c.expected == c.stored) {
        EXPECT_TRUE(saves.empty()) << "the word already holds the converted value";
    } else {
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].record, Ot("ot36"));
        EXPECT_EQ(saves[0].words, expected);
    }
    EXPECT_EQ(WordsOf(Ot("ot36")), expected);
    ExpectOtRecordCalls();
}

INSTANTIATE_TEST_SUITE_P(Values, MiscPrefsInvertedField,
                         ::testing::Values(InvertCase{0, 0, 1}, InvertCase{1, 7, 0}, InvertCase{1, -1, 0},
                                           InvertCase{5, 1, 0}, InvertCase{1, 0, 1}, InvertCase{0, 3, 0}));

// pfSS offsets 12 and 16 both live in otFI cmper 12: a change of both saves
// that record once, the 4-byte field split high half first into words 0 and 1.
TEST_F(PreferenceMap, TwoChangedFieldsOfOneOtRecordSaveItOnce) {
    SeedStructure(Tag("pfSS"));
    ASSERT_EQ(Load(Tag("pfSS"), 0, record, 96), 1);
    WritePacked<int32_t>(record, 16, 0x1234ABCD);
    WritePacked<int16_t>(record, 12, -3);
    HostCalls().clear();

    EXPECT_EQ(Save(Tag("pfSS"), 0, record, 96), 1);
    const OtRef otFI12 = Ot("otFI", 0, 12);
    const std::vector<int16_t> expected = {0x1234, static_cast<int16_t>(0xABCD), SeedWord(otFI12, 2),
                                           SeedWord(otFI12, 3), -3, SeedWord(otFI12, 5)};
    const std::vector<HostCall> saves = Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].record, otFI12);
    EXPECT_EQ(saves[0].words, expected);
    EXPECT_EQ(WordsOf(otFI12), expected);
    EXPECT_EQ(Loaded().size(), 12u) << "every ot record is read to merge into";
    ExpectOtRecordCalls();
}

// Structure save reads the whole old record from the buffer, so a shorter
// record (also one of twice the row count, 86 bytes for pfSS) is refused
// before any host call.
TEST_F(PreferenceMap, StructureSaveRefusesANullBufferAndAShortRecord) {
    SeedStructure(Tag("pfSS"));
    memset(record, 0x11, sizeof record);
    for (int32_t bytes : {95, 86, 0, -1}) {
        EXPECT_EQ(Save(Tag("pfSS"), 0, record, bytes), 0) << bytes;
    }
    EXPECT_EQ(Save(Tag("pfSS"), 0, nullptr, 96), 0);
    EXPECT_TRUE(HostCalls().empty());
    EXPECT_EQ(Save(Tag("pfSS"), 0, record, 96), 1);
    EXPECT_EQ(Saves().size(), 12u) << "every ot record changed";
}

// ---------------------------------------------------------------------------
// Conversions.

namespace {

struct ConversionCase {
    const char* oldTag;
    int offset;
    OtRef ot;
    int word;
    int16_t stored;  // the word in the ot record
    int16_t loaded;  // the field a load gives for it
};

std::ostream& operator<<(std::ostream& out, const ConversionCase& c) {
    return out << c.oldTag << " offset " << c.offset << " word " << std::hex << c.stored;
}

class LoadConversion : public PreferenceMap, public ::testing::WithParamInterface<ConversionCase> {
protected:
    NXTAG OldTag() const { return Tag(GetParam().oldTag); }
};
class SaveConversion : public LoadConversion {};

}  // namespace

TEST_P(LoadConversion, TheWordIsConvertedIntoTheField) {
    const ConversionCase& c = GetParam();
    SeedStructure(OldTag());
    SetWord(c.ot, c.word, c.stored);
    ASSERT_EQ(Load(OldTag(), 0, record, kCapacity), 1);
    EXPECT_EQ(ReadPacked<int16_t>(record, c.offset), c.loaded);
}

// Here `loaded` is the field given to the save and `stored` the word it writes.
TEST_P(SaveConversion, TheFieldIsConvertedIntoTheWord) {
    const ConversionCase& c = GetParam();
    SeedStructure(OldTag());
    ASSERT_EQ(Load(OldTag(), 0, record, kCapacity), 1);
    WritePacked<int16_t>(record, c.offset, c.loaded);
    ASSERT_EQ(Save(OldTag(), 0, record, size), 1);
    EXPECT_EQ(WordsOf(c.ot)[static_cast<size_t>(c.word)], c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, LoadConversion,
    ::testing::Values(
        // Conversion 3: 1 if the word is 0, else 0.
        ConversionCase{"pfMS", 12, Ot("ot36"), 1, 0, 1}, ConversionCase{"pfMS", 12, Ot("ot36"), 1, 1, 0},
        ConversionCase{"pfMS", 12, Ot("ot36"), 1, -5, 0},
        // Conversion 4: the low byte, zero-extended.
        ConversionCase{"pfSS", 28, Ot("ot12"), 5, static_cast<int16_t>(0xFFF0), 0x00F0},
        ConversionCase{"pfSS", 38, Ot("ot69"), 3, 0x1234, 0x0034},
        ConversionCase{"pfMS", 54, Ot("ot19"), 5, 0x0080, 0x0080},
        // Conversion 0: the word unchanged.
        ConversionCase{"pfRP", 0, Ot("ot70"), 0, static_cast<int16_t>(0x8001), static_cast<int16_t>(0x8001)}));

INSTANTIATE_TEST_SUITE_P(
    Conversions, SaveConversion,
    ::testing::Values(
        // Conversion 3: 1 if the field is 0, else 0.
        ConversionCase{"pfMS", 12, Ot("ot36"), 1, 1, 0}, ConversionCase{"pfMS", 12, Ot("ot36"), 1, 0, 1},
        ConversionCase{"pfMS", 12, Ot("ot36"), 1, 0, -300},
        // Conversion 4: the low byte, sign-extended.
        ConversionCase{"pfSS", 28, Ot("ot12"), 5, static_cast<int16_t>(0xFFF0), 0x00F0},
        ConversionCase{"pfSS", 38, Ot("ot69"), 3, 0x0070, 0x1270},
        ConversionCase{"pfMS", 52, Ot("ot19"), 4, static_cast<int16_t>(0xFF80), 0x0080},
        // Conversion 0: the field unchanged.
        ConversionCase{"pfRP", 0, Ot("ot70"), 0, static_cast<int16_t>(0x8001), static_cast<int16_t>(0x8001)}));

TEST_F(PreferenceMap, ALowByteFieldOf0x00F0IsSavedAs0xFFF0AndLoadsBackAs0x00F0) {
    SeedStructure(Tag("pfSS"));
    ASSERT_EQ(Load(Tag("pfSS"), 0, record, 96), 1);
    WritePacked<int16_t>(record, 28, 0x00F0);
    HostCalls().clear();
    ASSERT_EQ(Save(Tag("pfSS"), 0, record, 96), 1);
    ASSERT_EQ(Saves().size(), 1u);
    EXPECT_EQ(Saves()[0].record, Ot("ot12"));
    EXPECT_EQ(Saves()[0].words[5], static_cast<int16_t>(0xFFF0));

    memset(record, kUntouched, sizeof record);
    ASSERT_EQ(Load(Tag("pfSS"), 0, record, 96), 1);
    EXPECT_EQ(ReadPacked<int16_t>(record, 28), 0x00F0);
}

namespace {

struct JoinCase {
    int16_t first;
    int16_t second;
    MAP_ARRAY_CONVERSION conversion;
    int32_t joined;
};

std::ostream& operator<<(std::ostream& out, const JoinCase& c) { return out << "conversion " << c.conversion; }

class FourByteFields : public ::testing::TestWithParam<JoinCase> {};

}  // namespace

// The halves are taken as unsigned: a negative low word must not spill into
// the high half.
TEST_P(FourByteFields, JoinAndSplit) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(makePrefsFourbyte(c.first, c.second, c.conversion), c.joined);
    int16_t first = 0x5555;
    int16_t second = 0x5555;
    makePrefsTwobytes(static_cast<int32_t>(0x8765FEDCu), &first, &second, c.conversion);
    switch (c.conversion) {
        case MAP_CONVERSION_HIGHWORD_FIRST:
            EXPECT_EQ(first, static_cast<int16_t>(0x8765));
            EXPECT_EQ(second, static_cast<int16_t>(0xFEDC));
            break;
        case MAP_CONVERSION_LOWWORD_FIRST:
            EXPECT_EQ(first, static_cast<int16_t>(0xFEDC));
            EXPECT_EQ(second, static_cast<int16_t>(0x8765));
            break;
        default:
            EXPECT_EQ(first, 0x5555) << "nothing written";
            EXPECT_EQ(second, 0x5555);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conversions, FourByteFields,
    ::testing::Values(JoinCase{0x1234, static_cast<int16_t>(0x8765), MAP_CONVERSION_HIGHWORD_FIRST, 0x12348765},
                      JoinCase{static_cast<int16_t>(0x8765), -1, MAP_CONVERSION_HIGHWORD_FIRST,
                               static_cast<int32_t>(0x8765FFFFu)},
                      JoinCase{static_cast<int16_t>(0x8765), 0x1234, MAP_CONVERSION_LOWWORD_FIRST, 0x12348765},
                      JoinCase{0x1234, 0x5678, MAP_CONVERSION_NONE, 0},
                      JoinCase{0x1234, 0x5678, MAP_CONVERSION_LOW_BYTE, 0}));

// ---------------------------------------------------------------------------
// Array map: which cmpers are emulated, and by which ot records.

namespace {

enum class Route { Structure, Array, Plain };

struct RangeCase {
    const char* oldTag;
    int16_t cmper;
    Route route;
    const char* otTag;  // array route only
    int16_t firstInci;
    int16_t count;
};

std::ostream& operator<<(std::ostream& out, const RangeCase& c) { return out << c.oldTag << " " << c.cmper; }

class ArrayRange : public PreferenceMap, public ::testing::WithParamInterface<RangeCase> {
protected:
    NXTAG OldTag() const { return Tag(GetParam().oldTag); }
    OtRef Item(int16_t k) const {
        return {Tag(GetParam().otTag), kOtCmper, static_cast<int16_t>(GetParam().firstInci + k)};
    }
};

}  // namespace

TEST_P(ArrayRange, MappingAndLoad) {
    const RangeCase& c = GetParam();
    uint32_t newTag = 1;
    int16_t count = 1;
    int16_t firstInci = 1;
    mapPrefTag(OldTag(), c.cmper, &newTag, &count, &firstInci);
    if (c.route == Route::Array) {
        EXPECT_EQ(TagText(newTag), c.otTag);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(firstInci, c.firstInci);
    } else {
        EXPECT_EQ(newTag, 0u);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(firstInci, 0);
    }

    switch (c.route) {
        case Route::Array: {
            for (int16_t k = 0; k < c.count; ++k) PutSeeded(Item(k));
            EXPECT_EQ(Load(OldTag(), c.cmper, nullptr, 0), 1);
            EXPECT_EQ(size, c.count * 12);
            EXPECT_TRUE(HostCalls().empty()) << "a size query loads nothing";

            EXPECT_EQ(Load(OldTag(), c.cmper, record, kCapacity), 1);
            EXPECT_EQ(size, c.count * 12);
            std::vector<OtRef> expected;
            for (int16_t k = 0; k < c.count; ++k) {
                expected.push_back(Item(k));
                for (int w = 0; w < 6; ++w) {
                    EXPECT_EQ(ReadPacked<int16_t>(record, 12 * k + 2 * w), SeedWord(Item(k), w));
                }
            }
            EXPECT_EQ(Loaded(), expected);
            EXPECT_TRUE(Untouched(static_cast<size_t>(c.count) * 12));
            ExpectOtRecordCalls();
            break;
        }
        case Route::Structure:
            EXPECT_EQ(Load(OldTag(), c.cmper, nullptr, 0), 1);
            EXPECT_EQ(size, 48);
            EXPECT_EQ(Load(OldTag(), c.cmper, record, kCapacity), 1);
            ASSERT_FALSE(Loaded().empty());
            EXPECT_EQ(Loaded()[0], Ot("ot14")) << "the page-format table's first record";
            break;
        case Route::Plain: {
            const _dataid key = OtherKey(static_cast<uint16_t>(c.cmper));
            Store().Put(OldTag(), key, std::vector<uint8_t>(20, 7));
            EXPECT_EQ(Load(OldTag(), c.cmper, record, kCapacity), 1);
            EXPECT_EQ(size, 20);
            EXPECT_EQ(record[19], 7);
            const OtRef plain{OldTag(), static_cast<uint16_t>(c.cmper), 0};
            EXPECT_EQ(Loaded(), std::vector<OtRef>{plain});
            EXPECT_EQ(HostCalls()[0].size, kCapacity);
            break;
        }
    }
}

TEST_P(ArrayRange, SaveTakesTheSameRoute) {
    const RangeCase& c = GetParam();
    memset(record, 0, sizeof record);
    if (c.route == Route::Structure) {
        SeedStructure(OldTag());
        ASSERT_EQ(Load(OldTag(), c.cmper, record, kCapacity), 1);
        HostCalls().clear();
        EXPECT_EQ(Save(OldTag(), c.cmper, record, 48), 1);
        ASSERT_FALSE(Loaded().empty());
        EXPECT_EQ(Loaded()[0], Ot("ot14")) << "the page-format table's first record";
        EXPECT_TRUE(Saves().empty()) << "nothing changed";
    } else if (c.route == Route::Array) {
        for (int16_t k = 0; k < c.count; ++k) {
            PutOt(Item(k), std::vector<int16_t>(6, 0));
            WritePacked<int16_t>(record, 12 * k, static_cast<int16_t>(100 + k));
        }
        EXPECT_EQ(Save(OldTag(), c.cmper, record, c.count * 12), 1);
        const std::vector<HostCall> saves = Saves();
        ASSERT_EQ(saves.size(), static_cast<size_t>(c.count));
        for (int16_t k = 0; k < c.count; ++k) {
            EXPECT_EQ(saves[static_cast<size_t>(k)].record, Item(k));
            EXPECT_EQ(WordsOf(Item(k)), (std::vector<int16_t>{static_cast<int16_t>(100 + k), 0, 0, 0, 0, 0}));
        }
        EXPECT_TRUE(Loaded().empty()) << "an array save loads nothing";
        ExpectOtRecordCalls();
    } else {
        Store().Put(OldTag(), OtherKey(static_cast<uint16_t>(c.cmper)), std::vector<uint8_t>(20, 7));
        EXPECT_EQ(Save(OldTag(), c.cmper, record, 20), 1);
        ASSERT_EQ(HostCalls().size(), 1u);
        EXPECT_TRUE(HostCalls()[0].save);
        EXPECT_EQ(HostCalls()[0].record, (OtRef{OldTag(), static_cast<uint16_t>(c.cmper), 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ArrayRange,
    ::testing::Values(RangeCase{"pfSN", 0, Route::Plain, nullptr, 0, 0},
                      RangeCase{"pfSN", 1, Route::Array, "ot40", 0, 1},
                      RangeCase{"pfSN", 5, Route::Array, "ot40", 4, 1},
                      RangeCase{"pfSN", 128, Route::Array, "ot40", 127, 1},
                      RangeCase{"pfSN", 129, Route::Plain, nullptr, 0, 0},
                      RangeCase{"pfSN", -1, Route::Plain, nullptr, 0, 0},
                      RangeCase{"pfGb", 4, Route::Array, "ot98", 3, 1},
                      RangeCase{"pfGb", 5, Route::Plain, nullptr, 0, 0},
                      RangeCase{"pfPF", 0, Route::Structure, nullptr, 0, 0},
                      RangeCase{"pfPF", 1, Route::Array, "ot77", 0, 4},
                      RangeCase{"pfPF", 2, Route::Plain, nullptr, 0, 0},
                      RangeCase{"pfGG", 9, Route::Array, "ot88", 0, 11}));

TEST_F(PreferenceMap, ArrayRoutesRefuseAShortBuffer) {
    // pfPF with cmper 1: four ot77 records, 48 bytes.
    EXPECT_EQ(Load(Tag("pfPF"), 1, record, 47), 0);
    EXPECT_EQ(size, 47) << "the size value is left alone";
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Save(Tag("pfPF"), 1, record, 47), 0);
    EXPECT_EQ(Save(Tag("pfPF"), 1, nullptr, 48), 0);
    EXPECT_TRUE(HostCalls().empty());
}
