// Staves in the substitute host: the staff setting in effect at a place
// of the score, and the staff, text, clef and staff-list parts of score files
// (what they put into the document, the round trip, and refused files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "documents/scorefile/score_file.h"
#include "pdk/host_binding.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "simhost/staves.h"
#include "test_records.h"

namespace {

// A zeroed `EDTStaff` with only the transposition set, as raw bytes, so tests can tell which
// record the host answered by that one word.
std::vector<uint8_t> StaffBytes(uint16_t transposition) {
    EDTStaff record{};
    record.transposition = transposition;
    return BytesOf(record);
}

// The staff-spec key packs the staff into bytes 0..1, the measure into 2..3 and the position into
// 4..7, each in native byte order.
_dataid SpecKey(int16_t staff, int16_t measure, int32_t position) {
    _dataid key{};
    memcpy(key.bytes, &staff, sizeof staff);
    memcpy(key.bytes + 2, &measure, sizeof measure);
    memcpy(key.bytes + 4, &position, sizeof position);
    return key;
}

// The transposition word of the record the host answers, or -1 when the load
// answers 0.
int32_t TranspositionAt(int16_t staff, int16_t measure, int32_t position) {
    _dataid key = SpecKey(staff, measure, position);
    EDTStaff record{};
    int32_t size = sizeof record;
    if (simhost::GetHandlers().NX_LoadEData(NX_TAG_STAFF_SPEC, &key, &record, &size, NOTAVO_FRAMEWORK_VERSION) == 0) {
        return -1;
    }
    // Whatever record is answered, the host reports 114 bytes, the size of a staff record.
    EXPECT_EQ(size, 114);
    return record.transposition;
}

// Staff 3 has its own record 0x0001 and changes at measure 2 position 512 and at measure 4
// position 0. Staff 4 has its own record 0x0040 and one change at measure 1 position 0.
class StaffSpecInEffect : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::Reset();
        simhost::Document& document = simhost::CurrentDocument();
        document.records.Put(NX_TAG_STAFF, simhost::OtherKey(3), StaffBytes(0x0001));
        document.records.Put(NX_TAG_STAFF, simhost::OtherKey(4), StaffBytes(0x0040));
        document.staffSpecs.Put(3, 2, 512, StaffBytes(0x0002));
        document.staffSpecs.Put(3, 4, 0, StaffBytes(0x0003));
        document.staffSpecs.Put(4, 1, 0, StaffBytes(0x0004));
        // A record of the record store under this tag is never answered.
        document.records.Put(NX_TAG_STAFF_SPEC, simhost::OtherKey(3, 1), StaffBytes(0x0BAD));
    }
};

}  // namespace

// Staff 3 at measure 2 position 511 falls before the change at 512 and gets 0x0001. At measure 900
// it gets 0x0003, the last change. Staff 5 has no record and no change, so the load answers 0 and
// -1 is returned.
TEST_F(StaffSpecInEffect, TheLatestChangeAtOrBeforeThePlaceElseTheStaffsRecord) {
    struct Case {
        const char* what;
        int16_t staff, measure;
        int32_t position;
        int32_t transposition;
    };
    // The last case matters because staff 3's changes sort before any place of staff 4. A lookup
    // that did not stop at the staff boundary would pick up 0x0003 at staff 4, measure -5.
    const Case cases[] = {
        {"before any change: the staff's own record", 3, 1, 0, 0x0001},
        {"just before the change in measure 2", 3, 2, 511, 0x0001},
        {"at the change", 3, 2, 512, 0x0002},
        {"a later measure", 3, 3, 0, 0x0002},
        {"the next change, at the start of measure 4", 3, 4, 0, 0x0003},
        {"far beyond the last change", 3, 900, 0x7FFFFFFF, 0x0003},
        {"another staff's changes do not count", 4, 1, 0, 0x0004},
        {"before that staff's first change", 4, 0, 99, 0x0040},
        {"a staff with neither", 5, 2, 0, -1},
        {"changes of a staff before it do not leak into it", 4, -5, 0, 0x0040},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranspositionAt(c.staff, c.measure, c.position), c.transposition) << c.what;
    }
}

