// Expressions against the substitute host: visibility by staff list in each
// mode, the expressions of a cell, text expression definitions with their
// text chain and dump, MIDI expressions walked over a region.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "documents/scorefile/score_file.h"
#include "dump_lines.h"
#include "framework/expressions.h"
#include "simhost/document.h"
#include "simhost/expressions.h"
#include "simhost/simhost.h"
#include "test_records.h"

using simhost::Callback;

namespace {

void PutExpression(uint16_t measure, int16_t inci, uint16_t definition, int16_t staff, uint16_t flags = 0,
                   uint16_t staffList = 0) {
    EDTExpression record{};
    record.definition = definition;
    record.staff = staff;
    record.flags = flags;
    record.staffList = staffList;
    Records().PutRecord(NX_TAG_EXPRESSION, simhost::OtherKey(measure, inci), record);
}

// Writes one element per staff, with the inci equal to the staff's position in the vector, so a
// list of n staves fills incis 0 to n-1. An empty vector writes nothing.
void PutStaffList(uint32_t tag, uint16_t list, const std::vector<int16_t>& staves) {
    for (size_t i = 0; i < staves.size(); ++i) {
        EDTStaffListElement element{};
        element.staff = staves[i];
        Records().PutRecord(tag, simhost::OtherKey(list, static_cast<int16_t>(i)), element);
    }
}

// With terminated false, the description goes in without its closing zero, which
// DumpsStayInsideTheRecord relies on.
std::vector<uint8_t> DefinitionBytes(uint16_t textBlock, uint16_t category, const std::string& description,
                                     bool terminated = true) {
    return simhost::TextExpressionDefRecord(textBlock, category, description, terminated);
}

// Keys the record as (staff, measure, inci), so a cell built as NCCell(measure, staff) finds it.
// The tests treat status 0xB0 as a controller and the default 0x90 as not one.
void PutMidi(int16_t staff, int16_t measure, int16_t inci, int32_t position, uint8_t status = 0x90,
             int16_t controller = 0, int16_t value = 0) {
    EDTMidiExpression record{};
    record.position = position;
    record.status = status;
    record.controller = controller;
    record.value = value;
    Records().PutRecord(NX_TAG_MIDI_EXPRESSION,
                        simhost::DetailKey(static_cast<uint16_t>(staff), static_cast<uint16_t>(measure), inci), record);
}

// Takes ownership of the returned string and deletes it. A null result gives "<null>", so an
// expectation of "" fails on null as well as on wrong text.
std::string TextOf(NCString* string) {
    std::unique_ptr<NCString> owned(string);
    return owned == nullptr ? "<null>" : owned->GetCString();
}

class ExpressionRecords : public ::testing::Test {
protected:
    // Each test starts from an empty document and an empty call log.
    void SetUp() override { simhost::Reset(); }
};

}  // namespace

// Every list kind holds list 5 with different staves, so a case can only pass if the mode picked
// the right kind: mode 1 finds staff 8, mode 2 finds staff 10 and mode 3 finds staff 11. Modes 7
// and -1 behave like mode 0.
TEST_F(ExpressionRecords, VisibilityFollowsTheStaffListOfTheMode) {
    // Expression on staff 3 with staff list 5; each record kind holds list 5
    // with other staves.
    PutStaffList(NX_TAG_STAFFLIST_DC, 5, {7, 9});
    PutStaffList(NX_TAG_STAFFLIST_DC_LOWER, 5, {8});
    PutStaffList(NX_TAG_STAFFLIST_IO, 5, {10});
    PutStaffList(NX_TAG_STAFFLIST_IO_LOWER, 5, {11});
    PutExpression(1, 0, 1, 3, 0, 5);
    PutExpression(1, 1, 1, 3, 0, 0);
    struct Case {
        int16_t inci;
        int mode;
        int16_t staff;
        bool visible;
        size_t listLoads;  // NX_LoadEData calls for the list
    };
    // The load counts equal the list length plus one: {7, 9} costs 3 calls and {8} costs 2, even
    // when the match is the first element. The whole list is read up to the first missing inci.
    // The expression's own staff 3 answers with no load, as does an expression with list 0.
    const std::vector<Case> cases = {
        {0, 0, 7, true, 3},  {0, 0, 9, true, 3},  {0, 0, 8, false, 3}, {0, 0, 3, true, 0},  {0, 1, 8, true, 2},
        {0, 1, 7, false, 2}, {0, 2, 10, true, 2}, {0, 3, 11, true, 2}, {0, 3, 7, false, 2}, {0, 7, 9, true, 3},
        {0, 7, 8, false, 3}, {0, -1, 7, true, 3}, {1, 0, 3, true, 0},  {1, 0, 7, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("inci " + std::to_string(c.inci) + ", mode " + std::to_string(c.mode) + ", staff " +
                     std::to_string(c.staff));
        NCExpression expression;
        // A fresh expression is loaded for each case from measure 1, at the case's inci.
        ASSERT_TRUE(expression.Load(1, c.inci));
        // Clearing after the load keeps the expression's own load out of the count, so only the
        // staff list reads are counted.
        simhost::ClearCallLog();
        EXPECT_EQ(expression.IsVisibleOnStaff(c.staff, c.mode), c.visible);
        EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), c.listLoads);
    }
}

