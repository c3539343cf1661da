// NCNote and NCNoteEntry over frames built in the test: the note collection,
// packing, the displacement queries, the stem rules on a chain, the frame
// look-ups and the dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture_stdout.h"
#include "framework/noteentries.h"
#include "test_records.h"

namespace {

// Each test builds a TestFrame from EXENTRY records made by MakeEntry, wraps record slots in
// NCNoteEntry objects, and checks that queries read those records and that edits (packing,
// deletion, the note setters) write straight back into the frame. Each NCNote belongs to its entry
// and points at one of its note slots, so after packing, its index and record pointer must follow
// the slot. Chain links entries through the previous pointer handed to the constructor, which is
// how the stem rules look along entries and across measures.
struct NoteSpec {
    int16_t displacement;
    int16_t raiseLower;
    uint32_t flags;
};

// Fills note slots in the order given and bumps noteCount as it goes, so each noteID is a 1-based
// position: two specs get IDs 1 and 2 and a count of 2. The default flags mark even an empty list
// as a note entry.
EXENTRY MakeEntry(std::vector<NoteSpec> notes, uint32_t flags = ENTRYFLAG_IS_NOTE, int16_t duration = 256) {
    EXENTRY entry{};
    entry.flags = flags;
    entry.duration = duration;
    for (const NoteSpec& wanted : notes) {
        NX_NOTE_RECORD& note = entry.notes[entry.noteCount];
        note.displacement = wanted.displacement;
        note.raiseLower = wanted.raiseLower;
        note.flags = wanted.flags;
        note.noteID = static_cast<int16_t>(++entry.noteCount);
    }
    return entry;
}

// Owns entry objects made in a chain over the records of some frames.
struct Chain {
    std::vector<std::unique_ptr<NCNoteEntry>> entries;
    // Each new entry is built with the last one as its previous, so entries appended from two
    // frames form one chain in append order.
    NCNoteEntry& Append(TestFrame& frame, int32_t record) {
        NCNoteEntry* previous = entries.empty() ? nullptr : entries.back().get();
        entries.push_back(std::make_unique<NCNoteEntry>(&frame.header, record, previous));
        return *entries.back();
    }
    NCNoteEntry& operator[](size_t i) { return *entries[i]; }
};

// Reads the displacements through the NCNote objects rather than the record, so the result shows
// what the entry holds after a pack.
std::vector<int16_t> Displacements(const NCNoteEntry& entry) {
    std::vector<int16_t> values;
    for (int32_t i = 0; i < entry.GetCount(); ++i) values.push_back(entry.GetNoteAt(i)->GetDisplacement());
    return values;
}

}  // namespace

TEST(NoteEntry, TakesItsPlaceFromTheFrameAndBuildsOneNotePerSlot) {
    TestFrame frame(7, {MakeEntry({}), MakeEntry({{1, 0, 0}, {4, 0, 0}, {9, 0, 0}})});
    // The entry is built from record 1 of a frame for measure 7; it takes its measure from the
    // frame and builds one NCNote per note slot, each pointing at its slot and back at the entry.
    NCNoteEntry entry(&frame.header, 1, nullptr);
    EXPECT_EQ(entry.GetEntryRecord(), &frame.entries[1]);
    EXPECT_EQ(entry.GetMeasure(), 7);
    EXPECT_EQ(entry.GetStaff(), 3);
    EXPECT_EQ(entry.GetPrevious(), nullptr);
    EXPECT_EQ(entry.GetNext(), nullptr);
    ASSERT_EQ(entry.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entry.GetNoteAt(i)->GetIndex(), i);
        EXPECT_EQ(entry.GetNoteAt(i)->GetRecord(), &frame.entries[1].notes[i]);
        EXPECT_EQ(entry.GetNoteAt(i)->GetEntry(), &entry);
        EXPECT_FALSE(entry.GetNoteAt(i)->IsDeleted());
    }
    EXPECT_EQ(entry.GetNoteAt(2)->_GetEntryNumber(), entry.GetEntryNumber());

    // Passing entry as the previous links both ways, because construction also sets entry's next.
    NCNoteEntry next(&frame.header, 0, &entry);
    EXPECT_EQ(entry.GetNext(), &next);
    EXPECT_EQ(next.GetPrevious(), &entry);
}