// The answered spec record follows the same size rules as the record store. Here it is staff 3's
// change at 2/512, since position 600 lies after it.
TEST_F(StaffSpecInEffect, SizeQueriesAndShortBuffersFollowTheRecordStore) {
    _dataid key = SpecKey(3, 2, 600);
    int32_t size = 0;
    EXPECT_EQ(simhost::GetHandlers().NX_LoadEData(NX_TAG_STAFF_SPEC, &key, nullptr, &size, 0), 1);
    EXPECT_EQ(size, 114);
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size = 2;
    // A 2-byte capacity copies 2 bytes and leaves `buffer[2]` at 0xEE.
    EXPECT_EQ(simhost::GetHandlers().NX_LoadEData(NX_TAG_STAFF_SPEC, &key, buffer, &size, 0), 1);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(buffer[2], 0xEE);
    // A null size pointer is refused with 0.
    EXPECT_EQ(simhost::GetHandlers().NX_LoadEData(NX_TAG_STAFF_SPEC, &key, buffer, nullptr, 0), 0);
    // Every other tag still reaches the record store.
    _dataid staffKey = simhost::OtherKey(4);
    size = 0;
    EXPECT_EQ(simhost::GetHandlers().NX_LoadEData(NX_TAG_STAFF, &staffKey, nullptr, &size, 0), 1);
    EXPECT_EQ(size, 114);
}

namespace {

// Staves of every form, with texts, clefs and staff lists.
const char kStaffScore[] = R"({
  "measures": 4,
  "staves": [
    1,
    {"number": 3, "fullName": "Violin I", "fullNameTextBlock": 4, "fullNameRawText": 9, "transposition": "0x2f3e",
     "specChanges": [{"measure": 2, "position": 512, "transposition": "0x0041"},
                     {"measure": 3, "position": 0, "bytes": "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ab"}]},
    {"number": 2, "fullName": "Fl\u00fbte", "bytes": "0000005a0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
    {"number": 5, "fullNameTextBlock": 7}
  ],
  "rawTexts": [
    {"number": 2, "text": "^font(Solvane)dolce"},
    {"number": 2, "tag": "txxp", "text": "espr."},
    {"number": 12, "bytes": "4142"}
  ],
  "textBlocks": [
    {"number": 7, "rawText": 2},
    {"number": 8, "rawText": 12, "bytes": "0c00ff0000000000000000000000000000000000000000000000"}
  ],
  "clefDefinitions": [{"number": 0, "displacementOffset": 0}, {"number": 3, "displacementOffset": -12,
                       "bytes": "f4ff0000000000000000000000000000007f"}],
  "staffLists": [{"kind": "otDC", "number": 5, "staves": [3, 1]}, {"kind": "otio", "number": 5, "staves": [2]},
                 {"number": 6, "staves": [5]}]
})";

// Looks up an Other-keyed record. `inci` defaults to 0, the incidence most records in the score
// file use.
const std::vector<uint8_t>* Find(const simhost::Document& document, uint32_t tag, uint16_t cmper, int16_t inci = 0) {
    return document.records.Find(tag, simhost::OtherKey(cmper, inci));
}

// Copies the stored bytes into `Record` only when their length matches its size exactly. Otherwise
// the expectation fails and a zero-filled record is returned, so the later checks fail on values
// and do not read past the stored bytes.
template <typename Record>
Record RecordIn(const simhost::Document& document, uint32_t tag, uint16_t cmper, int16_t inci = 0) {
    Record record{};
    const std::vector<uint8_t>* bytes = Find(document, tag, cmper, inci);
    EXPECT_TRUE(bytes != nullptr && bytes->size() == sizeof record) << scorefile::TagText(tag) << " " << cmper;
    if (bytes != nullptr && bytes->size() == sizeof record) memcpy(&record, bytes->data(), sizeof record);
    return record;
}

// Returns the stored bytes as they are, including any trailing zero. That is why the expected
// strings below give an explicit length, such as 9 for "Violin I".
std::string TextIn(const simhost::Document& document, uint32_t tag, uint16_t cmper) {
    const std::vector<uint8_t>* bytes = Find(document, tag, cmper);
    return bytes == nullptr ? "<none>" : std::string(bytes->begin(), bytes->end());
}

