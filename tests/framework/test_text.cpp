// Strings, raw texts and text blocks: tag trimming, sign widening and the
// 8-bit copy, the raw text's size query and loads against the substitute
// host, saving a changed text at its own size, and a text reached through a
// text block, with the empty text wherever a load fails.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "framework/expressions.h"
#include "framework/text.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "test_records.h"

using simhost::Callback;

namespace {

std::string TextOf(NCString& text) { return text.GetCString(); }

std::string Owned(NCString* text) {
    std::unique_ptr<NCString> owned(text);
    EXPECT_NE(owned, nullptr);
    return owned == nullptr ? "<null>" : TextOf(*owned);
}

const std::vector<uint8_t>* StoredRawText(int16_t number) {
    return simhost::CurrentDocument().records.Find(NX_TAG_RAW_TEXT, simhost::OtherKey(static_cast<uint16_t>(number)));
}

class TextRecords : public ::testing::Test {
protected:
    void SetUp() override { simhost::Reset(); }
};

}  // namespace

TEST(TextString, TrimVarnelTagsRemovesTagsAndKeepsDoubledCarets) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"abc", "abc"},              // nothing to trim
        {"^^", "^"},                 // a doubled caret is a literal one
        {"^^^", "^"},                // ... and the third starts a tag that never closes
        {"a^size(12)b", "ab"},       // a tag runs through the first ")"
        {"a^b", "a"},                // an unclosed tag removes the rest
        {"ab^", "ab"},               // a caret standing last is dropped
        {"a)b", "a)b"},              // ")" outside a tag is text
        {"^x^^y)z", "z"},            // "^" inside a tag means nothing
        {"a^^b^f(1)^^c", "a^b^c"},   // literals and tags mixed
        {"", ""},
    };
    for (const Case& c : cases) {
        NCString text;
        text.SetCString(c.text);
        text.TrimVarnelTags();
        EXPECT_EQ(TextOf(text), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(text.GetLength(), static_cast<int32_t>(strlen(c.trimmed))) << '"' << c.text << '"';
    }
}

TEST(TextString, BytesAreWidenedWithTheirSignAndComeBack) {
    NCString text;
    text.SetCString("\xE9z\x7F\x80");
    ASSERT_EQ(text.GetLength(), 4);
    EXPECT_EQ(text.GetCharacters()[0], 0xFFE9);
    EXPECT_EQ(text.GetCharacters()[3], 0xFF80);
    EXPECT_TRUE(text.CharacterEquals(0, 0xFFE9));
    EXPECT_FALSE(text.CharacterEquals(0, 0x00E9));
    EXPECT_TRUE(text.CharacterEquals(2, 0x7F));
    EXPECT_FALSE(text.CharacterEquals(-1, 0xFFE9));
    EXPECT_FALSE(text.CharacterEquals(4, 0));
    EXPECT_EQ(std::string(text.GetCString()), "\xE9z\x7F\x80");
}

TEST(TextString, EachCStringIsAFreshCopyAndEmptyTextsHaveNoCharacters) {
    NCString text;
    text.SetCString("abc");
    const char* first = text.GetCString();
    const char* second = text.GetCString();
    EXPECT_NE(first, second);
    EXPECT_STREQ(second, "abc");
    text.SetCString("");
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_EQ(text.GetCharacters(), nullptr);
    text.SetCString(nullptr);
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_STREQ(text.GetCString(), "");
    EXPECT_STREQ(text.ClassName(), "__NCBase");
}

TEST_F(TextRecords, TheTagIsTheCustomTagWhenSet) {
    NCRawText raw;
    EXPECT_EQ(raw.Tag(), 0x7478626Cu);
    raw.SetCustomTag(NX_TAG_EXPRESSION_TEXT);
    EXPECT_EQ(raw.Tag(), 0x74787870u);
    EXPECT_TRUE(raw.IsDynamicSize());
    EXPECT_EQ(raw.CreateObject(NOTAVO_FRAMEWORK_VERSION), nullptr);
    EXPECT_FALSE(raw.LoadFirst());
}

