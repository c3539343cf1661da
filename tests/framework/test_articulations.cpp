// Articulations and their definitions against the substitute host: the
// no-character rule on every reader, font names compared byte for byte, the
// automatic positioning side, the definition an articulation uses, clones
// saved back, ContainsID and the dumps.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "dump_lines.h"
#include "entry_fixtures.h"
#include "framework/articulations.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

// Font number that SetUp maps to "Solvane"; font 4 maps to "Solvane Wide", a longer name sharing
// the same start, so prefix matches can be told apart.
constexpr uint8_t kSolvane = 3;

// Each test starts from a reset host whose font table holds exactly these two entries, because the
// assignment after Reset replaces the whole table.
class Articulations : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::Reset();
        simhost::CurrentDocument().fonts = {{kSolvane, "Solvane"}, {4, "Solvane Wide"}};
    }
};

// Stores the record under the given number, then loads it into a fresh object. EXPECT_TRUE only
// records a failed load and the object is returned anyway, so the caller's own checks still run on
// whatever the failed load left behind.
std::unique_ptr<NCArticulationDef> Loaded(uint16_t number, const EDTArticulationDef& record) {
    PutDefinition(number, record);
    auto definition = std::make_unique<NCArticulationDef>();
    EXPECT_TRUE(definition->Load(number));
    return definition;
}

// The buffer is filled with 'x' first, so the returned text is exactly what GetMainSymbolFont
// wrote up to its terminator and nothing left over from a previous call.
std::string FontOf(const NCArticulationDef& definition) {
    char name[NCArticulationDef::kFontNameSize];
    memset(name, 'x', sizeof name);
    definition.GetMainSymbolFont(name);
    return name;
}

}  // namespace

TEST_F(Articulations, TheNoCharacterFlagHidesCharacterFontAndSize) {
    struct Case {
        uint8_t flags;
        uint8_t character;
        const char* font;
        uint8_t size;
    };
    // Other flag bits do not count; only bit 1 does.
    const std::vector<Case> cases = {{0x00, 46, "Solvane", 24}, {0xFD, 46, "Solvane", 24}, {0x02, 0, "", 0},
                                     {0xFF, 0, "", 0}};
    // Every case reloads definition number 1, overwriting the record of the case before.
    // SCOPED_TRACE prints the flags as a number; for example, 0xFD shows as 253, which is every
    // bit except 0x02.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        std::unique_ptr<NCArticulationDef> definition = Loaded(1, MakeDefinition(46, kSolvane, 24, c.flags));
        EXPECT_EQ(definition->GetMainSymbolChar(), c.character);
        EXPECT_EQ(definition->GetMainSymbolSize(), c.size);
        EXPECT_EQ(FontOf(*definition), c.font);
        // A hidden symbol reads as an empty font name, so the empty text matches it and "Solvane"
        // does not; a visible one answers the other way round.
        EXPECT_EQ(definition->IsMainSymbolFont(""), c.font[0] == '\0');
        EXPECT_EQ(definition->IsMainSymbolFont("Solvane"), c.font[0] != '\0');
    }
}

// With the flag set, only name[0] is written, so name[1] keeps its 'x'. The call log is cleared
// after the load, so the zero count covers GetMainSymbolFont alone: the font number is never
// looked up.
TEST_F(Articulations, NoCharacterWritesOnlyTheTerminatorAndAsksNoFont) {
    std::unique_ptr<NCArticulationDef> definition = Loaded(1, MakeDefinition(46, kSolvane, 24, NX_ARTICDEF_NO_CHARACTER));
    char name[NCArticulationDef::kFontNameSize];
    memset(name, 'x', sizeof name);
    simhost::ClearCallLog();
    definition->GetMainSymbolFont(name);
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(name[1], 'x');
    EXPECT_EQ(simhost::CountCalls(Callback::NX_FontNumToName), 0u);
}