// Measure 6 has incis 0, 1, 3 and 4, with nothing at 2. Inci 4 would reach staff 4 through list 2,
// but it lies behind the gap, so it must not appear.
TEST_F(ExpressionRecords, LoadAllInCellStopsAtTheFirstGapAndSkipsOtherStaves) {
    PutStaffList(NX_TAG_STAFFLIST_DC, 2, {4});
    PutExpression(6, 0, 10, 1);        // staff 1 only
    PutExpression(6, 1, 11, 4);        // staff 4
    PutExpression(6, 3, 13, 4);        // behind the gap at inci 2
    PutExpression(6, 4, 14, 1, 0, 2);  // likewise
    PutExpression(7, 0, 20, 4);        // another measure
    struct Case {
        const char* what;
        int16_t staff;
        std::vector<uint16_t> definitions;
    };
    const std::vector<Case> cases = {
        {"staff 4 skips inci 0, stops before inci 3", 4, {11}},
        {"staff 1", 1, {10}},
        {"a staff without expressions", 9, {}},
    };
    NCExpressions expressions;
    // The same collection is reused for every case. The exact vectors expected below show that
    // each LoadAllInCell replaces what the last one loaded.
    expressions.SetCustomTag(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cell is measure 6 on the case's staff.
        NCCell cell(6, c.staff);
        expressions.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_MODE_DC, NOTAVO_FRAMEWORK_VERSION);
        std::vector<uint16_t> definitions;
        for (int32_t i = 0; i < expressions.GetCount(); ++i) {
            definitions.push_back(expressions.GetExpressionAt(i)->GetDefinitionID());
        }
        EXPECT_EQ(definitions, c.definitions);
    }
    // A null cell must leave the collection empty instead of failing.
    expressions.LoadAllInCell(nullptr, 0, NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(expressions.GetCount(), 0);
}

TEST_F(ExpressionRecords, TheTextComesThroughTextBlockAndTheExpressionRawText) {
    // The chain runs from definition 4 to text block 8 to raw text 12. Raw text 12 exists under
    // two tags, and only the expression text tag may be followed.
    Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(4), DefinitionBytes(8, 0xC005, "loud"));
    PutTextBlock(8, 12);
    PutRawText(NX_TAG_EXPRESSION_TEXT, 12, TextBytes("^font(Sans,12)ff^^x"));
    PutRawText(NX_TAG_RAW_TEXT, 12, TextBytes("wrong kind"));
    PutExpression(1, 0, 4, 1);

    NCExpression expression;
    ASSERT_TRUE(expression.Load(1, 0));
    std::unique_ptr<NCTextExpressionDef> definition(expression.CreateTextExpressionDef());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetItemNo(), 4);
    EXPECT_EQ(definition->GetTextBlockID(), 8);
    // The category word 0xC005 reads as ID 5, so its two high bits are not part of the ID.
    // DumpsStayInsideTheRecord shows the same with 0x3FFF reading as 16383.
    EXPECT_EQ(definition->GetCategoryID(), 5);
    EXPECT_EQ(definition->GetDescription(), "loud");

    // The raw string comes back with its tags. TrimVarnelTags then drops "^font(Sans,12)" and
    // turns "^^" into "^", giving "ff^x".
    std::unique_ptr<NCString> text(definition->CreateTextString());
    EXPECT_STREQ(text->GetCString(), "^font(Sans,12)ff^^x");
    text->TrimVarnelTags();
    EXPECT_STREQ(text->GetCString(), "ff^x");

    // The dump prints the raw string untrimmed, and 39 is the loaded size of a record holding a
    // four-letter description.
    EXPECT_EQ(DumpLinesWithoutAddress(*definition),
              (std::vector<std::string>{"======== DebugDump === Class Name: NCTextExpressionDef ========",
                                        "Loaded size:  39", "dataid.other.cmper:  4", "Description:  loud",
                                        "Category ID:  5", "Rawstring:  ^font(Sans,12)ff^^x"}));
}

