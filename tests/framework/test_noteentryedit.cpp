// Editing operations of NCNoteEntry over entries the tests build: new notes
// and their IDs, copying pitches and notes, ties and accidentals, rests, the
// articulation cache and copying articulations into the substitute host.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "entry_fixtures.h"
#include "framework/articulations.h"
#include "framework/noteentries.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

// Every note's record address is its own slot of the entry record.
void ExpectNotesOverTheirSlots(const NCNoteEntry& entry) {
    // Notes are views onto the entry record, not copies: each note's record pointer must be the
    // matching slot of the record's notes array, and the collection size must equal noteCount.
    ASSERT_EQ(entry.GetCount(), entry.GetEntryRecord()->noteCount);
    for (int32_t i = 0; i < entry.GetCount(); ++i) {
        EXPECT_EQ(entry.GetNoteAt(i)->GetRecord(), &entry.GetEntryRecord()->notes[i]) << "note " << i;
        EXPECT_EQ(entry.GetNoteAt(i)->GetIndex(), i);
    }
}

class NoteEntryEdit : public ::testing::Test {
protected:
    // Only the host is reset; each test builds its own standalone entries and articulation
    // records.
    void SetUp() override { simhost::Reset(); }
};

// ---- AddNewNote and _FindUniqueNoteID ----

struct NewNoteCase {
    const char* what;
    std::vector<int16_t> ids;
    bool isNote;
    // The ID that AddNewNote must choose, or 0 when the entry must refuse and stay unchanged.
    int16_t newID;  // 0: no note is added
};

class NoteEntryEditNewNote : public NoteEntryEdit, public ::testing::WithParamInterface<NewNoteCase> {};

}  // namespace

TEST_P(NoteEntryEditNewNote, TakesTheSmallestFreeIDOrRefuses) {
    const NewNoteCase& c = GetParam();
    StandaloneEntry standalone(5, {});
    for (int16_t id : c.ids) {
        standalone.record.notes[standalone.record.noteCount].displacement = 9;
        standalone.record.notes[standalone.record.noteCount++].noteID = id;
    }
    if (!c.isNote) standalone.record.flags = 0;
    NCNoteEntry* entry = standalone.Entry();
    // The record was edited directly, so the note objects are rebuilt from it before AddNewNote
    // runs.
    entry->_UpdateNoteCollection();
    // Stale bytes in the slot the new note takes must not survive.
    if (c.ids.size() < 12) memset(&standalone.record.notes[c.ids.size()], 0x5A, sizeof(NX_NOTE_RECORD));
    NCNote* first = entry->GetCount() > 0 ? entry->GetNoteAt(0) : nullptr;

    NCNote* added = entry->AddNewNote();
    if (c.newID == 0) {
        EXPECT_EQ(added, nullptr) << c.what;
        EXPECT_EQ(pdk::Unpacked(standalone.record.noteCount), static_cast<int16_t>(c.ids.size())) << c.what;
        EXPECT_EQ(entry->GetCount(), static_cast<int32_t>(c.ids.size())) << c.what;
        return;
    }
    ASSERT_NE(added, nullptr) << c.what;
    EXPECT_EQ(added->GetNoteID(), c.newID) << c.what;
    EXPECT_EQ(added->GetNoteFlags(), NOTEFLAG_NEW) << c.what;
    EXPECT_EQ(added->GetDisplacement(), 0) << c.what;
    EXPECT_EQ(added->GetRaiseLower(), 0) << c.what;
    EXPECT_EQ(entry->GetNoteAt(entry->GetCount() - 1), added) << c.what;
    if (first != nullptr) {
        // Adding a note keeps the existing note objects, so pointers held to earlier notes stay
        // valid.
        EXPECT_EQ(entry->GetNoteAt(0), first) << c.what << ": earlier notes are kept";
    }
    ExpectNotesOverTheirSlots(*entry);
}