TEST_F(Articulations, FontNamesCompareByteForByte) {
    std::unique_ptr<NCArticulationDef> definition = Loaded(1, MakeDefinition(46, kSolvane));
    // Case, a leading or trailing space, a prefix and the longer font 4 name all fail, so the
    // match is neither case-folded, trimmed nor a prefix test.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"Solvane", true}, {"solvane", false}, {"SOLVANE", false}, {"Solvane ", false},
        {" Solvane", false}, {"Solvan", false}, {"Solvane Wide", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(definition->IsMainSymbolFont(c.first), c.second) << '"' << c.first << '"';
    EXPECT_FALSE(definition->IsMainSymbolFont(nullptr));
    // The host's own spelling decides: a font named in other case never
    // matches the table's spelling.
    simhost::CurrentDocument().fonts[kSolvane] = "SOLVANE";
    // Only the host's table changed after the load, yet the same object now matches only the new
    // spelling, so the name is fetched from the host at each comparison.
    EXPECT_FALSE(definition->IsMainSymbolFont("Solvane"));
    EXPECT_TRUE(definition->IsMainSymbolFont("SOLVANE"));
}

// With a 300-character font name, the reader keeps the first 255 characters. Comparing against
// those 255 matches, but the full name does not, so the comparison is made against the shortened
// name.
TEST_F(Articulations, FontNamesFillAtMostTheBuffer) {
    const std::string longName(300, 'N');
    simhost::CurrentDocument().fonts[9] = longName;
    std::unique_ptr<NCArticulationDef> definition = Loaded(1, MakeDefinition(46, 9));
    EXPECT_EQ(FontOf(*definition), longName.substr(0, 255));
    EXPECT_TRUE(definition->IsMainSymbolFont(longName.substr(0, 255).c_str()));
    EXPECT_FALSE(definition->IsMainSymbolFont(longName.c_str()));
}

// Font 77 is not in the host table, so the definition has no name and matches only the empty text.
// With name lookups failing, even the known font 3 behaves the same way.
TEST_F(Articulations, AFontTheHostCannotNameMatchesOnlyTheEmptyText) {
    std::unique_ptr<NCArticulationDef> definition = Loaded(1, MakeDefinition(46, 77));
    EXPECT_TRUE(definition->IsMainSymbolFont(""));
    simhost::SetCallbackFailing(Callback::NX_FontNumToName, true);
    std::unique_ptr<NCArticulationDef> known = Loaded(2, MakeDefinition(46, kSolvane));
    EXPECT_TRUE(known->IsMainSymbolFont(""));
    EXPECT_FALSE(known->IsMainSymbolFont("Solvane"));
}

TEST_F(Articulations, AutoPosSideFollowsTheSideCodeOnlyWhileOn) {
    // Side code to expected side while the on bit (0x0008) is set; codes 5 to 7 give 0. For
    // example, side 2 written as 0xFFFA must give 5.
    const int32_t expectedOn[8] = {2, 3, 5, 4, 1, 0, 0, 0};
    for (uint16_t side = 0; side < 8; ++side) {
        NCArticulationDef definition;
        definition.GetRecord().autoPosWord = side;
        EXPECT_EQ(definition.GetAutoPosSide(), 0) << "off, side " << side;
        // Bits above the side code and the on bit do not count.
        definition.GetRecord().autoPosWord = static_cast<uint16_t>(0xFFF0 | 0x0008 | side);
        EXPECT_EQ(definition.GetAutoPosSide(), expectedOn[side]) << "on, side " << side;
    }
}

// Definitions 5 and 0xFFFE are stored so that each ID can be told apart by its symbol: 62 for one,
// 172 for the other.
TEST_F(Articulations, CreateArticulationDefLoadsTheDefinitionItUses) {
    PutDefinition(5, MakeDefinition(62, kSolvane));
    EDTArticulationDef high = MakeDefinition(172, 4);
    PutDefinition(0xFFFE, high);
    NCArticulation articulation;
    articulation.SetArticID(5);
    std::unique_ptr<NCArticulationDef> definition(articulation.CreateArticulationDef());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetItemNo(), 5);
    EXPECT_EQ(definition->GetMainSymbolChar(), 62);
    EXPECT_EQ(definition->GetVersion(), NOTAVO_FRAMEWORK_VERSION);
    // The ID is taken as an unsigned number.
    articulation.SetArticID(-2);
    definition.reset(articulation.CreateArticulationDef());
    EXPECT_EQ(definition->GetItemNo(), 0xFFFE);
    EXPECT_EQ(definition->GetMainSymbolChar(), 172);
}