// The staff, text, clef and list tags a score file writes readably.
const uint32_t kStaffFileTags[] = {
    NX_TAG_STAFF,        NX_TAG_TEXT_BLOCK,         NX_TAG_RAW_TEXT,     NX_TAG_EXPRESSION_TEXT,   NX_TAG_CLEF_DEF,
    NX_TAG_STAFFLIST_DC, NX_TAG_STAFFLIST_DC_LOWER, NX_TAG_STAFFLIST_IO, NX_TAG_STAFFLIST_IO_LOWER};

}  // namespace

// The staves array sets slot order 1, 3, 2, 5. Staff 3 names text block 4 and raw text 9 itself,
// and its full name is stored with a closing zero.
TEST(StaffScoreFile, StavesTextsClefsAndListsLandInTheDocument) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(kStaffScore, "staves.json", document, error)) << error;
    EXPECT_EQ(document.staffBySlot, (std::vector<int16_t>{1, 3, 2, 5}));
    EXPECT_EQ(Find(document, NX_TAG_STAFF, 1), nullptr);  // a plain number has no record

    const auto violin = RecordIn<EDTStaff>(document, NX_TAG_STAFF, 3);
    EXPECT_EQ(violin.transposition, 0x2F3E);
    EXPECT_EQ(violin.fullNameTextBlock, 4);
    EXPECT_EQ(RecordIn<EDTTextBlock>(document, NX_TAG_TEXT_BLOCK, 4).rawTextNumber, 9);
    EXPECT_EQ(TextIn(document, NX_TAG_RAW_TEXT, 9), std::string("Violin I", 9));

    // Without numbers, a full name takes the next free text block and raw
    // text; the given bytes are kept under the named fields.
    const auto flute = RecordIn<EDTStaff>(document, NX_TAG_STAFF, 2);
    EXPECT_EQ(flute.reserved0[3], 0x5A);
    EXPECT_EQ(flute.fullNameTextBlock, 9);
    const int16_t fluteText = RecordIn<EDTTextBlock>(document, NX_TAG_TEXT_BLOCK, 9).rawTextNumber;
    EXPECT_EQ(fluteText, 13);
    // "Flûte" is 6 bytes in UTF-8, plus the closing zero, which makes 7.
    EXPECT_EQ(TextIn(document, NX_TAG_RAW_TEXT, 13), std::string("Fl\xC3\xBBte", 7));
    EXPECT_EQ(RecordIn<EDTStaff>(document, NX_TAG_STAFF, 5).fullNameTextBlock, 7);

    // A raw text of tag "txxp" lands under the expression-text tag. Raw text 12, given as bytes
    // "4142", is stored as is, without a zero.
    EXPECT_EQ(TextIn(document, NX_TAG_EXPRESSION_TEXT, 2), std::string("espr.", 6));
    EXPECT_EQ(TextIn(document, NX_TAG_RAW_TEXT, 12), "AB");
    EXPECT_EQ(RecordIn<EDTTextBlock>(document, NX_TAG_TEXT_BLOCK, 8).reserved2[0], 0xFF);
    EXPECT_EQ(RecordIn<EDTClefDef>(document, NX_TAG_CLEF_DEF, 3).displacementOffset, -12);
    EXPECT_EQ(RecordIn<EDTClefDef>(document, NX_TAG_CLEF_DEF, 3).reserved2[15], 0x7F);
    // Each listed staff becomes one incidence in list order. A list without "kind" lands under
    // `NX_TAG_STAFFLIST_DC`, and "otio" under the lower IO tag.
    EXPECT_EQ(RecordIn<EDTStaffListElement>(document, NX_TAG_STAFFLIST_DC, 5, 0).staff, 3);
    EXPECT_EQ(RecordIn<EDTStaffListElement>(document, NX_TAG_STAFFLIST_DC, 5, 1).staff, 1);
    EXPECT_EQ(RecordIn<EDTStaffListElement>(document, NX_TAG_STAFFLIST_IO_LOWER, 5, 0).staff, 2);
    EXPECT_EQ(RecordIn<EDTStaffListElement>(document, NX_TAG_STAFFLIST_DC, 6, 0).staff, 5);

    // The change given only a transposition is a 114-byte record whose byte 20 holds 0x41. The
    // change given bytes keeps them, ending in 0xAB.
    ASSERT_EQ(document.staffSpecs.Count(), 2u);
    const std::vector<uint8_t>* change = document.staffSpecs.At(3, 2, 512);
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(change->size(), 114u);
    EXPECT_EQ((*change)[20], 0x41);
    EXPECT_EQ(document.staffSpecs.At(3, 3, 0)->back(), 0xAB);
}

