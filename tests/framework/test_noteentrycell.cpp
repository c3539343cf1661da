// NCNoteEntryCell against the substitute host: loading shown layers, undoing a
// failed load, per-layer chains, saving, region bounds, the closest position,
// copying entries between frames, and the order of tear-down.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entry_fixtures.h"
#include "framework/noteentries.h"
#include "simhost/document.h"
#include "simhost/frames.h"

using simhost::Callback;

namespace {

// Builds a one-note entry of duration 256 whose note has ID 1 and a displacement equal to the
// entry number. A later displacement check therefore names the stored entry a note came from, and
// Entry(2, 256) starts exactly where Entry(1, 0) ends.
EXENTRY Entry(int32_t number, int32_t position, uint32_t flags = ENTRYFLAG_IS_NOTE) {
    EXENTRY entry{};
    entry.entryNumber = number;
    entry.durationPos = position;
    entry.duration = 256;
    entry.flags = flags;
    entry.noteCount = 1;
    entry.notes[0].noteID = 1;
    entry.notes[0].displacement = static_cast<int16_t>(number);
    return entry;
}

// Staff 4 sits at slot 2 (slot 1 holds staff 9); four layers, three measures.
constexpr int16_t kStaff = 4;

class Cells : public ::testing::Test {
protected:
    // Each test starts from a reset host with staff 4 at slot 2, three measures and all four
    // layers shown; tests that need other layers or handlers change them after this runs.
    void SetUp() override {
        simhost::Reset();
        simhost::ClearFrameViolations();
        simhost::Document& document = simhost::CurrentDocument();
        document.staffBySlot = {9, kStaff};
        document.measureCount = 3;
        document.shownLayers = {true, true, true, true};
    }
    // Every test must end with all frames freed and no frame violations logged, so a test that
    // loads frames through NX_LoadTGF itself must also free them with NX_FreeTGF.
    void TearDown() override {
        EXPECT_EQ(simhost::LiveFrameCount(), 0u) << "a frame was not freed";
        EXPECT_TRUE(simhost::FrameViolations().empty());
    }
    // Returns a reference into the host's store for measure and layer on kStaff: assigning to it
    // sets what a load will return, and reading it after Save shows what was written back.
    std::vector<EXENTRY>& Stored(int16_t measure, int16_t layer) {
        return simhost::CurrentDocument().entries.Entries(measure, kStaff, layer);
    }
    static int32_t LayerOfFrame(const NCNoteEntry& entry) { return entry.GetFrame()->layer; }
};

}  // namespace