// Covers two objects for the missing record 6: one that first held definition 5 and was then
// reloaded, and one created fresh. Both must end with loaded size 0, zero fields, and a failing
// Save.
TEST_F(Articulations, AMissingDefinitionReadsAsZerosAndCannotBeSaved) {
    PutDefinition(5, MakeDefinition(62, kSolvane, 24));
    NCArticulation articulation;
    articulation.SetArticID(5);
    std::unique_ptr<NCArticulationDef> definition(articulation.CreateArticulationDef());
    articulation.SetArticID(6);
    // A definition object that held a record before is cleared by the load.
    definition->Load(6);
    std::unique_ptr<NCArticulationDef> missing(articulation.CreateArticulationDef());
    for (NCArticulationDef* d : {definition.get(), missing.get()}) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetLoadedSize(), 0);
        EXPECT_EQ(d->GetMainSymbolChar(), 0);
        EXPECT_EQ(d->GetMainSymbolSize(), 0);
        EXPECT_FALSE(d->Save());
    }
}

// Two articulations are stored under entry 8; StandaloneEntry(8) supplies the entry number that
// LoadAll reads them by, and `before` keeps the stored bytes of inci 0.
TEST_F(Articulations, ASavedCloneWritesTheSameBytesBack) {
    PutArticulation(8, 0, MakeArticulation(5, 12, -30));
    PutArticulation(8, 1, MakeArticulation(6));
    StandaloneEntry entry(8);
    NCArticulations articulations;
    articulations.SetEntry(entry.Entry());
    articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    ASSERT_EQ(articulations.GetCount(), 2);
    const std::vector<uint8_t> before = *Records().Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(8, 0));
    std::unique_ptr<__NCBaseData> clone(articulations.GetArticulationAt(0)->CreateClone());
    auto* copy = dynamic_cast<NCArticulation*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone's data block must be its own record, not the block of the articulation it was
    // cloned from.
    EXPECT_EQ(copy->GetDataBlock(), &copy->GetRecord());
    // Overwrite the record, then save the clone under the first one's key.
    PutArticulation(8, 0, MakeArticulation(99));
    ASSERT_TRUE(copy->Save());
    // The record was overwritten after cloning, so matching `before` proves Save wrote the clone's
    // copied bytes under the original key.
    EXPECT_EQ(*Records().Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(8, 0)), before);
}

// Before any Add, the collection answers false. Negative IDs and IDs above 255 are found, and 7 is
// not mistaken for -7.
TEST_F(Articulations, ContainsIDLooksAtEveryArticulation) {
    NCArticulations articulations;
    EXPECT_FALSE(articulations.ContainsID(0));
    for (int16_t id : {4, -7, 300}) {
        auto* articulation = new NCArticulation;
        articulation->SetArticID(id);
        articulations.Add(articulation);
    }
    for (int16_t id : {4, -7, 300}) EXPECT_TRUE(articulations.ContainsID(id)) << id;
    for (int16_t id : {0, 7, 44}) EXPECT_FALSE(articulations.ContainsID(id)) << id;
}

