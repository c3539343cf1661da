// Score files: the readable record lists (measures, measure-number regions in
// the host version's layout, pages, expressions, text expression definitions,
// MIDI expressions), their round trip and the files they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "documents/scorefile/score_file.h"
#include "pdk/packed_value.h"
#include "simhost/document.h"

namespace {

// Exercises every readable list at once. Measure 1 mixes raw bytes with a field, the third
// expression sets its incidence explicitly, and the three text definitions cover a description, no
// description and raw bytes. The category 49157 is 0xC005, the value checked below.
const char kLists[] = R"({
  "measures": 3,
  "staves": [1, 4],
  "measureRecords": [
    {"measure": 2, "auxFlags": "0x0024", "meFlags": "0x0860", "newFlags": 16},
    {"measure": 1, "bytes": "ff000000000000000000000000000000000000000000000000ee", "meFlags": 4}
  ],
  "measureNumberRegions": [{"number": 1, "startMeasure": 1, "endMeasure": 3, "startNumber": 5}],
  "pages": [{"number": 1, "firstSystem": 2}],
  "expressions": [
    {"measure": 1, "definition": 3, "staff": 1},
    {"measure": 1, "definition": 4, "staff": -1, "flags": "0x2000", "staffList": 5},
    {"measure": 1, "inci": 3, "definition": 5, "staff": 4},
    {"measure": 2, "definition": 6, "staff": 4}
  ],
  "textExpressionDefinitions": [
    {"number": 3, "textBlock": 7, "category": 49157, "description": "loud"},
    {"number": 5, "textBlock": 8},
    {"number": 6, "bytes": "0100 0000000000000000000000000000000000000000000000000000000000000000 6869"}
  ],
  "midiExpressions": [
    {"measure": 1, "staff": 4, "position": 512, "status": "0xb0", "controller": 7, "value": 100},
    {"measure": 1, "staff": 4, "position": -1, "status": "0x90"},
    {"measure": 3, "staff": 1, "inci": 2, "position": 0, "status": 0}
  ],
  "records": [
    {"tag": "SODT", "key": "0900000000000000", "bytes": "0102"},
    {"tag": "SOMS", "key": "0000000000000000", "bytes": "0000000000000000000000000000000000000000000000000000"}
  ]
})";

// Every read uses the name "score.json", so each expected error message below begins with that
// prefix.
bool ReadInto(const std::string& text, simhost::Document& document, std::string& error) {
    return scorefile::ReadScore(text, "score.json", document, error);
}

// Copies the stored bytes, or answers an empty vector when the document holds no record for that
// tag and key, so a missing record compares as empty instead of failing on a null pointer.
std::vector<uint8_t> Stored(const simhost::Document& document, uint32_t tag, const _dataid& key) {
    const std::vector<uint8_t>* bytes = document.records.Find(tag, key);
    return bytes == nullptr ? std::vector<uint8_t>{} : *bytes;
}

template <typename Record>
Record As(const std::vector<uint8_t>& bytes) {
    // Zero-initialised, so a record that is absent or too short yields all-zero fields.
    Record record{};
    // Copies only when the bytes cover the whole struct; any extra trailing bytes, such as a
    // description after a text definition head, are ignored.
    if (bytes.size() >= sizeof record) memcpy(&record, bytes.data(), sizeof record);
    return record;
}

}  // namespace