TEST_F(TextRecords, TheSizeQueryAnswersTheTextWithItsZero) {
    PutRawText(NX_TAG_RAW_TEXT, 4, TextBytes("Violin I"));
    PutRawText(NX_TAG_EXPRESSION_TEXT, 4, TextBytes("dolce"));
    NCRawText raw;
    raw.GetDataID().other.cmper = 4;
    simhost::ClearCallLog();
    EXPECT_EQ(raw.DataSize(), 9);
    ASSERT_EQ(simhost::CountCalls(Callback::NX_LoadEData), 1u);
    const simhost::CallRecord& query = simhost::CallLog()[0];
    EXPECT_EQ(query.args[2], 0);  // no buffer
    EXPECT_EQ(query.version(), NOTAVO_FRAMEWORK_VERSION);
    raw.SetCustomTag(NX_TAG_EXPRESSION_TEXT);
    EXPECT_EQ(raw.DataSize(), 6);
    raw.GetDataID().other.cmper = 5;
    EXPECT_EQ(raw.DataSize(), 0);  // no such record
}

TEST_F(TextRecords, ALoadedRawTextGivesItsString) {
    PutRawText(NX_TAG_RAW_TEXT, 2, TextBytes("Fl\xFBte"));
    NCRawText raw;
    ASSERT_TRUE(raw.Load(2));
    EXPECT_EQ(raw.GetLoadedSize(), 6);
    std::unique_ptr<NCString> text(raw.CreateString());
    EXPECT_EQ(TextOf(*text), "Fl\xFBte");
    EXPECT_TRUE(text->CharacterEquals(2, 0xFFFB));
    // The string outlives the record object.
    raw.ClearData();
    EXPECT_EQ(TextOf(*text), "Fl\xFBte");
}

TEST_F(TextRecords, AFailedLoadGivesTheEmptyText) {
    PutRawText(NX_TAG_RAW_TEXT, 1, TextBytes("Oboe"));
    NCRawText raw;
    ASSERT_TRUE(raw.Load(1));
    EXPECT_FALSE(raw.Load(3));
    EXPECT_EQ(raw.GetLoadedSize(), 0);
    EXPECT_EQ(Owned(raw.CreateString()), "");
    EXPECT_FALSE(raw.Save());
    NCRawText never;
    EXPECT_EQ(Owned(never.CreateString()), "");
}

TEST_F(TextRecords, ATextDeliveredWithoutItsZeroStillEndsInTheBlock) {
    PutRawText(NX_TAG_RAW_TEXT, 1, {'H', 'o', 'r', 'n'});
    NCRawText raw;
    ASSERT_TRUE(raw.Load(1));
    EXPECT_EQ(Owned(raw.CreateString()), "Horn");
}

TEST_F(TextRecords, SavingAChangedTextWritesItAtItsOwnSize) {
    // Longer and shorter than the record the host holds: neither is cut nor
    // padded with bytes from beyond the new text.
    for (const std::string& replacement : {std::string("Violoncello solo"), std::string("Vc")}) {
        SCOPED_TRACE(replacement);
        PutRawText(NX_TAG_RAW_TEXT, 7, TextBytes("Cello"));
        NCRawText raw;
        ASSERT_TRUE(raw.Load(7));
        NCString text;
        text.SetCString(replacement.c_str());
        raw.SetText(&text);
        EXPECT_EQ(raw.GetLoadedSize(), 6);
        EXPECT_EQ(raw.GetBlockSize(), static_cast<int32_t>(replacement.size() + 1));
        ASSERT_TRUE(raw.Save());
        const std::vector<uint8_t>* stored = StoredRawText(7);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, TextBytes(replacement));
        NCRawText again;
        ASSERT_TRUE(again.Load(7));
        EXPECT_EQ(Owned(again.CreateString()), replacement);
    }
}

TEST_F(TextRecords, SaveAsWritesUnderTheNewNumberAndNeedsALoad) {
    PutRawText(NX_TAG_RAW_TEXT, 1, TextBytes("Tuba"));
    PutRawText(NX_TAG_RAW_TEXT, 2, TextBytes("x"));
    NCRawText raw;
    NCString text;
    text.SetCString("Bass Tuba");
    raw.SetText(&text);
    EXPECT_FALSE(raw.SaveAs(1));  // nothing loaded yet
    ASSERT_TRUE(raw.Load(1));
    raw.SetText(&text);
    ASSERT_TRUE(raw.SaveAs(2));
    EXPECT_EQ(*StoredRawText(2), TextBytes("Bass Tuba"));
    EXPECT_EQ(*StoredRawText(1), TextBytes("Tuba"));
}

