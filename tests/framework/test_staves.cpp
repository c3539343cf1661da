// Staves, staff lists, clefs and keys against the substitute host: the
// transposition word in both forms, the staff dump, the full name through a
// text block (empty when a load fails), the current staff setting at an
// entry and its refusing number-based operations, the record kind each
// staff-list mode reads, clef definitions and key signature counts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "dump_lines.h"
#include "framework/noteentries.h"
#include "framework/staves.h"
#include "pdk/platform.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "test_records.h"

namespace {

// Zeroes the record before filling the fields the tests use, so every other byte has a known
// value.
EDTStaff StaffRecord(uint16_t transposition, uint16_t nameBlock = 0) {
    EDTStaff record{};
    record.transposition = transposition;
    record.fullNameTextBlock = nameBlock;
    record.reserved0[3] = 0x5A;  // a carried byte that must travel along
    return record;
}

// Builds the three-step chain a full name follows: the staff record names a text block, which
// names the raw text that holds the name.
void PutNamedStaff(uint16_t staff, uint16_t textBlock, int16_t rawText, const char* name) {
    Records().PutRecord(NX_TAG_STAFF, simhost::OtherKey(staff), StaffRecord(0, textBlock));
    PutTextBlock(textBlock, rawText);
    PutRawText(NX_TAG_RAW_TEXT, static_cast<uint16_t>(rawText), TextBytes(name));
}

// Takes ownership of the returned string and frees it. A null result yields "<null>", which no
// expectation matches, rather than a crash.
std::string TakeText(NCString* text) {
    std::unique_ptr<NCString> owned(text);
    EXPECT_NE(owned, nullptr);
    return owned == nullptr ? "<null>" : owned->GetCString();
}

// One note entry at a staff, measure and position, in a frame of the test's.
class PlacedEntry {
public:
    // The staff number goes into the frame's slot field. The entry is built on the frame's only
    // record: entry number 1 at the given position.
    PlacedEntry(int16_t staff, int16_t measure, int32_t position) {
        record.entryNumber = 1;
        record.durationPos = position;
        frame.staffSlot = staff;
        frame.meas = measure;
        frame.entries = &record;
        frame.entryCount = 1;
        entry = std::make_unique<NCNoteEntry>(&frame, 0, nullptr);
    }
    NCNoteEntry* Entry() { return entry.get(); }

private:
    // record and frame are declared before entry, so entry, which points at them, is destroyed
    // first.
    EXENTRY record{};
    EXTGF2005a frame{};
    std::unique_ptr<NCNoteEntry> entry;
};

class StaffRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { simhost::Reset(); }
};

}  // namespace

TEST(StaffTransposition, BothFormsAreReadWithTheirSign) {
    struct Case {
        const char* what;
        uint16_t word;
        int16_t alteration;
        int16_t interval;
    };
    // In the chromatic form (0x2000 set in every chromatic case), the low byte is a signed
    // interval and bits 8 to 11 form a four-bit signed alteration: 0x2F3E gives 0x3E = 62 and 0xF
    // = -1. In the diatonic form the low six bits are the alteration and the next six the
    // interval, each six-bit signed: 0x07E0 gives 32, read as -32, and 31.
    const Case cases[] = {
        {"chromatic, alteration 15 is -1, interval 62", 0x2F3E, -1, 62},
        {"chromatic, interval 0xF8 is -8", 0x20F8, 0, -8},
        {"chromatic, alteration 7 and interval 127 stay positive", 0xA77F, 7, 127},
        {"diatonic, 63 and 63 are -1 and -1", 0x0FFF, -1, -1},
        {"diatonic, alteration 1, interval 1", 0x0041, 1, 1},
        {"diatonic, alteration 32 is -32, interval 31", 0x07E0, -32, 31},
        {"no transposition", 0x0000, 0, 0},
        {"only the simplify bit: diatonic with zero fields", 0x4000, 0, 0},
    };
    for (const Case& c : cases) {
        NCStaff staff;
        // Only the word is set, so the getters decode that word, not a loaded record.
        staff.SetTransposition(c.word);
        EXPECT_EQ(staff.GetTransposeAlteration(), c.alteration) << c.what;
        EXPECT_EQ(staff.GetTransposeInterval(), c.interval) << c.what;
    }
}