TEST_F(ExpressionRecords, ABrokenTextChainGivesTheEmptyText) {
    // Raw text 0 and text block 0 exist: a chain that fell back to 0 would
    // find them.
    PutTextBlock(0, 0);
    PutRawText(NX_TAG_EXPRESSION_TEXT, 0, TextBytes("stale"));
    // Text block 2 points at raw text 30, which is missing. The result must be empty, not the
    // "stale" text under number 0.
    PutTextBlock(2, 30);  // no raw text 30
    // Raw text 31 exists only under the plain raw text tag, so the expression text tag finds
    // nothing.
    PutTextBlock(3, 31);
    PutRawText(NX_TAG_RAW_TEXT, 31, TextBytes("txbl only"));
    Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(1), DefinitionBytes(9, 0, ""));  // no text block 9
    Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(2), DefinitionBytes(2, 0, ""));
    Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(3), DefinitionBytes(3, 0, ""));
    Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(5), {0});  // a record too short for its text block word
    // Number 6 has no record at all. Load's result is ignored, because every case must still give
    // empty text.
    for (uint16_t number : {1, 2, 3, 5, 6 /* missing */}) {
        SCOPED_TRACE(number);
        NCTextExpressionDef definition;
        definition.Load(number);
        // The text must be empty, not null, because TextOf would turn null into "<null>".
        EXPECT_EQ(TextOf(definition.CreateTextString()), "");
    }
    NCTextExpressionDef neverLoaded;
    // A definition that never had Load called gives empty text too.
    EXPECT_EQ(TextOf(neverLoaded.CreateTextString()), "");
}

TEST_F(ExpressionRecords, CreateTextExpressionDefByFlagAndLoad) {
    Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(4), DefinitionBytes(0, 0, "d"));
    // With NX_EXPRESSION_NOT_TEXT set, no definition is created and no callback is made.
    PutExpression(1, 0, 4, 1, NX_EXPRESSION_NOT_TEXT);
    // 0xDFFF sets every bit except 0x2000, and the definition still loads. So none of the other
    // flag bits stops the creation.
    PutExpression(1, 1, 4, 1, 0xDFFF);
    PutExpression(1, 2, 6, 1);  // no definition 6
    NCExpression expression;

    ASSERT_TRUE(expression.Load(1, 0));
    simhost::ClearCallLog();
    EXPECT_EQ(expression.CreateTextExpressionDef(), nullptr);
    EXPECT_TRUE(simhost::CallLog().empty()) << "nothing is created or asked";

    ASSERT_TRUE(expression.Load(1, 1));
    std::unique_ptr<NCTextExpressionDef> loaded(expression.CreateTextExpressionDef());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsLoaded());
    EXPECT_EQ(loaded->GetDescription(), "d");

    // A definition that does not load reads as empty and cannot be saved.
    ASSERT_TRUE(expression.Load(1, 2));
    // A definition number with no record still gives an object. It is unloaded and reads as empty.
    std::unique_ptr<NCTextExpressionDef> missing(expression.CreateTextExpressionDef());
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(missing->GetDescription(), "");
    EXPECT_EQ(missing->GetTextBlockID(), 0);
    EXPECT_FALSE(missing->Save());
}

TEST_F(ExpressionRecords, DumpsStayInsideTheRecord) {
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        std::string description;
        std::string category;
    };
    // Cutting at 27 bytes ends inside the category word, and the expectation for that case is
    // category 0, not a value read past the end.
    std::vector<uint8_t> cut = DefinitionBytes(0, 0x4003, "abc");
    cut.resize(27);  // ends inside the category word
    const std::vector<Case> cases = {
        {"description without its zero", DefinitionBytes(0, 0xC005, "unterminated", false), "", "5"},
        {"head only", DefinitionBytes(0, 7, "", false), "", "7"},
        {"cut in the category word", cut, "", "0"},
        {"empty description", DefinitionBytes(0, 0x3FFF, ""), "", "16383"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same key, so each Load reads only the current case's bytes.
        Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(1), c.record);
        NCTextExpressionDef definition;
        ASSERT_TRUE(definition.Load(1));
        const std::vector<std::string> lines = DumpLinesWithoutAddress(definition);
        ASSERT_EQ(lines.size(), 6u);
        // An unterminated description dumps as empty, so it is not read past the end of the
        // record.
        EXPECT_EQ(lines[3], "Description:  " + c.description);
        EXPECT_EQ(lines[4], "Category ID:  " + c.category);
        // No text block exists in this test, so the raw string line is always empty.
        EXPECT_EQ(lines[5], "Rawstring:  ");
    }
    NCTextExpressionDef empty;
    // A default-constructed definition still prints all six lines.
    EXPECT_EQ(DumpLinesWithoutAddress(empty).size(), 6u) << "a definition without a data block dumps too";
}

