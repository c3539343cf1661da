// Entry-attached details against the substitute host's record database: the
// inci walk of one entry, creating a detail with its entry flag, and the
// note-ID family (scan, write, erase) through a small detail class of the
// test's own, including a class too large for the scan buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entry_fixtures.h"
#include "framework/articulations.h"
#include "framework/entrydetails.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

// Tests drive the framework's entry-detail classes against a simulated host record database and
// check the host's records, call counts, entry flags and the detail's key. Each test starts from a
// host reset, with the note-detail tag set to the entry-detail key layout. Helpers write and read
// note-detail records directly in the host store, bypassing the framework. The expected state can
// then be set up and checked apart from the code under test.
constexpr NXTAG kNoteDetailTag = MakeTag('N', 'D', 'T', 'L');

// A detail of one note: the note ID in the first word, a value after it.
#pragma pack(push, 1)
struct NoteDetailRecord {
    // The note ID must stay the first field: _MatchNoteID and StoredNoteDetails both read it from
    // the start of a stored record.
    int16_t noteID;
    int16_t value;
    // With packing the record is 8 bytes; PutNoteDetail always fills these bytes with 1, 2, 3, 4.
    uint8_t carried[4];
};
#pragma pack(pop)

// The framework's load and save paths work on the data block, which points at the embedded record.
// Loading into this class therefore fills record, and saving writes record's current fields.
class NoteDetail : public __NCEntryDetailNoteID {
public:
    explicit NoteDetail(uint32_t version = NOTAVO_FRAMEWORK_VERSION) : __NCEntryDetailNoteID(version) {
        dataBlock = &record;
    }
    NXTAG Tag() const override { return kNoteDetailTag; }
    int32_t DataSize() const override { return sizeof record; }
    // No heap memory is handed out: the buffer to load into is always the embedded record.
    void* Allocate() override { return &record; }
    __NCBaseData* CreateObject(uint32_t version) const override { return new NoteDetail(version); }
    // Copies a full record's worth of bytes from the source's block. So the source must hold at
    // least sizeof record bytes. dataBlock and loadedSize are then reset so this object reads as a
    // complete, loaded record.
    void CloneMemoryFrom(const __NCBaseData& source) override {
        memcpy(&record, source.GetDataBlock(), sizeof record);
        dataBlock = &record;
        loadedSize = sizeof record;
    }
    void _SetNoteID(int16_t noteID) override { record.noteID = noteID; }
    // Copying into a local avoids any alignment assumption about the scanned bytes. It reads 8
    // bytes, so the caller's buffer must be at least that large.
    bool _MatchNoteID(const void* bytes, int16_t noteID) const override {
        NoteDetailRecord scanned;
        memcpy(&scanned, bytes, sizeof scanned);
        return scanned.noteID == noteID;
    }
    // This hook is what makes a save of this class set ENTRYFLAG_NOTE_DETAIL rather than the
    // articulation flag, as the test at 142 checks.
    void _SetNoteFlag(NCNote& note, bool state) override { note._SetNoteDetailEntryFlag(state); }

    NoteDetailRecord record{};
};
static_assert(EntryDetailRecordFits<NoteDetailRecord>(), "note detail records fit the scan buffer");

// A detail whose size is known only at run time, larger than the scan buffer.
class OversizedDetail : public NoteDetail {
public:
    // Only the reported size grows; record stays 8 bytes. The scan paths must refuse this class
    // before any host call, which the test at 255 relies on.
    int32_t DataSize() const override { return kEntryDetailScanBufferSize + 1; }
};

void PutNoteDetail(int32_t entryNumber, int16_t inci, int16_t noteID, int16_t value) {
    NoteDetailRecord record{noteID, value, {1, 2, 3, 4}};
    Records().PutRecord(kNoteDetailTag, simhost::EntryDetailKey(entryNumber, inci), record);
}