TEST_F(Cells, LoadsEveryShownLayerWithEachLayerAChainOfItsOwn) {
    // Measure 2 has two, one, one and zero entries in layers 0 to 3; the entry in measure 1 must
    // not appear in a cell for measure 2.
    Stored(2, 0) = {Entry(1, 0), Entry(2, 256), Entry(3, 512)};
    Stored(2, 1) = {Entry(4, 0), Entry(5, 512)};
    Stored(2, 2) = {Entry(6, 0)};  // hidden below
    Stored(2, 3) = {};
    Stored(1, 0) = {Entry(99, 0)};
    simhost::CurrentDocument().shownLayers[2] = false;

    NCNoteEntryCell cell(2, kStaff);
    ASSERT_TRUE(cell.Load());
    EXPECT_EQ(EntryNumbers(cell), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // One load each for layers 0, 1 and 3: hidden layer 2 is never asked for, while empty layer 3
    // still is, which is why layer 3 has a frame below and layer 2 has none.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 3u);
    for (const simhost::CallRecord& call : simhost::CallLog()) {
        if (call.callback == Callback::NX_LoadTGF) {
            EXPECT_EQ(call.args[1], 2) << "the staff's slot";
            EXPECT_EQ(call.args[2], 2) << "the measure";
            // Every load call passes 1 in this argument, whichever layer is loaded.
            EXPECT_EQ(call.args[4], 1);
        }
    }
    EXPECT_EQ(cell.GetLayerFrame(2), nullptr);
    ASSERT_NE(cell.GetLayerFrame(3), nullptr);

    // Entries are indexed in layer order, but the previous and next links stop at layer
    // boundaries: index 2 is the last entry of layer 0 and index 3 the first of layer 1, so they
    // are not linked even though their indices are adjacent.
    NCNoteEntry* third = cell.GetEntryAt(2);
    NCNoteEntry* fourth = cell.GetEntryAt(3);
    EXPECT_EQ(third->GetNext(), nullptr);
    EXPECT_EQ(fourth->GetPrevious(), nullptr);
    EXPECT_EQ(fourth->GetNext(), cell.GetEntryAt(4));
    EXPECT_EQ(cell.GetEntryAt(1)->GetPrevious(), cell.GetEntryAt(0));
    EXPECT_EQ(LayerOfFrame(*fourth), 1);
    EXPECT_EQ(fourth->GetMeasure(), 2);
    EXPECT_EQ(fourth->GetStaff(), kStaff);
    // Displacement 4 matches entry number 4 through the Entry helper, so the note reads the record
    // of the fourth entry.
    EXPECT_EQ(fourth->GetNoteAt(0)->GetDisplacement(), 4);

    // A second load drops the first one's frames and entries.
    ASSERT_TRUE(cell.Load());
    // The count stays at 5 rather than 10, and only three frames remain live, so reloading
    // replaces the earlier frames instead of adding to them.
    EXPECT_EQ(cell.GetCount(), 5);
    EXPECT_EQ(simhost::LiveFrameCount(), 3u);
}

TEST_F(Cells, EveryLayerHiddenLoadsNothing) {
    // With no layer shown, Load succeeds but loads nothing, and Save then has nothing to write, so
    // it succeeds without any save call.
    simhost::CurrentDocument().shownLayers = {false, false, false, false};
    Stored(1, 0) = {Entry(1, 0)};
    NCNoteEntryCell cell(1, kStaff);
    EXPECT_TRUE(cell.Load());
    EXPECT_EQ(cell.GetCount(), 0);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 0u);
    EXPECT_TRUE(cell.Save());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 0u);
}

TEST_F(Cells, AFailedLayerUndoesTheWholeLoad) {
    // The host reports three shown layers but has only two: layer 2 fails.
    simhost::CurrentDocument().shownLayers = {true, true};
    // The handlers claim three shown layers while the document stores only two, so the third load
    // (layer 2) fails after layers 0 and 1 have already loaded.
    auto& handlers = simhost::GetHandlers();
    handlers.NX_GetMaxLayers = [](uint32_t) -> int16_t { return 3; };
    handlers.NX_GetShowLayer = [](int16_t, uint32_t) -> int16_t { return 1; };
    Stored(1, 0) = {Entry(1, 0)};
    Stored(1, 1) = {Entry(2, 0)};

    NCNoteEntryCell cell(1, kStaff);
    // A failed load undoes everything: both frames already held are freed, no layer frame is kept
    // and the count is 0, so a later Save has nothing to write and still returns true.
    EXPECT_FALSE(cell.Load());
    EXPECT_EQ(cell.GetCount(), 0);
    for (int layer = 0; layer < NCNoteEntryCell::kMaxLayers; ++layer) EXPECT_EQ(cell.GetLayerFrame(layer), nullptr);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 3u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_FreeTGF), 2u);
    EXPECT_EQ(simhost::LiveFrameCount(), 0u);
    EXPECT_TRUE(cell.Save());
}

// A staff the host has no slot for: the cell is dropped before any frame of
// slot 0 is asked for; a slot that vanishes after the first layer frees the
// frame already held.
TEST_F(Cells, StaffWithoutASlotLoadsNoFrame) {
    Stored(1, 0) = {Entry(1, 0)};
    // Staff 5 has no slot in the fixture, so Load fails before asking the host for any frame.
    NCNoteEntryCell absent(1, 5);
    EXPECT_FALSE(absent.Load());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 0u);

    // Returns slot 2 only while one slot lookup has been logged and 0 after that, so the first
    // layer loads and the lookup for the second layer fails. The single free call shows that the
    // first frame is released.
    simhost::GetHandlers().NX_InstToSlot = [](int16_t, uint16_t, uint32_t) -> int16_t {
        return simhost::CountCalls(Callback::NX_InstToSlot) == 1 ? 2 : 0;
    };
    // The lookups made for the absent staff would otherwise count toward the handler's test and
    // the expected call counts.
    simhost::ClearCallLog();
    NCNoteEntryCell cell(1, kStaff);
    EXPECT_FALSE(cell.Load());
    EXPECT_EQ(cell.GetCount(), 0);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 1u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_FreeTGF), 1u);
}