TEST(NoteEntry, NoteCountsOutsideTheSlotsAreKeptInside) {
    EXENTRY tooMany = MakeEntry({{1, 0, 0}});
    // When the entry builds its notes, a count of 40 is clamped to NX_MAX_NOTES and -3 to 0, but
    // the record keeps the raw value until something rewrites it.
    tooMany.noteCount = 40;
    EXENTRY negative = MakeEntry({{1, 0, 0}});
    negative.noteCount = -3;
    TestFrame frame(1, {tooMany, negative});
    NCNoteEntry many(&frame.header, 0, nullptr);
    NCNoteEntry none(&frame.header, 1, nullptr);
    EXPECT_EQ(many.GetCount(), NX_MAX_NOTES);
    EXPECT_EQ(none.GetCount(), 0);
    // Packing with every slot kept leaves the record alone.
    many._PackEXENTRYNotes();
    EXPECT_EQ(pdk::Unpacked(frame.entries[0].noteCount), 40);
    // Deleting one note rewrites the record's count from the notes the entry holds, which replaces
    // the raw 40.
    ASSERT_TRUE(many.DeleteNote(many.GetNoteAt(11)));
    EXPECT_EQ(pdk::Unpacked(frame.entries[0].noteCount), 11);
}

struct PackCase {
    const char* name;
    std::vector<int> deleted;  // note indexes marked before packing
    std::vector<int16_t> remaining;
    // The note flag is lost only when every note is removed.
    bool stillNote;
};
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class NotePacking : public ::testing::TestWithParam<PackCase> {};