// The (note ID, value) pairs of an entry's note details, by inci from 0.
std::vector<std::pair<int16_t, int16_t>> StoredNoteDetails(int32_t entryNumber) {
    std::vector<std::pair<int16_t, int16_t>> details;
    // Reading stops at the first missing inci, so records at incis 0, 1 and 3 yield only two
    // pairs. The 100 cap only bounds the loop.
    for (int16_t inci = 0; inci < 100; ++inci) {
        const auto* bytes = Records().Find(kNoteDetailTag, simhost::EntryDetailKey(entryNumber, inci));
        if (bytes == nullptr) return details;
        NoteDetailRecord record;
        memcpy(&record, bytes->data(), sizeof record);
        details.emplace_back(record.noteID, record.value);
    }
    return details;
}

class EntryDetails : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::Reset();
        // The layout must be set after Reset, or note-detail keys would not be read as
        // entry-detail keys.
        Records().SetLayout(kNoteDetailTag, simhost::KeyLayout::EntryDetail);
    }
};

}  // namespace

// The record at entry 0, inci 0 exists, yet with no entry attached LoadFirst fails without asking
// the host.
TEST_F(EntryDetails, LoadFirstWithoutAnEntryAsksNothing) {
    PutArticulation(0, 0, 5);
    NCArticulation articulation;
    EXPECT_FALSE(articulation.LoadFirst());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), 0u);
}

// Incis 0, 1 and 3 are stored, so the gap at inci 2 ends the walk. The failed LoadNext leaves the
// key at the last inci that loaded, 1.
TEST_F(EntryDetails, TheWalkStopsAtTheLastInciThatLoaded) {
    PutArticulation(12, 0, 7);
    PutArticulation(12, 1, 8);
    PutArticulation(12, 3, 9);
    StandaloneEntry entry(12);
    NCArticulation articulation;
    articulation.SetEntry(entry.Entry());
    ASSERT_TRUE(articulation.LoadFirst());
    EXPECT_EQ(articulation.GetArticID(), 7);
    ASSERT_TRUE(articulation.LoadNext());
    EXPECT_EQ(articulation.GetArticID(), 8);
    EXPECT_FALSE(articulation.LoadNext());
    EXPECT_EQ(articulation.GetInci(), 1);
    EXPECT_EQ(articulation.GetEntryNumber(), 12);
}

// While creation fails, SaveNew returns false, sets no flag and keeps inci 0. Once it succeeds,
// the record goes to inci 1, because inci 0 is taken. Only the articulation flag is set.
TEST_F(EntryDetails, SaveNewFlagsTheEntryOnlyWhenTheHostCreatedTheRecord) {
    PutArticulation(12, 0, 7);
    StandaloneEntry entry(12);
    NCArticulation articulation;
    articulation.SetEntry(entry.Entry());
    articulation.SetEntryNumber(12);
    articulation.SetArticID(42);

    simhost::SetCallbackFailing(Callback::NX_CreateEData, true);
    EXPECT_FALSE(articulation.SaveNew());
    EXPECT_FALSE(entry.HasFlag(ENTRYFLAG_ARTICULATION));
    EXPECT_EQ(articulation.GetInci(), 0);

    simhost::SetCallbackFailing(Callback::NX_CreateEData, false);
    ASSERT_TRUE(articulation.SaveNew());
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_ARTICULATION));
    EXPECT_FALSE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL));
    EXPECT_EQ(articulation.GetInci(), 1);
    EXPECT_EQ(StoredArticulation(12, 1).articID, 42);
}

// An entry number alone is not enough; without an attached entry no create call reaches the host.
TEST_F(EntryDetails, SaveNewWithoutAnEntryIsRefused) {
    NCArticulation articulation;
    articulation.SetEntryNumber(12);
    EXPECT_FALSE(articulation.SaveNew());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_CreateEData), 0u);
}