TEST_F(Cells, MoreLayersThanFrameSlotsStopAtTheSlots) {
    // Thirty shown layers against a cell that loads at most 20 frames: layer 19's entry is loaded
    // and layer 20's is not, and both Save and the destructor touch exactly those 20 frames.
    simhost::CurrentDocument().shownLayers.assign(30, true);
    simhost::GetHandlers().NX_GetMaxLayers = [](uint32_t) -> int16_t { return 30; };
    Stored(1, 19) = {Entry(19, 0)};
    Stored(1, 20) = {Entry(20, 0)};
    {
        NCNoteEntryCell cell(1, kStaff);
        ASSERT_TRUE(cell.Load());
        EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 20u);
        EXPECT_EQ(EntryNumbers(cell), (std::vector<int32_t>{19}));
        EXPECT_EQ(cell.GetMeasure(), 1);
        EXPECT_EQ(cell.GetStaff(), kStaff);
        EXPECT_TRUE(cell.Save());
        EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 20u);
    }
    EXPECT_EQ(simhost::CountCalls(Callback::NX_FreeTGF), 20u);
}

TEST_F(Cells, SaveWritesEveryLayerAndReportsAFailure) {
    Stored(3, 0) = {Entry(1, 0)};
    Stored(3, 2) = {Entry(2, 0)};
    // With layer 1 hidden, index 0 is layer 0's entry and index 1 is layer 2's entry.
    simhost::CurrentDocument().shownLayers = {true, false, true, true};
    NCNoteEntryCell cell(3, kStaff);
    ASSERT_TRUE(cell.Load());
    // Records reached through GetEntryRecord belong to the loaded frames, so changing them here
    // and calling Save puts the new durations into the host's store.
    cell.GetEntryAt(0)->GetEntryRecord()->duration = 1024;
    cell.GetEntryAt(1)->GetEntryRecord()->duration = 768;
    EXPECT_TRUE(cell.Save());
    EXPECT_EQ(pdk::Unpacked(Stored(3, 0)[0].duration), 1024);
    EXPECT_EQ(pdk::Unpacked(Stored(3, 2)[0].duration), 768);

    simhost::ClearCallLog();
    simhost::SetCallbackFailing(Callback::NX_SaveTGF, true);
    // A failing save makes Save return false, but all three shown layers are still attempted
    // instead of stopping at the first failure.
    EXPECT_FALSE(cell.Save());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 3u);
}

namespace {

// The measure and position of the single stored entry, and whether that entry lies inside the
// region.
struct RegionCase {
    int32_t measure;
    int32_t position;
    bool inside;
};

class RegionBounds : public Cells, public ::testing::WithParamInterface<RegionCase> {};

}  // namespace

// The region runs from measure 1 position 512 to measure 3 position 1024.
TEST_P(RegionBounds, ApplyInTheFirstAndLastMeasureOnly) {
    const RegionCase& c = GetParam();
    Stored(static_cast<int16_t>(c.measure), 0) = {Entry(1, c.position)};
    EREGION record = HostRegion(1, 512, 3, 1024, 2, 2);
    NCMusicRegion region(&record);
    NCNoteEntryCell cell(c.measure, kStaff);
    ASSERT_TRUE(cell.Load());
    // Indexes 1 and -1 are out of range for a one-entry cell and give null instead of an entry.
    EXPECT_EQ(cell.GetRegionItemAt(0, &region), c.inside ? cell.GetEntryAt(0) : nullptr);
    EXPECT_EQ(cell.GetRegionItemAt(1, &region), nullptr);
    EXPECT_EQ(cell.GetRegionItemAt(-1, &region), nullptr);
}