TEST(StaffScoreFile, WrittenStavesReadBackTheSame) {
    simhost::Document original;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(kStaffScore, "staves.json", original, error)) << error;
    // Records the readable form cannot carry go to the generic records.
    original.records.Put(NX_TAG_STAFFLIST_IO, simhost::OtherKey(9, 0), {0x63, 0x00});  // staff 99 is not in the score
    original.records.Put(NX_TAG_CLEF_DEF, simhost::OtherKey(1), {1, 2, 3});            // not 18 bytes
    original.records.Put(NX_TAG_STAFF, simhost::OtherKey(77), std::vector<uint8_t>(114, 1));  // not in the score
    const std::string written = scorefile::WriteScore(original, {});

    simhost::Document reread;
    ASSERT_TRUE(scorefile::ReadScore(written, "written.json", reread, error)) << error << "\n" << written;
    // Writing the reread document gives the same text, so a second round trip changes nothing.
    EXPECT_EQ(scorefile::WriteScore(reread, {}), written);
    // Every key of each staff-related tag, including the three generic additions, must come back
    // with identical bytes.
    for (uint32_t tag : kStaffFileTags) {
        std::vector<_dataid> keys = original.records.Keys(tag);
        ASSERT_EQ(reread.records.Count(tag), keys.size()) << scorefile::TagText(tag);
        for (const _dataid& key : keys) {
            const std::vector<uint8_t>* again = reread.records.Find(tag, key);
            ASSERT_NE(again, nullptr) << scorefile::TagText(tag);
            EXPECT_EQ(*again, *original.records.Find(tag, key)) << scorefile::TagText(tag);
        }
    }
    ASSERT_EQ(reread.staffSpecs.Count(), original.staffSpecs.Count());
    for (const simhost::StaffSpecChanges::Change& change : original.staffSpecs.All()) {
        const std::vector<uint8_t>* again = reread.staffSpecs.At(change.staff, change.measure, change.position);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(*again, *change.bytes);
    }
    // The full name is written with its staff, readably.
    EXPECT_NE(written.find("\"fullName\": \"Violin I\""), std::string::npos) << written;
}

// Staves given as plain numbers are written back as plain numbers. None of the staff sections
// appears when the document has none of their records.
TEST(StaffScoreFile, ADocumentWithoutStaffRecordsIsWrittenAsBefore) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(R"({"measures": 1, "staves": [2, 1]})", "plain.json", document, error)) << error;
    const std::string written = scorefile::WriteScore(document, {});
    EXPECT_NE(written.find("\"staves\": [\n    2,\n    1\n  ]"), std::string::npos) << written;
    for (const char* section : {"rawTexts", "textBlocks", "clefDefinitions", "staffLists", "specChanges"}) {
        EXPECT_EQ(written.find(section), std::string::npos) << section;
    }
}