TEST_F(TextRecords, CloneFromCopiesTheBlockAtItsOwnSize) {
    PutRawText(NX_TAG_RAW_TEXT, 3, TextBytes("Harp"));
    NCRawText raw;
    ASSERT_TRUE(raw.Load(3));
    NCRawText copy;
    copy.CloneFrom(raw);
    raw.ClearData();
    EXPECT_EQ(copy.GetBlockSize(), 5);
    EXPECT_EQ(Owned(copy.CreateString()), "Harp");
}

TEST_F(TextRecords, ATextBlockLeadsToItsRawText) {
    PutRawText(NX_TAG_RAW_TEXT, 12, TextBytes("^font(3)Clarinet in B^flat()"));
    PutRawText(NX_TAG_EXPRESSION_TEXT, 12, TextBytes("not this one"));
    PutTextBlock(5, 12);
    PutTextBlock(6, 13);  // names a raw text that is not there
    NCTextBlock block;
    ASSERT_TRUE(block.Load(5));
    EXPECT_EQ(block.GetRawTextID(), 12);
    std::unique_ptr<NCString> text(block.CreateRawTextString());
    EXPECT_EQ(TextOf(*text), "^font(3)Clarinet in B^flat()");
    text->TrimVarnelTags();
    EXPECT_EQ(TextOf(*text), "Clarinet in B");
    ASSERT_TRUE(block.Load(6));
    EXPECT_EQ(Owned(block.CreateRawTextString()), "");
}

TEST_F(TextRecords, TextBlockClonesAndDump) {
    PutTextBlock(5, -2);
    NCTextBlock block;
    ASSERT_TRUE(block.Load(5));
    std::unique_ptr<__NCBaseData> clone(block.CreateClone());
    auto* copy = dynamic_cast<NCTextBlock*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRawTextID(), -2);
    EXPECT_EQ(copy->GetLoadedSize(), 26);
    EXPECT_EQ(copy->GetItemNo(), 5);

    StdoutCapture capture;
    ASSERT_TRUE(capture.Active());
    block.DebugDump();
    std::istringstream dump(capture.Finish());
    std::vector<std::string> lines;
    for (std::string line; std::getline(dump, line);) {
        if (line.rfind("Data block: ", 0) != 0) lines.push_back(line);
    }
    const std::vector<std::string> expected = {"======== DebugDump === Class Name: NCTextBlock ========",
                                               "Loaded size:  26", "dataid.other.cmper:  5", "Raw text ID:  -2"};
    EXPECT_EQ(lines, expected);
}

namespace {

// A host whose size answer grows between the two questions of a load (the
// size to make the block, then the capacity of the load) and that fills
// whatever capacity it is given.
int gSizeQueries = 0;
int16_t GrowingSizeLoad(uint32_t, void*, void* buffer, int32_t* size, uint32_t) {
    if (buffer == nullptr) {
        *size = gSizeQueries++ == 0 ? 5 : 64;
        return 1;
    }
    memset(buffer, 'x', static_cast<size_t>(*size));
    return 1;
}

}  // namespace

TEST_F(TextRecords, ALoadNeverWritesPastTheBlockWhenTheHostsSizeGrows) {
    simhost::GetHandlers().NX_LoadEData = GrowingSizeLoad;
    // Both classes of dynamic size: a raw text and a text expression
    // definition. Each asks twice and takes no more than its block.
    NCRawText raw;
    NCTextExpressionDef definition;
    struct Case {
        const char* name;
        __NCBaseData& object;
        std::function<bool()> load;
    };
    for (const Case& c : {Case{"raw text", raw, [&] { return raw.Load(1); }},
                          Case{"text expression definition", definition, [&] { return definition.Load(1); }}}) {
        gSizeQueries = 0;
        ASSERT_TRUE(c.load()) << c.name;
        EXPECT_EQ(gSizeQueries, 2) << c.name;
        EXPECT_EQ(c.object.GetLoadedSize(), 5) << c.name;
    }
    EXPECT_EQ(Owned(raw.CreateString()), "xxxxx");
}