// Positions are checked only in the first and last measures, and both bounds are inclusive: 512 in
// measure 1 and 1024 in measure 3 are inside. Any position in measure 2 is inside, even 100000.
// 256 in measure 1 and 1536 in measure 3 are outside.
INSTANTIATE_TEST_SUITE_P(Positions, RegionBounds,
                         ::testing::Values(RegionCase{1, 256, false}, RegionCase{1, 512, true},
                                           RegionCase{1, 4096, true}, RegionCase{2, 0, true},
                                           RegionCase{2, 100000, true}, RegionCase{3, 0, true},
                                           RegionCase{3, 1024, true}, RegionCase{3, 1536, false}));

TEST_F(Cells, AOneMeasureRegionAppliesBothBounds) {
    Stored(2, 0) = {Entry(1, 0), Entry(2, 256), Entry(3, 512), Entry(4, 768)};
    EREGION record{};
    record.startSlot = record.endSlot = 2;
    record.startMeas = record.endMeas = 2;
    // The start and end lie in the same measure, so both bounds apply to it: of positions 0, 256,
    // 512 and 768, only 256 and 512 (entries 2 and 3) are inside.
    record.startMeasPos = 256;
    record.endMeasPos = 512;
    NCMusicRegion region(&record);
    NCNoteEntryCell cell(2, kStaff);
    ASSERT_TRUE(cell.Load());
    std::vector<int32_t> inside;
    for (int32_t i = 0; i < cell.GetCount(); ++i) {
        if (NCNoteEntry* entry = cell.GetRegionItemAt(i, &region)) inside.push_back(entry->GetEntryNumber());
    }
    EXPECT_EQ(inside, (std::vector<int32_t>{2, 3}));
}

TEST_F(Cells, FindClosestPosPrefersTheEarliestOfEqualDistances) {
    Stored(1, 0) = {Entry(1, 0), Entry(2, 200)};
    Stored(1, 1) = {Entry(3, 200), Entry(4, 400)};
    NCNoteEntryCell cell(1, kStaff);
    ASSERT_TRUE(cell.Load());
    const struct {
        int32_t position;
        int32_t expected;  // entry number, 0 for none
    } cases[] = {{100, 1}, {200, 2}, {300, 2}, {350, 4}, {-19799, 1}, {20400, 0}, {-20000, 0}, {-2147483647, 0}};
    for (const auto& c : cases) {
        NCNoteEntry* found = cell.FindClosestPos(c.position);
        EXPECT_EQ(found == nullptr ? 0 : found->GetEntryNumber(), c.expected) << c.position;
    }
    // A cell that was never loaded has no entries, so it finds nothing.
    NCNoteEntryCell empty(1, kStaff);
    EXPECT_EQ(empty.FindClosestPos(0), nullptr);
}