// The new ID is the smallest positive ID not in use, whatever the order of IDs: {1, 2, 4} gives 3,
// {2, 3} gives 1 and {3, 1, 2} gives 4. A rest or an entry with 12 notes refuses, and an entry
// with 11 notes takes ID 12. Names use the index because the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteEntryEditNewNote,
    ::testing::Values(NewNoteCase{"a gap at 3", {1, 2, 4}, true, 3}, NewNoteCase{"a gap at 1", {2, 3}, true, 1},
                      NewNoteCase{"IDs out of order", {3, 1, 2}, true, 4}, NewNoteCase{"no notes yet", {}, true, 1},
                      NewNoteCase{"a rest", {}, false, 0},
                      NewNoteCase{"a full entry", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true, 0},
                      NewNoteCase{"eleven notes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true, 12}),
    [](const ::testing::TestParamInfo<NewNoteCase>& info) { return "Case" + std::to_string(info.index); });

// ---- AddPitches ----

namespace {

struct PitchesCase {
    const char* what;
    int sourceNotes;
    int targetNotes;
    bool sourceIsNote;
    bool targetIsNote;
    int32_t added;
};

class NoteEntryEditPitches : public NoteEntryEdit, public ::testing::WithParamInterface<PitchesCase> {};

// An entry of `notes` notes with IDs 1.. and displacements 10, 11, ...
void FillNotes(StandaloneEntry& standalone, int notes, bool isNote) {
    standalone.record.noteCount = 0;
    for (int i = 0; i < notes; ++i) {
        NX_NOTE_RECORD& note = standalone.record.notes[standalone.record.noteCount++];
        note.noteID = static_cast<int16_t>(i + 1);
        note.displacement = static_cast<int16_t>(10 + i);
        note.raiseLower = static_cast<int16_t>(-i);
        note.flags = NOTEFLAG_TIE;
    }
    standalone.record.flags = isNote ? ENTRYFLAG_IS_NOTE : 0;
    standalone.Entry()->_UpdateNoteCollection();
}

}  // namespace

TEST_P(NoteEntryEditPitches, AppendsTheSourcePitchesUntilFull) {
    const PitchesCase& c = GetParam();
    StandaloneEntry source(1, {});
    StandaloneEntry target(2, {});
    FillNotes(source, c.sourceNotes, c.sourceIsNote);
    FillNotes(target, c.targetNotes, c.targetIsNote);

    EXPECT_EQ(target.Entry()->AddPitches(source.Entry()), c.added) << c.what;
    // Pitches are appended only until the entry holds 12 notes: 5 into 9 adds just 3. A full
    // target, a source with no notes, a rest source and a rest target all add 0.
    ASSERT_EQ(target.Entry()->GetCount(), c.targetNotes + c.added) << c.what;
    for (int32_t i = 0; i < c.added; ++i) {
        const NCNote* note = target.Entry()->GetNoteAt(c.targetNotes + i);
        EXPECT_EQ(note->GetDisplacement(), 10 + i) << c.what;
        EXPECT_EQ(note->GetRaiseLower(), -i) << c.what;
        EXPECT_EQ(note->GetNoteFlags(), NOTEFLAG_NEW) << c.what << ": flags are not copied";
        // Appended notes take displacement and raise-lower from the source in order, start with
        // NOTEFLAG_NEW only, and get IDs continuing after the target's own notes.
        EXPECT_EQ(note->GetNoteID(), c.targetNotes + 1 + i) << c.what;
    }
    ExpectNotesOverTheirSlots(*target.Entry());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteEntryEditPitches,
                         ::testing::Values(PitchesCase{"5 into 9", 5, 9, true, true, 3},
                                           PitchesCase{"2 into 1", 2, 1, true, true, 2},
                                           PitchesCase{"into a full entry", 2, 12, true, true, 0},
                                           PitchesCase{"from a source without notes", 0, 1, true, true, 0},
                                           PitchesCase{"from a rest", 1, 1, false, true, 0},
                                           PitchesCase{"into a rest", 1, 0, true, false, 0}),
                         [](const ::testing::TestParamInfo<PitchesCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(NoteEntryEdit, AddPitchesFromItselfDoublesItsNotesOnce) {
    StandaloneEntry standalone(1, {});
    FillNotes(standalone, 2, true);
    // Adding an entry's pitches to itself copies its two original notes once, not the notes it has
    // just gained, ending with IDs 1 to 4.
    EXPECT_EQ(standalone.Entry()->AddPitches(standalone.Entry()), 2);
    EXPECT_EQ(NoteIDs(*standalone.Entry()), (std::vector<int16_t>{1, 2, 3, 4}));
}

// ---- CopyNote, CopyNotes ----

TEST_F(NoteEntryEdit, CopyNoteLeavesOneNoteWithIDOneAndTheSourceFields) {
    StandaloneEntry source(1, {3, 7});
    // Note 1 has ID 7 and extra high flag bits set, to show that CopyNote resets the ID but copies
    // all the flags.
    NX_NOTE_RECORD& from = source.record.notes[1];
    from.displacement = -4;
    from.raiseLower = 1;
    from.flags = NOTEFLAG_TIE | 0x00070000u;
    source.Entry()->_UpdateNoteCollection();
    StandaloneEntry rest(2, {});
    rest.record.flags = 0;
    rest.Entry()->_UpdateNoteCollection();

    // The target is a rest with flags 0: CopyNote still leaves it with exactly one note and does
    // not set any entry flag.
    rest.Entry()->CopyNote(source.Entry()->GetNoteAt(1));
    EXPECT_EQ(pdk::Unpacked(rest.record.flags), 0u) << "entry flags are not changed";
    ASSERT_EQ(rest.Entry()->GetCount(), 1);
    const NCNote* copy = rest.Entry()->GetNoteAt(0);
    EXPECT_EQ(copy->GetNoteID(), 1);
    EXPECT_EQ(copy->GetDisplacement(), -4);
    EXPECT_EQ(copy->GetRaiseLower(), 1);
    EXPECT_EQ(copy->GetNoteFlags(), NOTEFLAG_TIE | 0x00070000u);
    ExpectNotesOverTheirSlots(*rest.Entry());

    // A note of the entry itself.
    source.Entry()->CopyNote(source.Entry()->GetNoteAt(1));
    ASSERT_EQ(source.Entry()->GetCount(), 1);
    EXPECT_EQ(source.Entry()->GetNoteAt(0)->GetDisplacement(), -4);
    EXPECT_EQ(source.Entry()->GetNoteAt(0)->GetNoteID(), 1);
}

TEST_F(NoteEntryEdit, CopyNotesCopiesTheRecordsByteForByte) {
    StandaloneEntry source(1, {4, 9});
    source.record.notes[0].displacement = 6;
    source.record.notes[1].flags = NOTEFLAG_ACCIDENTAL;
    source.Entry()->_UpdateNoteCollection();
    StandaloneEntry target(2, {1, 2, 3});
    target.record.flags = ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP;
    target.record.notes[2].displacement = 77;

    // CopyNotes copies the source's note records and count byte for byte, including the IDs 4 and
    // 9. It leaves slot 2 untouched and does not change the entry flags.
    target.Entry()->CopyNotes(source.Entry());
    EXPECT_EQ(pdk::Unpacked(target.record.noteCount), 2);
    EXPECT_EQ(memcmp(target.record.notes, source.record.notes, 2 * sizeof(NX_NOTE_RECORD)), 0);
    EXPECT_EQ(pdk::Unpacked(target.record.notes[2].displacement), 77) << "slots above the count keep their bytes";
    EXPECT_EQ(pdk::Unpacked(target.record.flags), ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP);
    EXPECT_EQ(NoteIDs(*target.Entry()), (std::vector<int16_t>{4, 9}));
    ExpectNotesOverTheirSlots(*target.Entry());
}

// ---- TieAll, SetAccidentals, MakeRest ----

namespace {

struct NoteBitCase {
    const char* what;
    // Pointer to TieAll or SetAccidentals, so the same test checks the bit each of them sets.
    void (NCNoteEntry::*operation)(bool);
    uint32_t bit;
};

class NoteEntryEditNoteBits : public NoteEntryEdit, public ::testing::WithParamInterface<NoteBitCase> {};

}  // namespace

TEST_P(NoteEntryEditNoteBits, SetAndClearOnEveryNoteOfANoteEntryOnly) {
    const NoteBitCase& c = GetParam();
    StandaloneEntry standalone(1, {1, 2});
    standalone.record.notes[0].flags = NOTEFLAG_NEW;
    (standalone.Entry()->*c.operation)(true);
    // Setting adds the bit to every note without touching other bits such as NOTEFLAG_NEW;
    // clearing then removes only that bit.
    EXPECT_EQ(pdk::Unpacked(standalone.record.notes[0].flags), NOTEFLAG_NEW | c.bit) << c.what;
    EXPECT_EQ(pdk::Unpacked(standalone.record.notes[1].flags), c.bit) << c.what;
    (standalone.Entry()->*c.operation)(false);
    EXPECT_EQ(pdk::Unpacked(standalone.record.notes[0].flags), NOTEFLAG_NEW) << c.what;
    EXPECT_EQ(pdk::Unpacked(standalone.record.notes[1].flags), 0u) << c.what;

    // A rest record that still holds a note slot is left unchanged.
    standalone.record.flags = 0;
    (standalone.Entry()->*c.operation)(true);
    EXPECT_EQ(pdk::Unpacked(standalone.record.notes[1].flags), 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteEntryEditNoteBits,
    ::testing::Values(NoteBitCase{"TieAll", &NCNoteEntry::TieAll, NOTEFLAG_TIE},
                      NoteBitCase{"SetAccidentals", &NCNoteEntry::SetAccidentals, NOTEFLAG_ACCIDENTAL}),
    [](const ::testing::TestParamInfo<NoteBitCase>& info) { return std::string(info.param.what); });

TEST_F(NoteEntryEdit, MakeRestClearsTheNotesAndTheMarksOfAttachedRecordsOnly) {
    StandaloneEntry standalone(1, {1, 2});
    const uint32_t kept = ENTRYFLAG_STEM_UP | ENTRYFLAG_BEAM_BEAT | ENTRYFLAG_TUPLET;
    standalone.record.flags =
        kept | ENTRYFLAG_IS_NOTE | ENTRYFLAG_ARTICULATION | ENTRYFLAG_NOTE_DETAIL | ENTRYFLAG_SPECIAL_ALTS;
    // MakeRest empties both the record and the note collection. It clears IS_NOTE, ARTICULATION,
    // NOTE_DETAIL and SPECIAL_ALTS, and keeps STEM_UP, BEAM_BEAT and TUPLET.
    standalone.Entry()->MakeRest();
    EXPECT_EQ(pdk::Unpacked(standalone.record.noteCount), 0);
    EXPECT_EQ(standalone.Entry()->GetCount(), 0);
    EXPECT_EQ(pdk::Unpacked(standalone.record.flags), kept);
}

// ---- CacheArticulations, AddArticulations ----

TEST_F(NoteEntryEdit, CacheArticulationsKeepsAnEarlierCacheWhenNoneAreFound) {
    StandaloneEntry standalone(40);
    PutArticulation(40, 0, 5);
    PutArticulation(40, 1, 6);
    NCNoteEntry* entry = standalone.Entry();
    entry->CacheArticulations();
    auto* cache = dynamic_cast<NCArticulations*>(entry->_GetArticulationCache());
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->GetCount(), 2);
    EXPECT_EQ(cache->GetArticulationAt(1)->GetArticID(), 6);

    // With no records left, a second CacheArticulations leaves the same cache object in place
    // instead of replacing it with an empty one.
    Records().Clear();
    entry->CacheArticulations();
    EXPECT_EQ(entry->_GetArticulationCache(), cache) << "an empty load keeps the earlier cache";

    PutArticulation(40, 0, 9);
    // A load that finds records replaces the cache, and the new cache holds only the one current
    // record.
    entry->CacheArticulations();
    auto* newer = dynamic_cast<NCArticulations*>(entry->_GetArticulationCache());
    ASSERT_NE(newer, nullptr);
    ASSERT_EQ(newer->GetCount(), 1);
    EXPECT_EQ(newer->GetArticulationAt(0)->GetArticID(), 9);
}

namespace {

struct CopyArticulationsCase {
    const char* what;
    bool skipExisting;
    bool fromCache;
    std::vector<int16_t> sourceIDs;
    std::vector<int16_t> ownIDs;
    std::vector<int16_t> expectedIDs;  // the target's articulations afterwards, by inci
    int32_t added;
};

class NoteEntryEditArticulations : public NoteEntryEdit, public ::testing::WithParamInterface<CopyArticulationsCase> {};

// Reads the articulation IDs of an entry from incidence 0 upward and stops at the first record
// whose ID is INT16_MIN, treating that as the end of the list.
std::vector<int16_t> StoredIDs(int32_t entryNumber) {
    std::vector<int16_t> ids;
    for (int16_t inci = 0;; ++inci) {
        const EDTArticulation record = StoredArticulation(entryNumber, inci);
        if (record.articID == INT16_MIN) return ids;
        ids.push_back(record.articID);
    }
}

}  // namespace

TEST_P(NoteEntryEditArticulations, CopiesGoRightAfterTheEntrysOwn) {
    const CopyArticulationsCase& c = GetParam();
    StandaloneEntry source(10);
    StandaloneEntry target(20);
    for (size_t i = 0; i < c.sourceIDs.size(); ++i) PutArticulation(10, static_cast<int16_t>(i), c.sourceIDs[i]);
    for (size_t i = 0; i < c.ownIDs.size(); ++i) PutArticulation(20, static_cast<int16_t>(i), c.ownIDs[i]);
    // When fromCache is set, the source's articulations are first loaded into its cache, so
    // AddArticulations takes them from there.
    if (c.fromCache) source.Entry()->CacheArticulations();

    EXPECT_EQ(target.Entry()->AddArticulations(source.Entry(), c.skipExisting), c.added) << c.what;
    EXPECT_EQ(StoredIDs(20), c.expectedIDs) << c.what;
    EXPECT_EQ(StoredIDs(10), c.sourceIDs) << c.what << ": the source keeps its own";
    // Only the target gets ENTRYFLAG_ARTICULATION, and only when at least one copy was added; the
    // source's flag is never set.
    EXPECT_EQ(target.HasFlag(ENTRYFLAG_ARTICULATION), c.added > 0) << c.what;
    EXPECT_FALSE(source.HasFlag(ENTRYFLAG_ARTICULATION)) << c.what;
    if (c.fromCache && c.added > 0) {
        auto* cache = dynamic_cast<NCArticulations*>(source.Entry()->_GetArticulationCache());
        ASSERT_NE(cache, nullptr);
        // The cached objects now describe the copies.
        const NCArticulation* last = cache->GetArticulationAt(cache->GetCount() - 1);
        EXPECT_EQ(last->GetEntry(), target.Entry()) << c.what;
        EXPECT_EQ(last->GetEntryNumber(), 20) << c.what;
    }
}

// Copies go at the incidences right after the target's own, with no gaps. With skipExisting,
// source IDs the target already has are dropped: {5, 6} onto {5, 8} adds only 6, at incidence 2,
// and {5, 6, 7} adds 6 and 7. Without it, 5 and 6 both go at incidences 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteEntryEditArticulations,
    ::testing::Values(
        CopyArticulationsCase{"skip existing: ID 6 only, at inci 2", true, false, {5, 6}, {5, 8}, {5, 8, 6}, 1},
        CopyArticulationsCase{"skip an earlier one: no gap", true, false, {5, 6, 7}, {5, 8}, {5, 8, 6, 7}, 2},
        CopyArticulationsCase{"without skipping: incis 2 and 3", false, false, {5, 6}, {5, 8}, {5, 8, 5, 6}, 2},
        CopyArticulationsCase{"from the cache", false, true, {5, 6}, {}, {5, 6}, 2},
        CopyArticulationsCase{"all skipped", true, false, {5}, {5}, {5}, 0},
        CopyArticulationsCase{"a source without articulations", false, false, {}, {4}, {4}, 0}),
    [](const ::testing::TestParamInfo<CopyArticulationsCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(NoteEntryEdit, AddArticulationsCountsOnlyTheCopiesTheHostAccepted) {
    StandaloneEntry source(10);
    StandaloneEntry target(20);
    PutArticulation(10, 0, 5);
    PutArticulation(10, 1, 6);
    // With every record save failing, nothing is counted and the target's flag stays clear.
    simhost::SetCallbackFailing(Callback::NX_SaveEData, true);
    EXPECT_EQ(target.Entry()->AddArticulations(source.Entry(), false), 0);
    EXPECT_FALSE(target.HasFlag(ENTRYFLAG_ARTICULATION));
    simhost::SetCallbackFailing(Callback::NX_SaveEData, false);

    // While the next free incidence is refused, no copy goes behind it.
    Records().FailRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(20, 1), simhost::RecordFault::Fail());
    PutArticulation(20, 0, 9);
    EXPECT_EQ(target.Entry()->AddArticulations(source.Entry(), false), 0);
    Records().ClearFaults();
    EXPECT_EQ(target.Entry()->AddArticulations(source.Entry(), false), 2);
    EXPECT_EQ(StoredIDs(20), (std::vector<int16_t>{9, 5, 6}));
}

TEST_F(NoteEntryEdit, AddArticulationsGivesAnUnnumberedEntryNone) {
    StandaloneEntry source(10);
    // Entry number 0 receives no articulations: the source's record is the only one stored. A null
    // source also adds none.
    StandaloneEntry target(0);
    PutArticulation(10, 0, 5);
    EXPECT_EQ(target.Entry()->AddArticulations(source.Entry(), false), 0);
    EXPECT_EQ(Records().Count(NX_TAG_ARTICULATION), 1u);
    EXPECT_FALSE(target.HasFlag(ENTRYFLAG_ARTICULATION));
    EXPECT_EQ(target.Entry()->AddArticulations(nullptr, false), 0);
}

// ---- CalcActualDisplacement ----

namespace {

struct ActualDisplacementCase {
    const char* what;
    int16_t displacement;
    bool clefStored;
    // Displacement offset of the stored clef definition, used only when clefStored is set.
    int16_t clefOffset;
    bool staffStored;
    uint16_t transposition;
    int16_t expected;
};

class NoteEntryEditActualDisplacement : public NoteEntryEdit,
                                        public ::testing::WithParamInterface<ActualDisplacementCase> {};

}  // namespace

// The expected value is displacement plus the clef's offset plus the transposition interval, where
// the case names give the interval each transposition value carries. For example, -2 + 4 + 3 = 5
// and 1 - 7 - 1 = -7. A missing clef definition adds 0 (5 + 3 = 8), and a missing staff record
// adds no interval (5 + 2 = 7).
TEST_P(NoteEntryEditActualDisplacement, AddsTheClefOffsetAndTheTranspositionInterval) {
    const ActualDisplacementCase& c = GetParam();
    constexpr int16_t kClef = 3;
    constexpr int16_t kStaff = 7;
    if (c.clefStored) {
        EDTClefDef clef{};
        clef.displacementOffset = c.clefOffset;
        Records().PutRecord(NX_TAG_CLEF_DEF, simhost::OtherKey(kClef), clef);
    }
    if (c.staffStored) {
        EDTStaff staff{};
        staff.transposition = c.transposition;
        Records().PutRecord(NX_TAG_STAFF, simhost::OtherKey(kStaff), staff);
    }
    EXENTRY record{};
    record.flags = ENTRYFLAG_IS_NOTE;
    record.clef = kClef;
    record.noteCount = 1;
    record.notes[0].displacement = c.displacement;
    // A hand-built frame whose staffSlot and entry clef select the staff and clef records stored
    // above.
    EXTGF2005a frame{};
    frame.staffSlot = kStaff;
    frame.meas = 1;
    frame.entries = &record;
    frame.entryCount = 1;
    NCNoteEntry entry(&frame, 0, nullptr);
    EXPECT_EQ(entry.GetNoteAt(0)->CalcActualDisplacement(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteEntryEditActualDisplacement,
    ::testing::Values(ActualDisplacementCase{"-2 + 4 + 0", -2, true, 4, true, 0, 2},
                      ActualDisplacementCase{"diatonic interval 3", -2, true, 4, true, 0x00C0, 5},
                      ActualDisplacementCase{"chromatic interval -1", 1, true, -7, true, 0x20FF, -7},
                      ActualDisplacementCase{"no clef definition", 5, false, 0, true, 0x00C0, 8},
                      ActualDisplacementCase{"no staff setting", 5, true, 2, false, 0, 7}),
    [](const ::testing::TestParamInfo<ActualDisplacementCase>& info) { return "Case" + std::to_string(info.index); });
