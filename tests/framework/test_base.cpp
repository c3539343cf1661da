// The root object: line formats, the block dump, the console opened once,
// notices, flag helpers and the class names that derived classes report.
#include <gtest/gtest.h>

#include <string>

#include "capture_stdout.h"
#include "data_fixtures.h"
#include "framework/base.h"
#include "framework/collections.h"
#include "framework/region.h"
#include "pdk/platform.h"

// The name labels a case both in failure output and in the generated test name. The write function
// is a captureless lambda turned into a plain function pointer.
struct LineCase {
    const char* name;
    void (*write)();
    const char* expected;
};
// gtest finds this overload by argument lookup and prints a parameter by its name instead of its
// raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DebugLines : public ::testing::TestWithParam<LineCase> {};

// Captured output must equal the expected text exactly, including the single trailing line feed.
TEST_P(DebugLines, WritesTheLineAndOneLineFeed) {
    EXPECT_EQ(CapturedStdout(GetParam().write), GetParam().expected);
}

// One space always separates label and value, even when the label already ends in a space. Hex is
// lowercase, and -1 prints as 0xffffffff. Empty or negative blocks print nothing at all. The final
// lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Formats, DebugLines,
    ::testing::Values(
        LineCase{"Text", [] { __NCBase::DebugOut("plain text"); }, "plain text\n"},
        LineCase{"EmptyText", [] { __NCBase::DebugOut(""); }, "\n"},
        LineCase{"NullText", [] { __NCBase::DebugOut(nullptr); }, "\n"},
        LineCase{"DigitAfterColonLabel", [] { __NCBase::DebugOutDigit("Loaded size: ", 10); }, "Loaded size:  10\n"},
        LineCase{"DigitBareLabel", [] { __NCBase::DebugOutDigit("_dataid.detail.inci", -3); },
                 "_dataid.detail.inci -3\n"},
        LineCase{"HexLowerCase", [] { __NCBase::DebugOutHex("Flags:", 255); }, "Flags: 0xff\n"},
        LineCase{"HexNegative", [] { __NCBase::DebugOutHex("Flags:", -1); }, "Flags: 0xffffffff\n"},
        LineCase{"String", [] { __NCBase::DebugOutString("Font: ", "Solvane"); }, "Font:  Solvane\n"},
        LineCase{"NullString", [] { __NCBase::DebugOutString("Font:", nullptr); }, "Font: \n"},
        LineCase{"BoolFalse", [] { __NCBase::DebugOutBool("Is note: ", false); }, "Is note:  FALSE\n"},
        LineCase{"BoolTrue", [] { __NCBase::DebugOutBool("Is note:", true); }, "Is note: TRUE\n"},
        LineCase{"BlockEmpty", [] { __NCBase::DebugOutBlock("abc", 0); }, ""},
        LineCase{"BlockNegativeLength", [] { __NCBase::DebugOutBlock("abc", -5); }, ""},
        LineCase{"BlockOneFullLine",
                 [] {
                     const uint8_t bytes[8] = {0, 1, 2, 3, 0xAB, 0xCD, 0xEF, 0xFF};
                     __NCBase::DebugOutBlock(bytes, 8);
                 },
                 "000-007: 00 01 02 03 ab cd ef ff \n"},
        LineCase{"BlockShortLastLine",
                 [] {
                     // Ten bytes make two lines, and the second is still labelled with a full
                     // eight-byte range (008-015) though it holds two bytes.
                     const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
                     __NCBase::DebugOutBlock(bytes, 10);
                 },
                 "000-007: 00 01 02 03 04 05 06 07 \n008-015: 08 09 \n"},
        LineCase{"RootDump", [] { __NCBase().DebugDump(); },
                 "======== DebugDump === Class Name: __NCBase ========\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Among 1003 bytes, the line starting at 992 ends at 999, and the next starts at 1000 with four
// digits, not cut to three.
TEST(DebugBlock, IndexesOfAThousandAndMorePrintAllTheirDigits) {
    std::vector<uint8_t> bytes(1003, 0x5A);
    std::string out =
        CapturedStdout([&] { __NCBase::DebugOutBlock(bytes.data(), static_cast<int32_t>(bytes.size())); });
    EXPECT_NE(out.find("\n992-999: 5a 5a 5a 5a 5a 5a 5a 5a \n1000-1007: 5a 5a 5a \n"), std::string::npos);
    // A full line: the 9-character prefix and 8 bytes of 3 characters each.
    EXPECT_EQ(out.find('\n'), 33u);
}

// The 1500-character label is cut to 1000 characters, so the value and its separator never appear;
// DebugOut has no such limit.
TEST(DebugLine, FormattedTextStopsAtAThousandCharacters) {
    std::string label(1500, 'x');
    std::string out = CapturedStdout([&] { __NCBase::DebugOutDigit(label.c_str(), 7); });
    EXPECT_EQ(out, std::string(1000, 'x') + "\n");
    // Plain text is written whole.
    out = CapturedStdout([&] { __NCBase::DebugOut(label.c_str()); });
    EXPECT_EQ(out, label + "\n");
}

#ifndef _WIN32
// The console opens on the first line of the process, which may have come
// from an earlier test of this program: the counts are for the whole process.
TEST(DebugConsole, IsOpenedOnceWithItsTitle) {
    auto& substitutes = pdk::platform::Substitutes();
    CapturedStdout([] {
        __NCBase::DebugOut("one");
        __NCBase::DebugOutDigit("two", 2);
        __NCBase().DebugDump();
    });
    // Three kinds of line were written, yet the whole process has created just one console.
    EXPECT_EQ(substitutes.consolesCreated, 1u);
    EXPECT_EQ(substitutes.consoleTitles, std::vector<std::string>{"Notavo PDK Framework Console"});
}

TEST(DebugConsole, NoticesCarryTheirCaptionsAndWriteNoLine) {
    const auto& substitutes = pdk::platform::Substitutes();
    // The substitute's records accumulate over the whole process, so only notices added after
    // these snapshots are compared.
    const size_t noticesBefore = substitutes.notices.size();
    const uint32_t consolesBefore = substitutes.consolesCreated;
    std::string out = CapturedStdout([] {
        // "%d" comes back unchanged, so the text is not used as a format.
        __NCBase::DebugMsg("hello %d");
        __NCBase::DebugMsgDigit("Count: ", -4);
        __NCBase::DebugMsgHex("Tag:", 0x4F044958);
        __NCBase::DebugMsgString("Name:", "Flute");
    });
    // Notices go only to the substitute's notice list; nothing reaches stdout.
    EXPECT_EQ(out, "");
    const std::vector<pdk::platform::NoticeEvent> notices(
        substitutes.notices.begin() + static_cast<std::ptrdiff_t>(noticesBefore),
        substitutes.notices.end());
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].text, "hello %d");
    EXPECT_EQ(notices[0].caption, "Info Message");
    EXPECT_EQ(notices[1].text, "Count:  -4");
    EXPECT_EQ(notices[1].caption, "Digit Info");
    EXPECT_EQ(notices[2].text, "Tag: 0x4f044958");
    EXPECT_EQ(notices[2].caption, "Hex Digit Info");
    EXPECT_EQ(notices[3].text, "Name: Flute");
    EXPECT_EQ(notices[3].caption, "String Info");
    // A notice does not open the console.
    EXPECT_EQ(substitutes.consolesCreated, consolesBefore);
}
#endif