TEST_F(ExpressionRecords, ClonesOwnTheirRecords) {
    Records().Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(2), DefinitionBytes(5, 1, "soft"));
    auto definition = std::make_unique<NCTextExpressionDef>();
    ASSERT_TRUE(definition->Load(2));
    std::unique_ptr<__NCBaseData> clone(definition->CreateClone());
    // The original is destroyed before the clone is used. The clone's description, item number and
    // Save must therefore rest on its own copy of the record.
    definition.reset();
    auto* copy = dynamic_cast<NCTextExpressionDef*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDescription(), "soft");
    EXPECT_EQ(copy->GetItemNo(), 2);
    EXPECT_TRUE(copy->Save());
    // Saving from the clone writes back the full 39-byte record under key 2.
    EXPECT_EQ(simhost::CurrentDocument().records.Find(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(2))->size(), 39u);

    // Staff 1, measure 1, inci 0, position 64, a controller with number 7 and value 90.
    PutMidi(1, 1, 0, 64, 0xB0, 7, 90);
    NCCell cell(1, 1);
    NCMidiExpression midi;
    midi.SetCell(&cell);
    ASSERT_TRUE(midi.LoadFirst());
    std::unique_ptr<__NCBaseData> midiClone(midi.CreateClone());
    auto* midiCopy = dynamic_cast<NCMidiExpression*>(midiClone.get());
    ASSERT_NE(midiCopy, nullptr);
    // The clone does not keep the source's cell pointer, but it does keep the record's values.
    EXPECT_EQ(midiCopy->GetCell(), nullptr);
    EXPECT_EQ(midiCopy->GetControllerValue(), 90);
}

TEST_F(ExpressionRecords, MidiDumpShowsControllerLinesOnlyForControllers) {
    PutMidi(2, 3, 0, 480, 0x90);
    // Inci 1 in the same cell is a controller with a negative value, to check the sign in the
    // dump.
    PutMidi(2, 3, 1, 960, 0xB0, 7, -2);
    NCCell cell(3, 2);
    NCMidiExpression midi;
    midi.SetCell(&cell);
    ASSERT_TRUE(midi.LoadFirst());
    // Loaded size is 10 for each record. cmper1 is the staff and cmper2 the measure, matching
    // PutMidi's key order.
    const std::vector<std::string> common = {"======== DebugDump === Class Name: NCMidiExpression ========",
                                             "Loaded size:  10", "_dataid.detail.cmper1 2", "_dataid.detail.cmper2 3"};
    std::vector<std::string> note = common;
    note.insert(note.end(), {"_dataid.detail.inci 0", "Cell measure:  3", "Cell staff:  2", "Position:  480"});
    // A note-on record ends at its position, with no controller lines.
    EXPECT_EQ(DumpLinesWithoutAddress(midi), note);
    // LoadNext moves to inci 1 of the same cell.
    ASSERT_TRUE(midi.LoadNext());
    std::vector<std::string> controller = common;
    controller.insert(controller.end(),
                      {"_dataid.detail.inci 1", "Cell measure:  3", "Cell staff:  2", "Position:  960",
                       "Is Controller:  TRUE", "Controller number:  7", "Controller value:  -2"});
    EXPECT_EQ(DumpLinesWithoutAddress(midi), controller);
}

namespace {

// Collects the positions handed over; answers false from the stop-th call on.
class MidiLog : public NCIteratorHandler {
public:
    // Once the number of collected positions reaches stopAt, the call returns false and the walk
    // ends. The position that caused the stop is still recorded, and SIZE_MAX never stops.
    bool Iterate(__NCBase& object) override {
        auto& midi = dynamic_cast<NCMidiExpression&>(object);
        positions.push_back(midi.GetPosition());
        return positions.size() < stopAt;
    }
    std::vector<int32_t> positions;
    size_t stopAt = SIZE_MAX;
};

}  // namespace