TEST_P(NotePacking, RemovesTheMarkedNotesInOrder) {
    const PackCase& c = GetParam();
    TestFrame frame(1, {MakeEntry({{10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, ENTRYFLAG_IS_NOTE | ENTRYFLAG_ARTICULATION)});
    NCNoteEntry entry(&frame.header, 0, nullptr);
    // _SetDeleted only marks a note. Nothing moves until _PackEXENTRYNotes shifts the kept slots
    // down: deleting index 0 of 10, 20, 30 leaves 20 and 30 in slots 0 and 1 with a count of 2,
    // and the indexes and record pointers follow.
    for (int index : c.deleted) entry.GetNoteAt(index)->_SetDeleted();
    entry._PackEXENTRYNotes();
    const EXENTRY& record = frame.entries[0];
    EXPECT_EQ(Displacements(entry), c.remaining);
    EXPECT_EQ(pdk::Unpacked(record.noteCount), static_cast<int16_t>(c.remaining.size()));
    for (size_t i = 0; i < c.remaining.size(); ++i) {
        EXPECT_EQ(pdk::Unpacked(record.notes[i].displacement), c.remaining[i]);
        EXPECT_EQ(entry.GetNoteAt(static_cast<int32_t>(i))->GetIndex(), static_cast<int32_t>(i));
        EXPECT_EQ(entry.GetNoteAt(static_cast<int32_t>(i))->GetRecord(), &frame.entries[0].notes[i]);
    }
    EXPECT_EQ((record.flags & ENTRYFLAG_IS_NOTE) != 0, c.stillNote);
    EXPECT_NE(record.flags & ENTRYFLAG_ARTICULATION, 0u);  // other flags untouched
}

INSTANTIATE_TEST_SUITE_P(Cases, NotePacking,
                         ::testing::Values(PackCase{"First", {0}, {20, 30}, true},
                                           PackCase{"Middle", {1}, {10, 30}, true},
                                           PackCase{"FirstAndLast", {0, 2}, {20}, true},
                                           PackCase{"All", {0, 1, 2}, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoteEntry, PackingWithNothingMarkedKeepsTheSameNoteObjects) {
    TestFrame frame(1, {MakeEntry({{10, 0, 0}, {20, 0, 0}})});
    NCNoteEntry entry(&frame.header, 0, nullptr);
    NCNote* first = entry.GetNoteAt(0);
    NCNote* second = entry.GetNoteAt(1);
    const EXENTRY before = frame.entries[0];
    // With nothing marked, packing neither replaces the NCNote objects nor changes a single byte
    // of the record.
    entry._PackEXENTRYNotes();
    EXPECT_EQ(entry.GetNoteAt(0), first);
    EXPECT_EQ(entry.GetNoteAt(1), second);
    EXPECT_EQ(memcmp(&before, &frame.entries[0], sizeof before), 0);
}

TEST(NoteEntry, DeletingTheOnlyNoteMakesARest) {
    TestFrame frame(1, {MakeEntry({{10, 0, 0}})});
    NCNoteEntry entry(&frame.header, 0, nullptr);
    // Removing the last note also clears the note flag, so the entry reads as a rest.
    EXPECT_TRUE(entry.DeleteNote(entry.GetNoteAt(0)));
    EXPECT_EQ(entry.GetCount(), 0);
    EXPECT_EQ(pdk::Unpacked(frame.entries[0].noteCount), 0);
    EXPECT_FALSE(entry.IsNote());
}

TEST(NoteEntry, DeleteNoteRefusesNotesOfOtherEntries) {
    TestFrame frame(1, {MakeEntry({{10, 0, 0}}), MakeEntry({{20, 0, 0}})});
    NCNoteEntry entry(&frame.header, 0, nullptr);
    NCNoteEntry other(&frame.header, 1, nullptr);
    NX_NOTE_RECORD sameRecord = frame.entries[0].notes[0];
    // lookalike names entry and index 0 and holds equal contents, but it points at a copy of the
    // record. DeleteNote refuses it, as it refuses another entry's note and null, so a match takes
    // more than the entry pointer and index.
    NCNote lookalike(0, &sameRecord, &entry);
    EXPECT_FALSE(entry.DeleteNote(other.GetNoteAt(0)));
    EXPECT_FALSE(entry.DeleteNote(&lookalike));
    EXPECT_FALSE(entry.DeleteNote(nullptr));
    EXPECT_EQ(entry.GetCount(), 1);
    EXPECT_FALSE(other.GetNoteAt(0)->IsDeleted());
}

struct QueryCase {
    const char* name;
    std::vector<NoteSpec> notes;
    int16_t highest;
    int16_t range;
    int highestNote;  // index, -1 for none
    int lowestNote;
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class DisplacementQueries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(DisplacementQueries, AnswerFromTheNotes) {
    const QueryCase& c = GetParam();
    TestFrame frame(1, {MakeEntry(c.notes)});
    NCNoteEntry entry(&frame.header, 0, nullptr);
    EXPECT_EQ(entry.CalcHighestDisplacement(), c.highest);
    EXPECT_EQ(entry.CalcDisplacementRange(), c.range);
    EXPECT_EQ(entry.FindHighestNote(), c.highestNote < 0 ? nullptr : entry.GetNoteAt(c.highestNote));
    EXPECT_EQ(entry.FindLowestNote(), c.lowestNote < 0 ? nullptr : entry.GetNoteAt(c.lowestNote));
}

// Highest and lowest go by displacement; raiseLower breaks ties upward for the highest and
// downward for the lowest, and on a full tie both pick the first note. The range is highest minus
// lowest: 5 - 3 = 2 in the first case, whose highest is note 2 because raise 1 beats -1. An entry
// without notes answers 0 and null.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplacementQueries,
    ::testing::Values(QueryCase{"RaiseLowerBreaksTies", {{3, 0, 0}, {5, -1, 0}, {5, 1, 0}}, 5, 2, 2, 0},
                      QueryCase{"FullTieKeepsTheFirst", {{4, 1, 0}, {4, 1, 0}}, 4, 0, 0, 0},
                      QueryCase{"LowestPrefersTheLesserRaiseLower", {{-2, 1, 0}, {-2, -1, 0}, {6, 0, 0}}, 6, 8, 2, 1},
                      QueryCase{"AllBelowZero", {{-7, 0, 0}, {-3, 0, 0}}, -3, 4, 1, 0},
                      QueryCase{"Rest", {}, 0, 0, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteEntry, IsTiedNeedsANoteEntryWithATiedNote) {
    struct {
        uint32_t entryFlags;
        uint32_t secondNoteFlags;
        bool tied;
    } cases[] = {{ENTRYFLAG_IS_NOTE, NOTEFLAG_TIE | NOTEFLAG_NEW, true},
                 {ENTRYFLAG_IS_NOTE, NOTEFLAG_ACCIDENTAL, false},
                 {0, NOTEFLAG_TIE, false}};
    // An entry is tied when it carries ENTRYFLAG_IS_NOTE and a note other than the first has
    // NOTEFLAG_TIE, even with NOTEFLAG_NEW beside it; the tie flag does not count without the note
    // flag.
    for (const auto& c : cases) {
        TestFrame frame(1, {MakeEntry({{1, 0, 0}, {2, 0, c.secondNoteFlags}}, c.entryFlags)});
        NCNoteEntry entry(&frame.header, 0, nullptr);
        EXPECT_EQ(entry.IsTied(), c.tied) << c.entryFlags << " " << c.secondNoteFlags;
    }
    TestFrame rest(1, {MakeEntry({})});
    EXPECT_FALSE(NCNoteEntry(&rest.header, 0, nullptr).IsTied());
}

// Flippability and stem direction along one chain: measure 1 holds entries
// 0..3, measure 2 holds entry 4.
struct StemCase {
    const char* name;
    std::vector<EXENTRY> measure1;
    EXENTRY measure2;
    // This is an index into the whole chain, where the entry of measure 2 comes right after the
    // last entry of measure1.
    size_t entry;
    bool flippable;
    bool stemUp;
};
void PrintTo(const StemCase& c, std::ostream* os) { *os << c.name; }

class StemRules : public ::testing::TestWithParam<StemCase> {};

TEST_P(StemRules, FollowTheChain) {
    const StemCase& c = GetParam();
    TestFrame first(1, c.measure1);
    TestFrame second(2, {c.measure2});
    Chain chain;
    for (size_t i = 0; i < c.measure1.size(); ++i) chain.Append(first, static_cast<int32_t>(i));
    chain.Append(second, 0);
    EXPECT_EQ(chain[c.entry].CalcFlippable(), c.flippable);
    EXPECT_EQ(chain[c.entry].CalcStemUp(), c.stemUp);
}

constexpr uint32_t kNote = ENTRYFLAG_IS_NOTE;
constexpr uint32_t kUp = ENTRYFLAG_STEM_UP;
constexpr uint32_t kBeam = ENTRYFLAG_BEAM_BEAT;
// MakeEntry({kC}) alone gives one note at displacement 0, with neither the stem-up flag nor the
// beam flag.
const NoteSpec kC{0, 0, 0};

// The cases show these rules. A rest is never flippable. A beam start and the first entry of the
// chain are flippable and keep their own stem. Any other entry takes the stem of the nearest
// earlier beam start in its measure, or keeps its own when there is none. The last entry of a
// measure is flippable after a previous duration of 1024 with its own 512, but not after 1023 or
// after an equal 1024, and the last entry of the chain is flippable.
INSTANTIATE_TEST_SUITE_P(
    Cases, StemRules,
    ::testing::Values(
        StemCase{"RestIsNeverFlippable", {MakeEntry({}, kUp)}, MakeEntry({kC}), 0, false, true},
        StemCase{"BeamStartIsFlippable",
                 {MakeEntry({kC}, kNote), MakeEntry({kC}, kNote | kBeam), MakeEntry({kC}, kNote)},
                 MakeEntry({kC}),
                 1,
                 true,
                 false},
        StemCase{"FirstOfTheChainIsFlippable",
                 {MakeEntry({kC}, kNote | kUp), MakeEntry({kC})},
                 MakeEntry({kC}),
                 0,
                 true,
                 true},
        // Not flippable: takes the stem of the nearest earlier beam start, not its own.
        StemCase{"NextInTheSameMeasure",
                 {MakeEntry({kC}, kNote | kBeam | kUp), MakeEntry({kC}, kNote), MakeEntry({kC}, kNote),
                  MakeEntry({kC}, kNote)},
                 MakeEntry({kC}),
                 2,
                 false,
                 true},
        StemCase{"NearestBeamStartWins",
                 {MakeEntry({kC}, kNote | kBeam | kUp), MakeEntry({kC}, kNote | kBeam), MakeEntry({kC}, kNote | kUp),
                  MakeEntry({kC}, kNote)},
                 MakeEntry({kC}),
                 2,
                 false,
                 false},
        StemCase{"NoBeamStartKeepsItsOwnStem",
                 {MakeEntry({kC}, kNote), MakeEntry({kC}, kNote | kUp), MakeEntry({kC})},
                 MakeEntry({kC}),
                 1,
                 false,
                 true},
        // Last in its measure: decided by the previous duration.
        StemCase{"LastAfterALongerWholeNote",
                 {MakeEntry({kC}, kNote, 1024), MakeEntry({kC}, kNote | kUp, 512)},
                 MakeEntry({kC}),
                 1,
                 true,
                 true},
        StemCase{"LastAfterEqualDuration",
                 {MakeEntry({kC}, kNote | kBeam, 1024), MakeEntry({kC}, kNote | kUp, 1024)},
                 MakeEntry({kC}),
                 1,
                 false,
                 false},
        StemCase{"LastAfterAShortNote",
                 {MakeEntry({kC}, kNote, 1023), MakeEntry({kC}, kNote | kUp, 512)},
                 MakeEntry({kC}),
                 1,
                 false,
                 true},
        StemCase{"LastOfTheChain", {MakeEntry({kC}, kNote, 1024)}, MakeEntry({kC}, kNote | kUp, 2048), 1, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteEntry, TGFIndexIsTheRecordsPlaceInItsFrame) {
    TestFrame frame(1, {MakeEntry({}), MakeEntry({}), MakeEntry({})});
    TestFrame other(1, {MakeEntry({})});
    NCNoteEntry third(&frame.header, 2, nullptr);
    EXPECT_EQ(third._CalcTGFIndex(), 2);
    third._SetFrameRecord(&other.header, &frame.entries[2]);
    // A record that lies outside the frame given, or a negative entryCount, gives -1, so an index
    // is found only for a record among the frame's own entries.
    EXPECT_EQ(third._CalcTGFIndex(), -1);
    other.header.entryCount = -1;
    third._SetFrameRecord(&other.header, &other.entries[0]);
    EXPECT_EQ(third._CalcTGFIndex(), -1);
}

TEST(NoteEntry, TupletDefinitionsAreFoundByEntryNumberAndIncidence) {
    std::vector<EXENTRY> records{MakeEntry({}), MakeEntry({}), MakeEntry({})};
    records[0].entryNumber = 70;
    records[1].entryNumber = 71;
    records[2].entryNumber = 71;  // a second record with the same number matches too
    // Every definition byte is set to mark so that a copy shows which tuplet was taken; 0xEE marks
    // the two tuplets whose entry index falls outside the frame.
    auto tuplet = [](int16_t index, int16_t number, uint8_t mark) {
        EXTUPLET t{};
        t.entryIndex = index;
        t.tupletNumber = number;
        memset(t.definition, mark, sizeof t.definition);
        return t;
    };
    TestFrame frame(
        1, records,
        {tuplet(0, 0, 0xA0), tuplet(-1, 1, 0xEE), tuplet(9, 1, 0xEE), tuplet(2, 1, 0xB1), tuplet(1, 1, 0xC1)});
    NCNoteEntry entry(&frame.header, 1, nullptr);
    uint8_t out[30] = {};
    // Entry 1 carries number 71. The tuplets at index -1 and 9 are skipped, and the first tuplet
    // numbered 1 whose record also carries 71 wins: index 2 (0xB1) comes before index 1 (0xC1),
    // and all 30 bytes are copied.
    ASSERT_TRUE(entry._GetTupletDef(1, out));
    EXPECT_EQ(out[0], 0xB1);
    EXPECT_EQ(out[29], 0xB1);
    // Tuplet 0 sits on record 0, which is numbered 70, so it does not match; a null buffer or a
    // negative tupletCount also answers false.
    EXPECT_FALSE(entry._GetTupletDef(0, out));
    EXPECT_FALSE(entry._GetTupletDef(1, nullptr));
    frame.header.tupletCount = -2;
    EXPECT_FALSE(entry._GetTupletDef(1, out));
}

TEST(NoteEntry, NoteSettersMarkTheEntry) {
    const struct {
        void (NCNote::*setter)(bool);
        uint32_t flag;
    } setters[] = {{&NCNote::_SetArticulationEntryFlag, ENTRYFLAG_ARTICULATION},
                   {&NCNote::_SetNoteDetailEntryFlag, ENTRYFLAG_NOTE_DETAIL},
                   {&NCNote::_SetSpecialAltsEntryFlag, ENTRYFLAG_SPECIAL_ALTS}};
    // Each setter sets or clears only its own entry flag and leaves IS_NOTE and STEM_UP as they
    // were.
    for (const auto& s : setters) {
        TestFrame frame(1, {MakeEntry({{1, 0, 0}}, ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP)});
        NCNoteEntry entry(&frame.header, 0, nullptr);
        (entry.GetNoteAt(0)->*s.setter)(true);
        EXPECT_EQ(pdk::Unpacked(frame.entries[0].flags), ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP | s.flag);
        (entry.GetNoteAt(0)->*s.setter)(false);
        EXPECT_EQ(pdk::Unpacked(frame.entries[0].flags), ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP);
    }
}

namespace {

// Stands in for an articulation collection; counts its deletions.
struct CacheProbe : __NCBase {
    static int deleted;
    ~CacheProbe() override { ++deleted; }
};
int CacheProbe::deleted = 0;

}  // namespace

TEST(NoteEntry, TheArticulationCacheIsOwned) {
    TestFrame frame(1, {MakeEntry({{1, 0, 0}})});
    CacheProbe::deleted = 0;
    {
        NCNoteEntry entry(&frame.header, 0, nullptr);
        EXPECT_EQ(entry._GetArticulationCache(), nullptr);
        // Setting a second cache deletes the first, and the entry's destructor deletes the one it
        // still holds, two in all.
        entry._SetArticulationCache(new CacheProbe);
        entry._SetArticulationCache(new CacheProbe);
        EXPECT_EQ(CacheProbe::deleted, 1);
    }
    EXPECT_EQ(CacheProbe::deleted, 2);
}

TEST(NoteEntry, Dumps) {
    EXENTRY record = MakeEntry({{-2, 1, 0}}, ENTRYFLAG_IS_NOTE | ENTRYFLAG_BEAM_BEAT | ENTRYFLAG_ARTICULATION, 768);
    record.entryNumber = 45;
    record.durationPos = 1536;
    TestFrame frame(1, {record});
    NCNoteEntry entry(&frame.header, 0, nullptr);
    // The note dump labels displacement -2 as Alteration. It appears again inside the entry dump,
    // followed by the entry fields, where the stem reads FALSE because ENTRYFLAG_STEM_UP was never
    // set.
    EXPECT_EQ(CapturedStdout([&] { entry.GetNoteAt(0)->DebugDump(); }),
              "======== DebugDump === Class Name: NCNote ========\n"
              "Note ID:  1\n"
              "Alteration:  -2\n"
              "Raise/Lower:  1\n");
    EXPECT_EQ(CapturedStdout([&] { entry.DebugDump(); }),
              "======== DebugDump === Class Name: NCNoteEntry ========\n"
              "Array size:  10\n"
              "Number of items:  1\n"
              "===> Object item:  0\n"
              "======== DebugDump === Class Name: NCNote ========\n"
              "Note ID:  1\n"
              "Alteration:  -2\n"
              "Raise/Lower:  1\n"
              "Entry Number:  45\n"
              "Duration position:  1536\n"
              "Duration:  768\n"
              "Is note:  TRUE\n"
              "Beam/Beat:  TRUE\n"
              "Stem goes up:  FALSE\n"
              "Articulation Flag:  TRUE\n");
}