// The starting word, the mask, whether to set or clear it, and the word expected afterwards.
struct FlagCase {
    uint32_t word;
    uint32_t mask;
    bool state;
    uint32_t expected;
};
void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << std::hex << c.word << (c.state ? " set " : " clear ") << c.mask;
}

class FlagHelpers : public ::testing::TestWithParam<FlagCase> {};

// Each case is run on a 16-bit word and on a 32-bit word with 0xA5 in its top byte. The top byte
// must survive, so only mask bits may change.
TEST_P(FlagHelpers, ChangeOnlyTheMaskBits) {
    const FlagCase& c = GetParam();
    uint16_t word16 = static_cast<uint16_t>(c.word);
    __NCBase::Set16BitFlag(&word16, static_cast<uint16_t>(c.mask), c.state);
    EXPECT_EQ(word16, static_cast<uint16_t>(c.expected));
    uint32_t word32 = c.word | 0xA5000000u;
    __NCBase::Set32BitFlag(&word32, c.mask, c.state);
    EXPECT_EQ(word32, c.expected | 0xA5000000u);
}

// Clearing two set bits, setting a clear bit, setting a bit that is already set, and clearing a
// bit that is already clear; the last two must leave the word unchanged.
INSTANTIATE_TEST_SUITE_P(Words, FlagHelpers,
                         ::testing::Values(FlagCase{0x00FF, 0x0003, false, 0x00FC},
                                           FlagCase{0x00FF, 0x0100, true, 0x01FF},
                                           FlagCase{0x00FF, 0x0001, true, 0x00FF},
                                           FlagCase{0x0000, 0x8000, false, 0x0000}));

TEST(FlagHelpers, WorkOnAWordInsideAPackedRecord) {
    EXENTRY entry{};
    entry.flags = 0x40000000u;
    // The field is reached through its byte offset in the packed record, where its address need
    // not be aligned for uint32_t; 0x40000000 with 0x00200000 set gives 0x40200000.
    uint32_t* flags = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&entry) + offsetof(EXENTRY, flags));
    __NCBase::Set32BitFlag(flags, 0x00200000u, true);
    EXPECT_EQ(entry.flags, 0x40200000u);
}

class NamedInciOther : public FixedRecord<__NCInciOther> {};

// The FixedRecord instantiations report their base's name, or a further ancestor's: the inci
// family reports "__NCOther", and DynamicRecord reports "__NCBaseData".
TEST(ClassNames, ClassesReportTheirOwnOrTheirAncestorsName) {
    FixedRecord<__NCNoInciOther> noInci;
    FixedRecord<__NCInciOther> inci;
    FixedRecord<__NCGlobals> globals;
    FixedRecord<__NCCellDetail> cellDetail;
    DynamicRecord dynamic;
    NCIteratorHandler handler;
    __NCCollection collection;
    NCMusicRegion region;
    NCCell cell;
    NCCells cells;
    const std::vector<std::pair<const __NCBase*, std::string>> cases = {
        {&noInci, "__NCNoInciOther"}, {&inci, "__NCOther"},       {&globals, "__NCGlobals"},
        {&cellDetail, "__NCCellDetail"}, {&dynamic, "__NCBaseData"}, {&handler, "NCIteratorHandler"},
        {&collection, "__NCCollection"}, {&region, "NCMusicRegion"}, {&cell, "NCCell"},
        {&cells, "NCCells"}};
    for (const auto& c : cases) EXPECT_EQ(c.first->ClassName(), c.second);
}