// Reads the list file into a fresh document and checks each list's record directly in the host's
// record store.
TEST(ScoreFileRecordLists, LandInTheHostsRecords) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(ReadInto(kLists, document, error)) << error;

    const auto measure = As<EDTMeasure>(Stored(document, NX_TAG_MEASURE, simhost::OtherKey(2)));
    EXPECT_EQ(pdk::Unpacked(measure.auxFlags), 0x0024);
    EXPECT_EQ(pdk::Unpacked(measure.meFlags), 0x0860);
    EXPECT_EQ(pdk::Unpacked(measure.newFlags), 16);
    // Measure 1 was given 26 bytes plus meFlags 4: the first and last bytes keep 0xFF and 0xEE
    // from the byte string, while byte 10 is overwritten with the field's value.
    const std::vector<uint8_t> first = Stored(document, NX_TAG_MEASURE, simhost::OtherKey(1));
    ASSERT_EQ(first.size(), 26u);
    EXPECT_EQ(first[0], 0xFF) << "bytes first, then the fields given";
    EXPECT_EQ(first[25], 0xEE);
    EXPECT_EQ(first[10], 4);

    // Regions are decoded with the document's host version, because the region record's size
    // depends on it (see the layout test below).
    simhost::MeasureNumberRegion region;
    ASSERT_TRUE(simhost::DecodeMeasureNumberRegion(
        document.hostVersion, Stored(document, NX_TAG_MEASNUM_REGION, simhost::OtherKey(1)), region));
    EXPECT_EQ(region.startMeasure, 1);
    EXPECT_EQ(region.endMeasure, 3);
    EXPECT_EQ(region.startNumber, 5);
    EXPECT_EQ(pdk::Unpacked(As<EDTPage>(Stored(document, NX_TAG_PAGE, simhost::OtherKey(1))).firstSystem), 2);

    // Incidences follow the list per measure unless given.
    struct ExpressionCase {
        uint16_t measure;
        int16_t inci;
        uint16_t definition;
        int16_t staff;
        uint16_t flags, staffList;
    };
    // Measure 1 gets incidences 0 and 1 from list order, then the explicit 3; measure 2 restarts
    // at 0.
    for (const ExpressionCase& c : std::vector<ExpressionCase>{
             {1, 0, 3, 1, 0, 0}, {1, 1, 4, -1, 0x2000, 5}, {1, 3, 5, 4, 0, 0}, {2, 0, 6, 4, 0, 0}}) {
        SCOPED_TRACE(c.definition);
        const auto expression =
            As<EDTExpression>(Stored(document, NX_TAG_EXPRESSION, simhost::OtherKey(c.measure, c.inci)));
        EXPECT_EQ(pdk::Unpacked(expression.definition), c.definition);
        EXPECT_EQ(pdk::Unpacked(expression.staff), c.staff);
        EXPECT_EQ(pdk::Unpacked(expression.flags), c.flags);
        EXPECT_EQ(pdk::Unpacked(expression.staffList), c.staffList);
    }
    // An explicit incidence does not fill gaps, so incidence 2 of measure 1 is never created.
    EXPECT_EQ(document.records.Find(NX_TAG_EXPRESSION, simhost::OtherKey(1, 2)), nullptr);

    const std::vector<uint8_t> loud = Stored(document, NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(3));
    // A 34-byte head, then "loud" and its zero terminator: 34 + 4 + 1 = 39.
    ASSERT_EQ(loud.size(), 34u + 5u);
    EXPECT_EQ(pdk::Unpacked(As<EDTTextExpressionDefHead>(loud).textBlock), 7);
    EXPECT_EQ(pdk::Unpacked(As<EDTTextExpressionDefHead>(loud).categoryWord), 0xC005);
    EXPECT_STREQ(reinterpret_cast<const char*>(loud.data() + 34), "loud");
    // 34 head bytes plus a lone terminator gives 35.
    EXPECT_EQ(Stored(document, NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(5)).size(), 35u) << "an empty description";
    // Raw bytes are stored unchanged: 2 + 32 + 2 = 36 bytes, with nothing appended.
    EXPECT_EQ(Stored(document, NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(6)).size(), 36u)
        << "no terminator: bytes as given";

    // The arguments here are staff, measure, incidence: the first MIDI entry is staff 4, measure
    // 1, and incidence 0 from list order.
    const auto controller =
        As<EDTMidiExpression>(Stored(document, NX_TAG_MIDI_EXPRESSION, simhost::DetailKey(4, 1, 0)));
    EXPECT_EQ(pdk::Unpacked(controller.position), 512);
    EXPECT_EQ(pdk::Unpacked(controller.status), 0xB0);
    EXPECT_EQ(pdk::Unpacked(controller.controller), 7);
    EXPECT_EQ(pdk::Unpacked(controller.value), 100);
    EXPECT_EQ(
        pdk::Unpacked(
            As<EDTMidiExpression>(Stored(document, NX_TAG_MIDI_EXPRESSION, simhost::DetailKey(4, 1, 1))).position),
        -1);
    // The entry with explicit incidence 2 is stored under that incidence, with 10 bytes.
    EXPECT_EQ(Stored(document, NX_TAG_MIDI_EXPRESSION, simhost::DetailKey(1, 3, 2)).size(), 10u);
}