TEST(StaffTransposition, TheDumpShowsEveryBitAndBothFields) {
    struct Case {
        uint16_t word;
        std::vector<std::string> transpositionLines;
    };
    // 0xC000 is not chromatic and shows Set to clef TRUE with Simplify key FALSE. 0x0000 and
    // 0x2F3E show Simplify key TRUE, so that line reads TRUE exactly when 0x4000 is clear.
    const Case cases[] = {
        {0x2F3E,
         {"Transposition:  TRUE", "Chromatic Transposition: TRUE", "Transposition - Set to clef:  FALSE",
          "Transposition - Simplify key:  TRUE", "Transposition - Alteration:  -1", "Transposition - Interval:  62"}},
        {0x0000,
         {"Transposition:  FALSE", "Chromatic Transposition: FALSE", "Transposition - Set to clef:  FALSE",
          "Transposition - Simplify key:  TRUE", "Transposition - Alteration:  0", "Transposition - Interval:  0"}},
        {0xC000,
         {"Transposition:  TRUE", "Chromatic Transposition: FALSE", "Transposition - Set to clef:  TRUE",
          "Transposition - Simplify key:  FALSE", "Transposition - Alteration:  0", "Transposition - Interval:  0"}},
    };
    for (const Case& c : cases) {
        NCStaff staff;
        // The dump prints the cmper, so it is set to a known 3.
        staff.GetDataID().other.cmper = 3;
        staff.SetTransposition(c.word);
        // The staff was never loaded, hence a loaded size of 0.
        std::vector<std::string> expected = {"======== DebugDump === Class Name: NCStaff ========", "Loaded size:  0",
                                             "dataid.other.cmper:  3"};
        expected.insert(expected.end(), c.transpositionLines.begin(), c.transpositionLines.end());
        EXPECT_EQ(DumpLinesWithoutAddress(staff), expected) << std::hex << c.word;
    }
}

TEST_F(StaffRecordsTest, TheFullNameComesThroughTheTextBlockAndItsRawText) {
    PutNamedStaff(3, 20, 41, "^font(Solvane)Violin I");
    NCStaff staff;
    // Loading staff 3 brings in its text block number, 20.
    ASSERT_TRUE(staff.Load(3));
    EXPECT_EQ(staff.GetFullNameTextBlockID(), 20);
    std::unique_ptr<NCString> name(staff.CreateFullNameString());
    ASSERT_NE(name, nullptr);
    // The raw text starts with a font tag; trimming it leaves only the name.
    name->TrimVarnelTags();
    EXPECT_STREQ(name->GetCString(), "Violin I");
}

TEST_F(StaffRecordsTest, AFullNameWhoseChainBreaksIsEmpty) {
    // Raw text 0 exists: a text block that fails to load must not lead there.
    Records().Put(NX_TAG_RAW_TEXT, simhost::OtherKey(0), {'S', 't', 'a', 'l', 'e', 0});
    // Staff 1 names block 20 and raw text 41; raw text 41 is then erased.
    PutNamedStaff(1, 20, 41, "Viola");
    Records().Erase(NX_TAG_RAW_TEXT, simhost::OtherKey(41));

    struct Case {
        const char* what;
        uint16_t textBlock;
    };
    // Block 99 does not exist, and block 20 exists but points at the erased raw text 41. Both must
    // give an empty string, not the text stored under raw text 0.
    const Case cases[] = {{"the text block is missing", 99}, {"its raw text is missing", 20}};
    for (const Case& c : cases) {
        NCStaff staff;
        staff.SetFullNameTextBlockID(c.textBlock);
        EXPECT_EQ(TakeText(staff.CreateFullNameString()), "") << c.what;
    }
}

TEST_F(StaffRecordsTest, TheCurrentSpecIsAskedForAtTheEntrysPlace) {
    // The host's answer is the host's business; what is asked matters here.
    static uint32_t askedTag;
    static _dataid askedKey;
    simhost::GetHandlers().NX_LoadEData = [](uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t) -> int16_t {
        askedTag = tag;
        memcpy(&askedKey, key, sizeof askedKey);
        EDTStaff record = StaffRecord(0x2F3E);
        // A null buffer is a size query; the size is reported in either case.
        if (buffer != nullptr) memcpy(buffer, &record, sizeof record);
        *size = sizeof record;
        return 1;
    };
    PlacedEntry entry(2, 3, 1536);
    NCCurrentStaffSpec current;
    ASSERT_TRUE(current.Load(entry.Entry()));
    // The current spec is read under its own tag, which differs from the staff tag reported by the
    // clone below.
    EXPECT_EQ(askedTag, 0x534F5343u);
    int16_t staff, measure;
    int32_t position;
    // The key packs staff, measure and position at byte offsets 0, 2 and 4, matching the entry's
    // staff 2, measure 3 and position 1536.
    memcpy(&staff, askedKey.bytes, sizeof staff);
    memcpy(&measure, askedKey.bytes + 2, sizeof measure);
    memcpy(&position, askedKey.bytes + 4, sizeof position);
    EXPECT_EQ(staff, 2);
    EXPECT_EQ(measure, 3);
    EXPECT_EQ(position, 1536);
    EXPECT_EQ(current.GetTransposeInterval(), 62);
    // The loaded size is what the handler reported, sizeof the staff record.
    EXPECT_EQ(current.GetLoadedSize(), 114);
    // Without an entry the load fails.
    EXPECT_FALSE(current.Load(static_cast<NCNoteEntry*>(nullptr)));
}