namespace {

// `name` names the test case, `text` is the score file, and `error` is the exact message
// `ReadScore` must produce.
struct BadStaffFile {
    const char* name;
    std::string text;
    std::string error;
};

// Printing only the name keeps the long score text out of gtest's failure output.
void PrintTo(const BadStaffFile& bad, std::ostream* out) { *out << bad.name; }

// Builds a score of two measures. `more` is spliced in after the staves array, so it must begin
// with a comma.
std::string StaffScore(const std::string& staves, const std::string& more = "") {
    return R"({"measures": 2, "staves": [)" + staves + "]" + more + "}";
}

// Each message gives the file name, the JSON pointer of the offending value and the reason.
// Measure 3 is outside 1..2 because the score has two measures, and a bytes field of 19 clef bytes
// is refused because a clef record takes 18.
const BadStaffFile kBadStaffFiles[] = {
    {"StaffObjectWithoutNumber", StaffScore(R"({"fullName": "x"})"), "s.json: at /staves/0: missing field \"number\""},
    {"StaffObjectMisspelt", StaffScore(R"({"number": 1, "fullname": "x"})"),
     "s.json: at /staves/0: unknown field \"fullname\""},
    {"StaffObjectTwice", StaffScore(R"(1, {"number": 1})"), "s.json: at /staves/1/number: staff 1 is listed twice"},
    {"TranspositionTooWide", StaffScore(R"({"number": 1, "transposition": "0x10000"})"),
     "s.json: at /staves/0/transposition: value 0x10000 is outside 0..65535"},
    {"StaffBytesTooShort", StaffScore(R"({"number": 1, "bytes": "00"})"),
     "s.json: at /staves/0/bytes: expected 114 bytes, found 1"},
    {"FullNameWithAZero", StaffScore(R"({"number": 1, "fullName": "a\u0000b"})"),
     "s.json: at /staves/0/fullName: a text holds no zero byte; give \"bytes\" instead"},
    {"FullNameRawTextAlone", StaffScore(R"({"number": 1, "fullNameRawText": 3})"),
     "s.json: at /staves/0/fullNameRawText: a raw text for the full name needs \"fullName\""},
    {"FullNameOverAGivenTextBlock",
     StaffScore(R"({"number": 1, "fullName": "x", "fullNameTextBlock": 4})",
                R"(, "textBlocks": [{"number": 4, "rawText": 1}])"),
     "s.json: at /staves/0/fullName: text block 4 is already given at /textBlocks/0/number"},
    {"FullNameOverAGivenRawText",
     StaffScore(R"({"number": 1, "fullName": "x", "fullNameRawText": 2})",
                R"(, "rawTexts": [{"number": 2, "text": "y"}])"),
     "s.json: at /staves/0/fullName: raw text txbl 2 is already given at /rawTexts/0/number"},
    {"TwoStavesOneNameBlock",
     StaffScore(
         R"({"number": 1, "fullName": "x", "fullNameTextBlock": 4}, {"number": 2, "fullName": "y", "fullNameTextBlock": 4})"),
     "s.json: at /staves/1/fullName: text block 4 is already given at /staves/0/fullName"},
    {"StaffRecordAlsoGeneric",
     StaffScore(R"({"number": 1})", R"(, "records": [{"tag": "SOIS", "key": "0100000000000000", "bytes": ""}])"),
     "s.json: at /staves/0/number: staff record 1 is already given in /records"},
    {"GenericStaffSpec", StaffScore("1", R"(, "records": [{"tag": "SOSC", "key": "0100010000000000", "bytes": ""}])"),
     "s.json: at /records/0/tag: staff settings are given as \"specChanges\" of a staff in /staves"},
    {"ChangeOutsideTheScore", StaffScore(R"({"number": 1, "specChanges": [{"measure": 3, "position": 0}]})"),
     "s.json: at /staves/0/specChanges/0/measure: value 3 is outside 1..2"},
    {"ChangeNegativePosition", StaffScore(R"({"number": 1, "specChanges": [{"measure": 1, "position": -1}]})"),
     "s.json: at /staves/0/specChanges/0/position: value -1 is outside 0..2147483647"},
    {"ChangeTwiceAtOnePlace",
     StaffScore(R"({"number": 1, "specChanges": [{"measure": 1, "position": 5}, {"measure": 1, "position": 5}]})"),
     "s.json: at /staves/0/specChanges/1: staff 1 already changes at measure 1, position 5"},
    {"RawTextOfAnotherTag", StaffScore("1", R"(, "rawTexts": [{"number": 1, "tag": "SOMS", "text": "x"}])"),
     "s.json: at /rawTexts/0/tag: a raw text is of tag \"txbl\" or \"txxp\", found \"SOMS\""},
    {"RawTextWithTextAndBytes", StaffScore("1", R"(, "rawTexts": [{"number": 1, "text": "x", "bytes": "00"}])"),
     "s.json: at /rawTexts/0: give either \"text\" or \"bytes\""},
    {"RawTextTwice", StaffScore("1", R"(, "rawTexts": [{"number": 1, "text": "x"}, {"number": 1, "text": "y"}])"),
     "s.json: at /rawTexts/1/number: raw text txbl 1 is already given at /rawTexts/0/number"},
    {"TextBlockWithoutRawText", StaffScore("1", R"(, "textBlocks": [{"number": 1}])"),
     "s.json: at /textBlocks/0: missing field \"rawText\""},
    {"TextBlockZero", StaffScore("1", R"(, "textBlocks": [{"number": 0, "rawText": 1}])"),
     "s.json: at /textBlocks/0/number: value 0 is outside 1..65534"},
    {"ClefTwice", StaffScore("1", R"(, "clefDefinitions": [{"number": 2, "displacementOffset": 1}, {"number": 2}])"),
     "s.json: at /clefDefinitions/1/number: clef definition 2 is already given at /clefDefinitions/0/number"},
    {"ClefBytesTooLong",
     StaffScore("1", R"(, "clefDefinitions": [{"number": 2, "bytes": "000000000000000000000000000000000000ff"}])"),
     "s.json: at /clefDefinitions/0/bytes: expected 18 bytes, found 19"},
    {"StaffListOfAnotherKind", StaffScore("1", R"(, "staffLists": [{"kind": "otXX", "number": 1, "staves": [1]}])"),
     "s.json: at /staffLists/0/kind: a staff list is of kind \"otDC\", \"otdc\", \"otIO\" or \"otio\", found \"otXX\""},
    {"StaffListNamesAnUnknownStaff", StaffScore("1", R"(, "staffLists": [{"number": 1, "staves": [1, 4]}])"),
     "s.json: at /staffLists/0/staves/1: staff 4 is not in /staves"},
    {"StaffListTwice",
     StaffScore("1", R"(, "staffLists": [{"number": 1, "staves": [1]}, {"kind": "otDC", "number": 1, "staves": [1]}])"),
     "s.json: at /staffLists/1/number: staff list otDC 1 is already given at /staffLists/0/number"},
};

class StaffBadScoreFiles : public ::testing::TestWithParam<BadStaffFile> {};

}  // namespace