// Round trip for one host at or above 0x0F000000 and one below it. Writing, reading back and
// writing again must give identical text, and every record's bytes must match.
TEST(ScoreFileRecordLists, WrittenDocumentReadsBackTheSame) {
    for (uint32_t host : {0x0F000200u, 0x0E000000u}) {
        SCOPED_TRACE(host);
        simhost::Document document;
        document.hostVersion = host;
        std::string error;
        ASSERT_TRUE(ReadInto(kLists, document, error)) << error;
        const std::set<uint32_t> tags = {NX_TAG_TEXTEXPR_DEF, NX_TAG_MEASURE};
        const std::string written = scorefile::WriteScore(document, tags);

        simhost::Document again;
        again.hostVersion = host;
        // On failure, the written text is printed so the offending output can be seen.
        ASSERT_TRUE(ReadInto(written, again, error)) << error << "\n" << written;
        EXPECT_EQ(scorefile::WriteScore(again, tags), written);
        for (uint32_t tag : {NX_TAG_MEASURE, NX_TAG_MEASNUM_REGION, NX_TAG_PAGE, NX_TAG_EXPRESSION, NX_TAG_TEXTEXPR_DEF,
                             NX_TAG_MIDI_EXPRESSION}) {
            SCOPED_TRACE(scorefile::TagText(tag));
            // Counts are compared first, so a record that only the reread document holds is also
            // caught.
            ASSERT_EQ(again.records.Count(tag), document.records.Count(tag));
            for (const _dataid& key : document.records.Keys(tag)) {
                EXPECT_EQ(Stored(again, tag, key), Stored(document, tag, key));
            }
        }
        // Readable where the fields say it all; bytes only where they do not.
        EXPECT_NE(written.find("\"description\": \"loud\""), std::string::npos);
        EXPECT_NE(written.find("\"status\": \"0xb0\""), std::string::npos);
        EXPECT_NE(written.find("\"endMeasure\": 3"), std::string::npos);
        // Measure 1 and definition 6 (other bytes), the two generic records.
        size_t withBytes = 0;
        // Each search resumes one past the last hit, so every occurrence of "bytes" is counted
        // once.
        for (size_t at = written.find("\"bytes\""); at != std::string::npos; at = written.find("\"bytes\"", at + 1)) {
            ++withBytes;
        }
        // Two raw-byte list entries plus the two generic records give 4.
        EXPECT_EQ(withBytes, 4u) << written;
    }
}

// The same readable region is stored with the layout of each host version, including 0x0EFFFFFF
// just below the boundary and a much older host.
TEST(ScoreFileRecordLists, RegionsTakeTheLayoutOfTheHostBeingPlayed) {
    const std::string file = R"({"measures": 1, "staves": [1],
        "measureNumberRegions": [{"number": 2, "startMeasure": 1, "endMeasure": 32767, "startNumber": -32768}]})";
    for (uint32_t host : {0x0F000200u, 0x0F000000u, 0x0EFFFFFFu, 0x09000000u}) {
        SCOPED_TRACE(host);
        simhost::Document document;
        document.hostVersion = host;
        std::string error;
        ASSERT_TRUE(ReadInto(file, document, error)) << error;
        // Reading must not replace the version the caller set.
        EXPECT_EQ(document.hostVersion, host) << "reading keeps the host being played";
        const std::vector<uint8_t> record = Stored(document, NX_TAG_MEASNUM_REGION, simhost::OtherKey(2));
        // Hosts at or above 0x0F000000 get the 196-byte layout and older ones the 88-byte layout;
        // for example 0x0EFFFFFF gives 88.
        EXPECT_EQ(record.size(), host >= 0x0F000000u ? 196u : 88u);
        simhost::MeasureNumberRegion region;
        // Decoding uses the same host value, so the extreme values 32767 and -32768 must survive
        // either layout.
        ASSERT_TRUE(simhost::DecodeMeasureNumberRegion(host, record, region));
        EXPECT_EQ(region.endMeasure, 32767) << "stored as -32768, read back as the host reads it";
        EXPECT_EQ(region.startNumber, -32768);
    }

    // Bytes of the other layout are refused with the size the host expects.
    const std::string oldBytes = R"({"measures": 1, "staves": [1],
        "measureNumberRegions": [{"number": 1, "bytes": ")" +
                                 std::string(176, '0') + R"("}]})";
    // With the default host version, a region needs 196 bytes, so 176 hex digits (88 bytes) are
    // refused.
    simhost::Document document;
    std::string error;
    EXPECT_FALSE(ReadInto(oldBytes, document, error));
    EXPECT_EQ(error, "score.json: at /measureNumberRegions/0/bytes: expected 196 bytes, found 88");
    // The same 88 bytes are accepted once the document claims an older host.
    document.hostVersion = 0x0E000000;
    EXPECT_TRUE(ReadInto(oldBytes, document, error)) << error;
}