TEST_F(EntryDetails, ADetailOfTheFamilyFlagsTheNoteDetailBit) {
    StandaloneEntry entry(12);
    NoteDetail detail;
    detail.SetEntry(entry.Entry());
    detail.SetEntryNumber(12);
    ASSERT_TRUE(detail.SaveNew());
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL));
    EXPECT_FALSE(entry.HasFlag(ENTRYFLAG_ARTICULATION));
}

// SaveAs to the key just loaded overwrites in place. Inci 4 is refused because inci 3 is missing.
TEST_F(EntryDetails, SaveAsAndDumpNameTheEntryDetailKey) {
    PutArticulation(12, 2, 7);
    NCArticulation articulation;
    ASSERT_TRUE(articulation.Load(12, 2));
    articulation.SetHorzPos(-5);
    ASSERT_TRUE(articulation.SaveAs(12, 2));
    EXPECT_EQ(StoredArticulation(12, 2).horzPos, -5);
    // A missing key whose inci would leave a gap after inci 2 is refused.
    EXPECT_FALSE(articulation.SaveAs(12, 4));
    EXPECT_EQ(StoredArticulation(12, 4).articID, INT16_MIN);
}

namespace {

// Entry 20 with notes 1, 2, 3; the note details of notes 3 and 1 sit at incis
// 0 and 1, and note 2's at inci 2 in ScanForNoteID's case.
class NoteIDFamily : public EntryDetails {
protected:
    // Note(i) has note ID i + 1: Note(0) is note 1 and Note(2) is note 3.
    StandaloneEntry entry{20, {1, 2, 3}};
};

}  // namespace

TEST_F(NoteIDFamily, ScanFindsTheNotesRecordUntilTheFirstGap) {
    PutNoteDetail(20, 0, 3, 30);
    PutNoteDetail(20, 1, 1, 10);
    PutNoteDetail(20, 2, 2, 20);
    // Entry 21's record for note 2 must not be seen by scans of entry 20.
    PutNoteDetail(21, 3, 2, 99);  // another entry
    NoteDetail detail;
    EXPECT_EQ(detail._ScanForNoteID(entry.Note(1)), 2);
    EXPECT_EQ(detail._ScanForNoteID(entry.Note(0)), 1);
    // Erasing inci 1 leaves a gap, so the scan stops after inci 0 and finds only note 3.
    Records().Erase(kNoteDetailTag, simhost::EntryDetailKey(20, 1));
    // Note 2's record now lies behind a gap, note 1 has none.
    EXPECT_EQ(detail._ScanForNoteID(entry.Note(1)), -1);
    EXPECT_EQ(detail._ScanForNoteID(entry.Note(0)), -1);
}

// Note 1 has no record, so SaveAt creates one at inci 1, the next after the existing inci 0. It
// then sets the detail's key to it and flags the entry. Note 3 already has a record at inci 0,
// which the second SaveAt overwrites with value 33.
TEST_F(NoteIDFamily, SaveAtCreatesOrOverwritesTheNotesRecord) {
    PutNoteDetail(20, 0, 3, 30);
    NoteDetail detail;
    detail.record.value = 11;
    ASSERT_TRUE(detail.SaveAt(entry.Note(0)));
    EXPECT_EQ(detail.GetInci(), 1);
    EXPECT_EQ(detail.GetEntryNumber(), 20);
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL));

    detail.record.value = 33;
    ASSERT_TRUE(detail.SaveAt(entry.Note(2)));
    EXPECT_EQ(detail.GetInci(), 0);
    EXPECT_EQ(StoredNoteDetails(20), (std::vector<std::pair<int16_t, int16_t>>{{3, 33}, {1, 11}}));
}

// A failed create must not leave the detail pointing at a key that was never written. Nor may it
// flag the entry.
TEST_F(NoteIDFamily, AFailedSaveAtLeavesKeyAndFlagAlone) {
    NoteDetail detail;
    detail.SetEntryNumber(5);
    detail.SetInci(4);
    simhost::SetCallbackFailing(Callback::NX_CreateEData, true);
    EXPECT_FALSE(detail.SaveAt(entry.Note(0)));
    EXPECT_EQ(detail.GetEntryNumber(), 5);
    EXPECT_EQ(detail.GetInci(), 4);
    EXPECT_FALSE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL));
}