TEST_F(StaffRecordsTest, TheCurrentSpecIsTheOneInEffectBeforeAndAfterAChange) {
    Records().PutRecord(NX_TAG_STAFF, simhost::OtherKey(2), StaffRecord(0x0000));
    // A staff-spec change for staff 2 at measure 3, position 1024, with interval 62. Before that
    // point the staff record's interval of 0 applies.
    simhost::CurrentDocument().staffSpecs.Put(2, 3, 1024, BytesOf(StaffRecord(0x2F3E)));
    struct Case {
        const char* what;
        int16_t measure;
        int32_t position;
        int16_t interval;
    };
    const Case cases[] = {{"before the change: the staff's own record", 3, 1023, 0},
                          {"at the change", 3, 1024, 62},
                          {"in a later measure", 4, 0, 62}};
    for (const Case& c : cases) {
        PlacedEntry entry(2, c.measure, c.position);
        NCCurrentStaffSpec current;
        ASSERT_TRUE(current.Load(entry.Entry())) << c.what;
        EXPECT_EQ(current.GetTransposeInterval(), c.interval) << c.what;
    }
}

TEST_F(StaffRecordsTest, TheCurrentSpecRefusesNumbersAndClonesIntoAStaff) {
    // The staff's own record is what the host answers before any change.
    Records().PutRecord(NX_TAG_STAFF, simhost::OtherKey(1), StaffRecord(0x0041));
    PlacedEntry entry(1, 0, 0);
    NCCurrentStaffSpec current;
    ASSERT_TRUE(current.Load(entry.Entry()));
    // A marker cmper, used to show that the refused operations leave the data id alone.
    current.GetDataID().other.cmper = 7;
    simhost::ClearCallLog();
    // Every load and save by number is refused without any host call.
    EXPECT_FALSE(current.Load(static_cast<uint16_t>(1)));
    EXPECT_FALSE(current.LoadFirst());
    EXPECT_FALSE(current.SaveAs(1));
    EXPECT_FALSE(current.SaveNew());
    EXPECT_EQ(current.GetItemNo(), 0);
    EXPECT_TRUE(simhost::CallLog().empty());
    EXPECT_EQ(current.GetDataID().other.cmper, 7);
    EXPECT_EQ(current.GetLoadedSize(), 114);
    EXPECT_EQ(current.Tag(), 0x534F5343u);

    // The clone is a plain NCStaff under the staff record's tag. It carries the whole record: the
    // transposition, the reserved 0x5A byte and the loaded size.
    std::unique_ptr<__NCBaseData> clone(current.CreateClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->ClassName(), "NCStaff");
    EXPECT_EQ(clone->Tag(), 0x534F4953u);
    auto* staff = dynamic_cast<NCStaff*>(clone.get());
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->GetTransposition(), 0x0041);
    EXPECT_EQ(staff->GetRecord().reserved0[3], 0x5A);
    EXPECT_EQ(staff->GetLoadedSize(), 114);
}

TEST_F(StaffRecordsTest, EachStaffListModeReadsItsOwnRecordKind) {
    struct Case {
        int mode;
        NXTAG tag;
        int16_t staff;  // stored only under that tag
    };
    // Each mode's tag holds a different staff at inci 0, so the first staff read shows which tag
    // the list used. Inci 1 holds staff 2 under every tag.
    const Case cases[] = {
        {NCStaffListElement::STAFFLIST_MODE_DC, 0x6F744443, 11},
        {NCStaffListElement::STAFFLIST_MODE_DC_LOWER, 0x6F746463, 12},
        {NCStaffListElement::STAFFLIST_MODE_IO, 0x6F74494F, 13},
        {NCStaffListElement::STAFFLIST_MODE_IO_LOWER, 0x6F74696F, 14},
    };
    for (const Case& c : cases) {
        EDTStaffListElement element{};
        element.staff = c.staff;
        Records().PutRecord(c.tag, simhost::OtherKey(5, 0), element);
        element.staff = 2;
        Records().PutRecord(c.tag, simhost::OtherKey(5, 1), element);
    }
    for (const Case& c : cases) {
        NCStaffListElements list;
        list.SetMode(c.mode);
        // Setting the mode sets the custom tag that the load then reads.
        EXPECT_EQ(list.GetCustomTag(), c.tag) << "mode " << c.mode;
        list.LoadAllForItem(5, NOTAVO_FRAMEWORK_VERSION);
        ASSERT_EQ(list.GetCount(), 2) << "mode " << c.mode;
        EXPECT_EQ(list.GetElementAt(0)->GetStaff(), c.staff) << "mode " << c.mode;
        EXPECT_EQ(list.GetElementAt(0)->Tag(), c.tag) << "mode " << c.mode;
        EXPECT_TRUE(list.ContainsStaff(2));
        EXPECT_FALSE(list.ContainsStaff(3));
    }
    // Any other mode sets no custom tag: the elements' own otDC.
    for (int mode : {-1, 4, 99}) {
        NCStaffListElements list;
        list.SetMode(mode);
        // Other modes leave the custom tag at 0. The load then uses the element's own tag, which
        // equals the DC mode's tag, so staff 11 is read.
        EXPECT_EQ(list.GetCustomTag(), 0u) << "mode " << mode;
        list.LoadAllForItem(5, NOTAVO_FRAMEWORK_VERSION);
        ASSERT_EQ(list.GetCount(), 2) << "mode " << mode;
        EXPECT_EQ(list.GetElementAt(0)->GetStaff(), 11) << "mode " << mode;
    }
    NCStaffListElement element;
    // A fresh element's own tag equals the DC mode's tag.
    EXPECT_EQ(element.Tag(), 0x6F744443u);
}