namespace {

// One refused file: name becomes the test's name, text is the whole file, and error is the exact
// message expected.
struct BadRecordFile {
    const char* name;
    std::string text;
    std::string error;
};

// Wraps one list in a score of 2 measures and staves 1 and 2, which sets the bounds the entries
// below break: measure 3 and staff 3 fall outside them.
std::string WithList(const std::string& list) { return R"({"measures": 2, "staves": [1, 2], )" + list + "}"; }

// Every expected message gives the JSON path of the offending value. ExpressionInciTwice collides
// because the first entry's implicit incidence is 0. GenericRecordOverAListedOne clashes with the
// record already created from the pages list.
const BadRecordFile kBadRecordFiles[] = {
    {"MeasureOutside", WithList(R"("measureRecords": [{"measure": 3}])"),
     "score.json: at /measureRecords/0/measure: value 3 is outside 1..2"},
    {"MeasureTwice", WithList(R"("measureRecords": [{"measure": 1}, {"measure": 1}])"),
     "score.json: at /measureRecords/1: the same record is already given at /measureRecords/0"},
    {"MeasureFlagsTooWide", WithList(R"("measureRecords": [{"measure": 1, "auxFlags": "0x10000"}])"),
     "score.json: at /measureRecords/0/auxFlags: value 0x10000 is outside 0..65535"},
    {"MeasureBytesShort", WithList(R"("measureRecords": [{"measure": 1, "bytes": "00"}])"),
     "score.json: at /measureRecords/0/bytes: expected 26 bytes, found 1"},
    {"RegionWithoutEnd", WithList(R"("measureNumberRegions": [{"number": 1, "startMeasure": 1, "startNumber": 1}])"),
     "score.json: at /measureNumberRegions/0: missing field \"endMeasure\""},
    {"RegionNumberZero", WithList(R"("measureNumberRegions": [{"number": 0}])"),
     "score.json: at /measureNumberRegions/0/number: value 0 is outside 1..65534"},
    {"PageMisspelt", WithList(R"("pages": [{"number": 1, "firstSytem": 1}])"),
     "score.json: at /pages/0: unknown field \"firstSytem\""},
    {"ExpressionInciTwice", WithList(R"("expressions": [{"measure": 1, "definition": 1, "staff": 1},
                                 {"measure": 1, "inci": 0, "definition": 2, "staff": 1}])"),
     "score.json: at /expressions/1: the same record is already given at /expressions/0"},
    {"ExpressionNegativeInci", WithList(R"("expressions": [{"measure": 1, "inci": -1, "definition": 1, "staff": 1}])"),
     "score.json: at /expressions/0/inci: value -1 is outside 0..32767"},
    {"ExpressionStaffListNegative",
     WithList(R"("expressions": [{"measure": 1, "definition": 1, "staff": 1, "staffList": -5}])"),
     "score.json: at /expressions/0/staffList: value -5 is outside 0..65535"},
    {"DescriptionWithZero",
     WithList(R"("textExpressionDefinitions": [{"number": 1, "textBlock": 1, "description": "a\u0000b"}])"),
     "score.json: at /textExpressionDefinitions/0/description: a description holds no zero byte"},
    {"DescriptionNotText",
     WithList(R"("textExpressionDefinitions": [{"number": 1, "textBlock": 1, "description": 5}])"),
     "score.json: at /textExpressionDefinitions/0/description: expected a string, found an integer"},
    {"TextDefinitionHeadShort", WithList(R"("textExpressionDefinitions": [{"number": 1, "bytes": "0000"}])"),
     "score.json: at /textExpressionDefinitions/0/bytes: expected at least 34 bytes, found 2"},
    {"MidiStaffNotInScore", WithList(R"("midiExpressions": [{"measure": 1, "staff": 3, "position": 0, "status": 0}])"),
     "score.json: at /midiExpressions/0/staff: staff 3 is not in /staves"},
    {"MidiStatusTooWide", WithList(R"("midiExpressions": [{"measure": 1, "staff": 1, "position": 0, "status": 256}])"),
     "score.json: at /midiExpressions/0/status: value 256 is outside 0..255"},
    {"MidiWithoutPosition", WithList(R"("midiExpressions": [{"measure": 1, "staff": 1, "status": 0}])"),
     "score.json: at /midiExpressions/0: missing field \"position\""},
    {"ListNotAnArray", WithList(R"("pages": {})"), "score.json: at /pages: expected an array, found an object"},
    {"GenericRecordOverAListedOne", WithList(R"("pages": [{"number": 1, "firstSystem": 1}],
                 "records": [{"tag": "SOPG", "key": "0100000000000000", "bytes": ""}])"),
     "score.json: at /records/0/key: the document already holds a record of tag SOPG with this key"},
};

// Fixture type only; each case gets its data from GetParam.
class BadRecordListFiles : public ::testing::TestWithParam<BadRecordFile> {};

// Each file must be refused with exactly the expected message, with nothing extra.
TEST_P(BadRecordListFiles, AreRefusedWithPlaceAndReason) {
    simhost::Document document;
    std::string error;
    EXPECT_FALSE(ReadInto(GetParam().text, document, error));
    EXPECT_EQ(error, GetParam().error);
}

// Names each case after its name field, so the names must stay unique and usable as test-name
// identifiers.
INSTANTIATE_TEST_SUITE_P(RecordLists, BadRecordListFiles, ::testing::ValuesIn(kBadRecordFiles),
                         [](const ::testing::TestParamInfo<BadRecordFile>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