// Erasing note 3 at inci 0 moves note 1's record down to inci 0 and leaves the detail at inci -1.
// The flag is cleared only once the entry's last record is gone.
TEST_F(NoteIDFamily, EraseAtClearsTheFlagWithTheLastRecord) {
    PutNoteDetail(20, 0, 3, 30);
    PutNoteDetail(20, 1, 1, 10);
    entry.record.flags |= ENTRYFLAG_NOTE_DETAIL;
    NoteDetail detail;
    ASSERT_TRUE(detail.EraseAt(entry.Note(2)));
    EXPECT_EQ(detail.GetEntryNumber(), 20);
    EXPECT_EQ(detail.GetInci(), -1);
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL)) << "note 1's record moved to inci 0 and is still there";
    EXPECT_EQ(StoredNoteDetails(20), (std::vector<std::pair<int16_t, int16_t>>{{1, 10}}));

    ASSERT_TRUE(detail.EraseAt(entry.Note(0)));
    EXPECT_FALSE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL));
    EXPECT_TRUE(StoredNoteDetails(20).empty());
}

// With no record for note 2, EraseAt fails before any delete call, and the flag and the stored
// record stay.
TEST_F(NoteIDFamily, EraseAtForANoteWithoutRecordDeletesNothing) {
    PutNoteDetail(20, 0, 3, 30);
    entry.record.flags |= ENTRYFLAG_NOTE_DETAIL;
    NoteDetail detail;
    EXPECT_FALSE(detail.EraseAt(entry.Note(1)));
    EXPECT_EQ(simhost::CountCalls(Callback::NX_DeleteEData), 0u);
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL));
    EXPECT_EQ(StoredNoteDetails(20).size(), 1u);
}

// _HasAnyMod scans entry 20, yet the detail's own loaded record for entry 7 must come through with
// key, value and loaded size unchanged.
TEST_F(NoteIDFamily, HasAnyModLeavesTheOwnRecordAlone) {
    PutNoteDetail(20, 0, 3, 30);
    PutNoteDetail(7, 0, 1, 70);
    NoteDetail detail;
    ASSERT_TRUE(detail.Load(7, 0));
    EXPECT_TRUE(detail._HasAnyMod(entry.Note(0)));
    EXPECT_EQ(detail.GetEntryNumber(), 7);
    EXPECT_EQ(detail.GetInci(), 0);
    EXPECT_EQ(detail.record.value, 70);
    EXPECT_EQ(detail.GetLoadedSize(), static_cast<int32_t>(sizeof(NoteDetailRecord)));
    Records().Erase(kNoteDetailTag, simhost::EntryDetailKey(20, 0));
    EXPECT_FALSE(detail._HasAnyMod(entry.Note(0)));
}

TEST_F(NoteIDFamily, AClassLargerThanTheScanBufferIsRefusedItsScans) {
    PutNoteDetail(20, 0, 1, 10);
    entry.record.flags |= ENTRYFLAG_NOTE_DETAIL;
    OversizedDetail detail;
    // The log is cleared so the counts below cover only the four refused calls.
    simhost::ClearCallLog();
    EXPECT_FALSE(detail._HasAnyMod(entry.Note(0)));
    EXPECT_EQ(detail._ScanForNoteID(entry.Note(0)), -1);
    EXPECT_FALSE(detail.EraseAt(entry.Note(0)));
    // The note's record cannot be searched, so none may be created for it.
    EXPECT_FALSE(detail.SaveAt(entry.Note(0)));
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadEData), 0u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_DeleteEData), 0u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_CreateEData), 0u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveEData), 0u);
    EXPECT_TRUE(entry.HasFlag(ENTRYFLAG_NOTE_DETAIL));
}