#ifndef _WIN32
// Notices are modal on Windows; the POSIX substitute records them.
TEST_F(StaffRecordsTest, LoadAllSystemsSaysSoAndLoadsNothing) {
    EDTStaffListElement element{};
    element.staff = 4;
    // A stored list exists for system 1, yet nothing is loaded.
    Records().PutRecord(NX_TAG_STAFFLIST_DC, simhost::OtherKey(1, 0), element);
    const auto& notices = pdk::platform::Substitutes().notices;
    const size_t noticesBefore = notices.size();
    NCStaffListIncis lists;
    simhost::ClearCallLog();
    // Posts one notice and returns without calling the host.
    lists.LoadAllSystems();
    EXPECT_EQ(lists.GetCount(), 0);
    EXPECT_TRUE(simhost::CallLog().empty());
    ASSERT_EQ(notices.size(), noticesBefore + 1);
    EXPECT_EQ(notices.back().text, "Implement LoadAllSystems!");
    EXPECT_EQ(notices.back().caption, "Info Message");
}
#endif

TEST_F(StaffRecordsTest, ClefDefinitionsAreGlobalRecordsFromClefZero) {
    EDTClefDef treble{};
    treble.displacementOffset = 0;
    treble.reserved2[15] = 0x77;
    EDTClefDef bass{};
    bass.displacementOffset = -12;
    Records().PutRecord(NX_TAG_CLEF_DEF, simhost::OtherKey(0), treble);
    Records().PutRecord(NX_TAG_CLEF_DEF, simhost::OtherKey(3), bass);
    NCClefDef clef;
    // LoadFirst reads clef 0; clef definitions are numbered from 0.
    ASSERT_TRUE(clef.LoadFirst());
    // Eighteen bytes are loaded, and the reserved byte at reserved2[15] is carried along.
    EXPECT_EQ(clef.GetLoadedSize(), 18);
    EXPECT_EQ(clef.GetRecord().reserved2[15], 0x77);
    ASSERT_TRUE(clef.Load(3));
    EXPECT_EQ(clef.GetDisplacementOffset(), -12);
    std::unique_ptr<__NCBaseData> clone(clef.CreateClone());
    auto* copy = dynamic_cast<NCClefDef*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDisplacementOffset(), -12);
    // Clef 4 does not exist, so the load fails and the loaded size drops from its earlier value to
    // 0.
    EXPECT_FALSE(clef.Load(4));
    EXPECT_EQ(clef.GetLoadedSize(), 0);
}

TEST(StaffKeySignature, CountsOnlyForKeysBelow512) {
    struct Case {
        uint16_t key;
        int16_t flats;
        int16_t sharps;
    };
    // Below 512 the low byte is a signed count: 0xFD is -3, three flats; 0x04 is four sharps; 0x80
    // is -128, 128 flats; 0xFF is -1, one flat even with 0x100 set. From 512 up, as with 0x0204,
    // 0x4004 and 0xFFFD, both counts are 0.
    const Case cases[] = {
        {0x00FD, 3, 0}, {0x0104, 0, 4}, {0x0000, 0, 0}, {0x0080, 128, 0}, {0x007F, 0, 127},
        {0x01FF, 1, 0}, {0x0204, 0, 0}, {0x4004, 0, 0}, {0xFFFD, 0, 0},
    };
    for (const Case& c : cases) {
        NCKeySignature key(c.key);
        EXPECT_EQ(key.CountFlats(), c.flats) << std::hex << c.key;
        EXPECT_EQ(key.CountSharps(), c.sharps) << std::hex << c.key;
    }
    // A default-constructed key signature still reports its class name.
    EXPECT_STREQ(NCKeySignature().ClassName(), "NCKeySignature");
}