// Going by the case comments, the region runs from measure 1, position 256, to measure 2, position
// 512, with both ends included. Position 1000 in measure 1 counts because measure 1 is not the end
// measure.
TEST_F(ExpressionRecords, MidiWalkHandsOverWhatLiesInsideTheRegion) {
    // Two staff slots and three measures are set up.
    simhost::CurrentDocument().staffBySlot = {1, 2};
    simhost::CurrentDocument().measureCount = 3;
    PutMidi(1, 1, 0, 0);  // before the start position
    PutMidi(1, 1, 1, 256);
    PutMidi(1, 1, 2, 1000);
    PutMidi(2, 1, 0, 300);  // staff 2 is outside the slots
    PutMidi(1, 2, 0, 512);
    PutMidi(1, 2, 1, 513);  // after the end position
    PutMidi(1, 2, 3, 100);  // behind the gap at inci 2
    PutMidi(1, 3, 0, 5);    // measure 3 is outside
    EREGION record = HostRegion(1, 256, 2, 512);
    NCMusicRegion region(&record);

    struct Case {
        const char* what;
        size_t stopAt;
        std::vector<int32_t> handed;
        int32_t cells;
    };
    // The returned count covers only cells walked to the end. Stopping on 256 gives 0. Stopping on
    // 512, the third position, finishes only measure 1's cell and gives 1.
    const std::vector<Case> cases = {
        {"every one inside", SIZE_MAX, {256, 1000, 512}, 2},
        {"stopped at the first", 1, {256}, 0},
        {"stopped in the second cell", 3, {256, 1000, 512}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiLog log;
        log.stopAt = c.stopAt;
        // A new browser is made for each case, so no walk state carries over.
        NCBrowserMidiExpressions browser;
        EXPECT_EQ(browser.ForEachInRegion(log, region), c.cells);
        EXPECT_EQ(log.positions, c.handed);
    }
    NCCell empty(3, 2);
    MidiLog log;
    // Measure 3 on staff 2 has no MIDI records, so the cell handler asks to go on and returns
    // true.
    EXPECT_TRUE(NCBrowserMidiExpressions().RegionIterateCellHandler(empty, log, region));
    EXPECT_EQ(NCBrowserMidiExpressions().FindFirst(log), nullptr);
    // The browser reports the base class name.
    EXPECT_STREQ(NCBrowserMidiExpressions().ClassName(), "__NCBrowserBase");
}

TEST_F(ExpressionRecords, AScoreFileCarriesTheWholeChain) {
    // Only the first expression can reach staff 3: it sits on staff 1 with staff list 2. The
    // second sits on staff 2 with no list.
    const char score[] = R"({
      "measures": 2, "staves": [1, 2, 3],
      "rawTexts": [{"number": 6, "tag": "txxp", "text": "^size(14)sf"}],
      "textBlocks": [{"number": 4, "rawText": 6}],
      "staffLists": [{"kind": "otdc", "number": 2, "staves": [3]}],
      "textExpressionDefinitions": [{"number": 1, "textBlock": 4, "category": 3, "description": "sforzando"}],
      "expressions": [{"measure": 2, "definition": 1, "staff": 1, "staffList": 2},
                      {"measure": 2, "definition": 1, "staff": 2, "flags": "0x2000"}],
      "midiExpressions": [{"measure": 2, "staff": 3, "position": 10, "status": "0xb0", "controller": 1, "value": 2}]
    })";
    std::string error;
    // The score is read into the current document, and the reader's error text is printed if it
    // fails.
    ASSERT_TRUE(scorefile::ReadScore(score, "chain.json", simhost::CurrentDocument(), error)) << error;

    NCCell cell(2, 3);
    NCExpressions expressions;
    // Exactly one expression is expected here, so staff list 2 must be found in the lower mode.
    expressions.LoadAllInCell(&cell, NCStaffListElement::STAFFLIST_MODE_DC_LOWER, NOTAVO_FRAMEWORK_VERSION);
    ASSERT_EQ(expressions.GetCount(), 1);
    std::unique_ptr<NCTextExpressionDef> definition(expressions.GetExpressionAt(0)->CreateTextExpressionDef());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetDescription(), "sforzando");
    EXPECT_EQ(definition->GetCategoryID(), 3);
    std::unique_ptr<NCString> text(definition->CreateTextString());
    // "^size(14)sf" trims to "sf".
    text->TrimVarnelTags();
    EXPECT_STREQ(text->GetCString(), "sf");

    NCMidiExpression midi;
    midi.SetCell(&cell);
    ASSERT_TRUE(midi.LoadFirst());
    // Status 0xb0 in the score makes this record a controller.
    EXPECT_TRUE(midi.IsController());
    EXPECT_EQ(midi.GetControllerValue(), 2);
}