// Refusal is checked by both the false answer and the exact error text.
TEST_P(StaffBadScoreFiles, AreRefusedWithPlaceAndReason) {
    simhost::Document document;
    std::string error;
    EXPECT_FALSE(scorefile::ReadScore(GetParam().text, "s.json", document, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaffBadScoreFiles, ::testing::ValuesIn(kBadStaffFiles),
                         [](const ::testing::TestParamInfo<BadStaffFile>& info) {
                             // Each case is named after its `name` field, so a failure points at
                             // the file that should have been refused.
                             return std::string(info.param.name);
                         });

// Slots and staves convert from the score file's own order, both ways,
// through the callbacks a plug-in calls. A staff missing from the order has
// slot 0; a slot outside the score has staff 0.
TEST(StaffSlots, ConvertFromTheDocumentsOrderBothWays) {
    // The order {2, 5} leaves staves 1, 3, 4 and 6 without a slot.
    const std::vector<std::vector<int16_t>> orders = {{1, 2, 3}, {3, 2, 1}, {1, 3, 2}, {2, 5}};
    for (const std::vector<int16_t>& order : orders) {
        std::string staves;
        for (int16_t staff : order) staves += (staves.empty() ? "" : ", ") + std::to_string(staff);
        // The trace names the order, so a failure shows which of the four orders broke.
        SCOPED_TRACE("staves [" + staves + "]");
        simhost::Reset();
        std::string error;
        ASSERT_TRUE(scorefile::ReadScore("{\"measures\": 1, \"staves\": [" + staves + "]}", "order.json",
                                         simhost::CurrentDocument(), error))
            << error;
        const auto slots = static_cast<int16_t>(order.size());
        // Slots -1, 0 and one past the end lie outside the score and must map to staff 0.
        for (int16_t slot = -1; slot <= slots + 1; ++slot) {
            // Slot n holds the n-th staff of the order, counted from 1.
            const int16_t staff = slot >= 1 && slot <= slots ? order[static_cast<size_t>(slot - 1)] : 0;
            EXPECT_EQ(NX_SlotToInst(slot, 0, NOTAVO_FRAMEWORK_VERSION), staff) << "slot " << slot;
        }
        for (int16_t staff = 1; staff <= 6; ++staff) {
            const auto found = std::find(order.begin(), order.end(), staff);
            // A staff's slot is its position in the order plus one, or 0 when it is absent.
            const int16_t slot = found == order.end() ? 0 : static_cast<int16_t>(found - order.begin() + 1);
            EXPECT_EQ(NX_InstToSlot(staff, 0, NOTAVO_FRAMEWORK_VERSION), slot) << "staff " << staff;
        }
    }
}