TEST_F(Articulations, DefinitionDumpAppliesTheNoCharacterRule) {
    std::unique_ptr<NCArticulationDef> plain = Loaded(3, MakeDefinition(46, kSolvane, 24));
    // Loaded size 48 is the size of the stored definition record; the address line is dropped by
    // DumpLinesWithoutAddress.
    EXPECT_EQ(DumpLinesWithoutAddress(*plain), (std::vector<std::string>{
                                    "======== DebugDump === Class Name: NCArticulationDef ========",
                                    "Loaded size:  48",
                                    "dataid.other.cmper:  3",
                                    "Main symbol char:  46",
                                    "Main symbol font name:  Solvane",
                                    "Main symbol size:  24",
                                }));
    std::unique_ptr<NCArticulationDef> hidden = Loaded(4, MakeDefinition(46, kSolvane, 24, NX_ARTICDEF_NO_CHARACTER));
    // With the flag set, the dump prints the same zero character, empty font name and zero size
    // that the readers return.
    EXPECT_EQ(DumpLinesWithoutAddress(*hidden), (std::vector<std::string>{
                                     "======== DebugDump === Class Name: NCArticulationDef ========",
                                     "Loaded size:  48",
                                     "dataid.other.cmper:  4",
                                     "Main symbol char:  0",
                                     "Main symbol font name:  ",
                                     "Main symbol size:  0",
                                 }));
}

TEST_F(Articulations, ArticulationDumpShowsKeyAndPlacement) {
    // Entry number 70000 needs more than 16 bits, so the dump must print it whole; the two
    // positions check signed output.
    PutArticulation(70000, 2, MakeArticulation(5, -12, 30));
    NCArticulation articulation;
    ASSERT_TRUE(articulation.Load(70000, 2));
    EXPECT_EQ(DumpLinesWithoutAddress(articulation), (std::vector<std::string>{
                                           "======== DebugDump === Class Name: NCArticulation ========",
                                           "Loaded size:  10",
                                           "_dataid.entryDetail.entryNumber:  70000",
                                           "_dataid.entryDetail.inci:  2",
                                           "Articulation ID:  5",
                                           "Horizontal position:  -12",
                                           "Vertical position:  30",
                                       }));
}

namespace {

// An articulation class of a plug-in of its own, and an object of no
// articulation class, in collections that expect articulations.
class OwnArticulation : public NCArticulation {
public:
    OwnArticulation() : NCArticulation(NOTAVO_FRAMEWORK_VERSION) {}
};
class OwnDefinition : public NCArticulationDef {
public:
    OwnDefinition() : NCArticulationDef(NOTAVO_FRAMEWORK_VERSION) {}
};

}  // namespace

// The typed accessors answer exact classes quickly and must still answer
// derived classes, and null for anything else.
TEST(ArticulationCollections, TypedAccessorsAnswerDerivedClassesAndNullForOthers) {
    // The collection holds an exact articulation, a derived one, a definition and a null slot;
    // index 4 is past the end.
    NCArticulations articulations;
    auto* exact = new NCArticulation(NOTAVO_FRAMEWORK_VERSION);
    auto* derived = new OwnArticulation;
    articulations.Add(exact);
    articulations.Add(derived);
    articulations.Add(new NCArticulationDef(NOTAVO_FRAMEWORK_VERSION));
    articulations.Add(nullptr);
    EXPECT_EQ(articulations.GetArticulationAt(0), exact);
    EXPECT_EQ(articulations.GetArticulationAt(1), derived);
    EXPECT_EQ(articulations.GetArticulationAt(2), nullptr) << "a definition is no articulation";
    EXPECT_EQ(articulations.GetArticulationAt(3), nullptr) << "an empty slot";
    EXPECT_EQ(articulations.GetArticulationAt(4), nullptr) << "past the end";

    // The reverse check: an articulation in a definitions collection gives null, while a derived
    // definition is returned.
    NCArticulationDefs definitions;
    auto* ownDefinition = new OwnDefinition;
    definitions.Add(new NCArticulation(NOTAVO_FRAMEWORK_VERSION));
    definitions.Add(ownDefinition);
    EXPECT_EQ(definitions.GetArticulationDefAt(0), nullptr);
    EXPECT_EQ(definitions.GetArticulationDefAt(1), ownDefinition);
}