TEST_F(Cells, CopyEntriesReplacesTheTargetsEntriesWithMarkFreeCopies) {
    const uint32_t attached =
        ENTRYFLAG_ARTICULATION | ENTRYFLAG_NOTE_DETAIL | ENTRYFLAG_TUPLET | ENTRYFLAG_SPECIAL_ALTS;
    // Entry 12 carries all four attached-record flags, stem up and one extra bit; together with
    // flags2, its clef and a source tuplet, this shows which fields the copy keeps and which it
    // clears.
    Stored(1, 0) = {Entry(11, 0), Entry(12, 256, ENTRYFLAG_IS_NOTE | attached | ENTRYFLAG_STEM_UP | 0x00000040u),
                    Entry(13, 512), Entry(14, 768)};
    Stored(1, 0)[1].flags2 = 0x0021;
    Stored(1, 0)[1].clef = 3;
    simhost::CurrentDocument().entries.Tuplets(1, kStaff, 0) = {EXTUPLET{}};
    // The target starts with six entries, so the four-entry result shows that the target's entries
    // are replaced rather than appended to.
    Stored(2, 0) = {Entry(21, 0), Entry(22, 0), Entry(23, 0), Entry(24, 0), Entry(25, 0), Entry(26, 0)};

    EXTGF2005a* source = NX_LoadTGF(0, 2, 1, 0, 0, NOTAVO_FRAMEWORK_VERSION);
    EXTGF2005a* target = NX_LoadTGF(0, 2, 2, 0, 0, NOTAVO_FRAMEWORK_VERSION);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    NCNoteEntryCell collection(2, kStaff);
    // The cell is never loaded: _CopyEntries works only on the two frames passed to it.
    collection._CopyEntries(source, target);

    ASSERT_EQ(pdk::FrameEntryCount(target), 4);
    EXPECT_EQ(pdk::FrameTupletCount(target), 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Each copy must equal its source byte for byte except for three things: entry number 0,
        // flags limited to ENTRYFLAG_COPY_KEEP, and the ENTRYFLAG2_COPY_CLEARED bits removed from
        // flags2. The tuplet is not carried over.
        EXENTRY expected = source->entries[i];
        expected.entryNumber = 0;  // the number the host gave the inserted record
        expected.flags &= ENTRYFLAG_COPY_KEEP;
        expected.flags2 = static_cast<uint16_t>(expected.flags2 & ~ENTRYFLAG2_COPY_CLEARED);
        EXPECT_EQ(memcmp(&expected, &target->entries[i], sizeof expected), 0);
    }
    // For entry 12, only IS_NOTE and STEM_UP survive the mask, flags2 drops from 0x0021 to 0x0001,
    // and the clef stays 3.
    EXPECT_EQ(pdk::Unpacked(target->entries[1].flags), ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP);
    EXPECT_EQ(pdk::Unpacked(target->entries[1].flags2), 0x0001);
    EXPECT_EQ(pdk::Unpacked(target->entries[1].clef), 3);

    // Nothing happens with a missing frame.
    collection._CopyEntries(nullptr, target);
    collection._CopyEntries(source, nullptr);
    EXPECT_EQ(pdk::FrameEntryCount(target), 4);
    // These frames were loaded outside any cell, so the test must free them for TearDown's
    // live-frame check to pass.
    NX_FreeTGF(source, NOTAVO_FRAMEWORK_VERSION);
    NX_FreeTGF(target, NOTAVO_FRAMEWORK_VERSION);
}

namespace {

// Stands in for an entry's articulation cache: on deletion it reads its
// entry's record, which must still be inside a loaded frame.
struct RecordReader : __NCBase {
    explicit RecordReader(const NCNoteEntry* entry) : entry(entry) {}
    // Records how many frames had been freed when it is deleted, and reads its entry's number,
    // which needs the entry's record to still be inside a loaded frame.
    ~RecordReader() override {
        framesFreedBefore = simhost::CountCalls(Callback::NX_FreeTGF);
        numberRead = entry->GetEntryNumber();
    }
    const NCNoteEntry* entry;
    static size_t framesFreedBefore;
    static int32_t numberRead;
};
// Starting at 99 means that a destructor that never runs fails the check for 0.
size_t RecordReader::framesFreedBefore = 99;
int32_t RecordReader::numberRead = 0;

}  // namespace

TEST_F(Cells, EntriesGoBeforeTheirFrames) {
    Stored(1, 1) = {Entry(31, 0)};
    {
        NCNoteEntryCell cell(1, kStaff);
        ASSERT_TRUE(cell.Load());
        // The cache is handed to the entry, and the test never deletes it; the check below expects
        // it to be destroyed when the cell goes out of scope.
        cell.GetEntryAt(0)->_SetArticulationCache(new RecordReader(cell.GetEntryAt(0)));
    }
    // No frame had been freed when the cache was deleted, and the number read was still 31, so the
    // cell deletes its entries before freeing frames. All four shown layers are then freed.
    EXPECT_EQ(RecordReader::framesFreedBefore, 0u);
    EXPECT_EQ(RecordReader::numberRead, 31);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_FreeTGF), 4u);
}

TEST_F(Cells, ClassNames) {
    NCNoteEntryCell cell(1, kStaff);
    EXPECT_STREQ(cell.ClassName(), "NCNoteEntryCell");
    // The qualified call bypasses the override and reports the base collection's own name.
    EXPECT_STREQ(static_cast<__NCNoteEntryCollection&>(cell).__NCNoteEntryCollection::ClassName(), "__NCCollection");
}
