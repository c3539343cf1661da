// NCNoteEntryLayer against the substitute host: the measure range, hidden
// layers, one chain across measures, saving with the silent reload of frames
// that got new entry numbers, cloning to another place, tuplet cloning, frame
// durations and the dump.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "entry_fixtures.h"
#include "framework/layers.h"
#include "simhost/document.h"
#include "simhost/frames.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

// Every entry lasts 1024 and has one note with ID 1. Number 0 stands for an entry with no number
// yet, and saving gives it one (see the save tests).
EXENTRY LayerEntry(int32_t number, int16_t displacement = 0, uint32_t flags = ENTRYFLAG_IS_NOTE) {
    EXENTRY entry{};
    entry.entryNumber = number;
    entry.duration = 1024;
    entry.flags = flags;
    entry.noteCount = 1;
    entry.notes[0].noteID = 1;
    entry.notes[0].displacement = displacement;
    return entry;
}

// Staves 7 and 3 (slots 1 and 2), 12 measures with their measure records,
// layers 0 to 3 with layer 2 hidden.
constexpr int16_t kStaff = 7;
constexpr int16_t kOtherStaff = 3;

// Slot order puts staff 7 first. Layer 2 is hidden through shownLayers.
class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::Reset();
        simhost::ClearFrameViolations();
        simhost::Document& document = simhost::CurrentDocument();
        document.staffBySlot = {kStaff, kOtherStaff};
        document.measureCount = 12;
        document.shownLayers = {true, true, false, true};
        for (uint16_t measure = 1; measure <= 12; ++measure) {
            // Only measures 1 to 12 get measure records, which is what makes measure 13 fail in
            // the tests below.
            document.records.Put(NX_TAG_MEASURE, simhost::OtherKey(measure), std::vector<uint8_t>(26, 0));
        }
    }
    // Every test must free all its frames and leave no frame violations.
    void TearDown() override {
        EXPECT_EQ(simhost::LiveFrameCount(), 0u) << "a frame was not freed";
        EXPECT_TRUE(simhost::FrameViolations().empty());
    }
    // Returns a reference into the document's entry store. Assigning to it sets what a load will
    // find, and reading it shows what a save wrote.
    std::vector<EXENTRY>& Stored(int16_t measure, int16_t staff = kStaff, int16_t layer = 0) {
        return simhost::CurrentDocument().entries.Entries(measure, staff, layer);
    }
};

}  // namespace

// ---- Range and loading ----

TEST_F(Layers, EndMinusOneIsTheDocumentsLastMeasure) {
    // An end measure of -1 resolves to the document's measure count, 12.
    NCNoteEntryLayer layer(0, kStaff, 1, -1);
    EXPECT_EQ(layer.GetEndMeasure(), 12);
    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(layer.GetFrameCount(), 12);
    // Frame index 11 holds measure 12. The field is packed, so it is read through Unpacked.
    EXPECT_EQ(pdk::Unpacked(layer.GetFrameAt(11)->meas), 12);

    NCNoteEntryLayer fromFive(0, kStaff, 5, -1);
    EXPECT_EQ(fromFive.GetEndMeasure(), 12);
}

TEST_F(Layers, StartAfterEndLoadsNothing) {
    NCNoteEntryLayer layer(0, kStaff, 5, 4);
    simhost::ClearCallLog();
    EXPECT_FALSE(layer.Load());
    EXPECT_EQ(layer.GetFrameCount(), 0);
    // An empty range fails without asking the host for a single frame.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 0u);
}

TEST_F(Layers, AHiddenLayerLoadsNoFrameUnlessHiddenLayersAreLoadedToo) {
    Stored(1, kStaff, 2) = {LayerEntry(5)};
    NCNoteEntryLayer layer(2, kStaff, 1, 3);
    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(layer.GetFrameCount(), 3);
    // The hidden layer still gets one frame slot per measure, but every slot is null and no
    // entries load.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(layer.GetFrameAt(k), nullptr);
    EXPECT_EQ(layer.GetCount(), 0);

    // With skipping turned off, the same layer loads its entry from measure 1.
    layer.SetSkipHiddenLayer(false);
    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(EntryNumbers(layer), (std::vector<int32_t>{5}));
}

TEST_F(Layers, OneChainRunsAcrossAnEmptyMeasure) {
    Stored(3) = {LayerEntry(31), LayerEntry(32)};
    Stored(5) = {LayerEntry(51), LayerEntry(52)};
    // Entries on the other staff must not join this layer's chain.
    Stored(3, kOtherStaff) = {LayerEntry(99)};
    NCNoteEntryLayer layer(0, kStaff, 3, 5);
    ASSERT_TRUE(layer.Load());
    ASSERT_EQ(EntryNumbers(layer), (std::vector<int32_t>{31, 32, 51, 52}));
    EXPECT_EQ(layer.GetEntryAt(0)->GetPrevious(), nullptr);
    // Measure 4 has no entries, so 32 links straight to 51.
    EXPECT_EQ(layer.GetEntryAt(2)->GetPrevious(), layer.GetEntryAt(1));
    EXPECT_EQ(layer.GetEntryAt(1)->GetNext(), layer.GetEntryAt(2));
    EXPECT_EQ(layer.GetEntryAt(3)->GetNext(), nullptr);
    EXPECT_EQ(layer.GetEntryAt(2)->GetMeasure(), 5);
}

TEST_F(Layers, AFrameThatFailsToLoadUndoesTheWholeLoad) {
    Stored(12) = {LayerEntry(1)};
    // Measures 11 and 12 load before 13 fails. The failure must free those frames and leave no
    // entries.
    NCNoteEntryLayer layer(0, kStaff, 11, 13);  // measure 13 is not in the document
    EXPECT_FALSE(layer.Load());
    EXPECT_EQ(layer.GetFrameCount(), 0);
    EXPECT_EQ(layer.GetCount(), 0);
    EXPECT_EQ(simhost::LiveFrameCount(), 0u);
}

// ---- Saving ----

TEST_F(Layers, SaveReloadsOnlyTheFrameWithNewEntriesAndMovesItsEntries) {
    Stored(1) = {LayerEntry(10)};
    // The unnumbered second entry is the only reason frame 2 gets reloaded after the save.
    Stored(2) = {LayerEntry(20, 4), LayerEntry(0, 6)};
    Stored(3) = {LayerEntry(30)};
    NCNoteEntryLayer layer(0, kStaff, 1, 3);
    ASSERT_TRUE(layer.Load());
    EXTGF2005a* first = layer.GetFrameAt(0);
    EXTGF2005a* second = layer.GetFrameAt(1);
    EXTGF2005a* third = layer.GetFrameAt(2);
    layer.GetEntryAt(2)->GetNoteAt(0)->GetRecord()->displacement = 8;  // an edit in the frame

    simhost::ClearCallLog();
    ASSERT_TRUE(layer.Save());
    // All three frames are saved, but only the frame that had an unnumbered entry is loaded again.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 3u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 1u);
    EXPECT_EQ(layer.GetFrameAt(0), first);
    EXPECT_EQ(layer.GetFrameAt(2), third);
    EXTGF2005a* reloaded = layer.GetFrameAt(1);
    ASSERT_NE(reloaded, second);
    EXPECT_EQ(pdk::Unpacked(reloaded->meas), 2);

    // The entry that had number 0 now reads 31.
    EXPECT_EQ(EntryNumbers(layer), (std::vector<int32_t>{10, 20, 31, 30}));
    for (int32_t i : {1, 2}) {
        const NCNoteEntry* entry = layer.GetEntryAt(i);
        EXPECT_EQ(entry->GetFrame(), reloaded);
        // The entries of measure 2 now point into the reloaded frame, at their matching positions.
        EXPECT_EQ(entry->GetEntryRecord(), reloaded->entries + (i - 1));
        // The notes were remade over the new records.
        EXPECT_EQ(entry->GetNoteAt(0)->GetRecord(), &reloaded->entries[i - 1].notes[0]);
    }
    EXPECT_EQ(layer.GetEntryAt(2)->GetNoteAt(0)->GetDisplacement(), 8);
    EXPECT_EQ(layer.GetEntryAt(0)->GetFrame(), first);
    // The document holds the saved measure 2 with the new number.
    EXPECT_EQ(EntryNumbers(Stored(2)), (std::vector<int32_t>{20, 31}));
}

TEST_F(Layers, AFailedReloadKeepsTheOldFrameAndItsEntries) {
    Stored(1) = {LayerEntry(0)};
    NCNoteEntryLayer layer(0, kStaff, 1, 1);
    ASSERT_TRUE(layer.Load());
    EXTGF2005a* frame = layer.GetFrameAt(0);
    simhost::SetCallbackFailing(Callback::NX_LoadTGF, true);
    // The save succeeds but the reload fails, so Save reports false. The old frame, entry and note
    // pointers must stay valid.
    EXPECT_FALSE(layer.Save());
    simhost::SetCallbackFailing(Callback::NX_LoadTGF, false);
    EXPECT_EQ(layer.GetFrameAt(0), frame);
    EXPECT_EQ(layer.GetEntryAt(0)->GetFrame(), frame);
    EXPECT_EQ(layer.GetEntryAt(0)->GetNoteAt(0)->GetRecord(), &frame->entries[0].notes[0]);
    EXPECT_EQ(EntryNumbers(Stored(1)), (std::vector<int32_t>{1})) << "the save itself went through";

    // A later save finds the entry still unnumbered in its frame and reloads.
    ASSERT_TRUE(layer.Save());
    EXPECT_EQ(layer.GetEntryAt(0)->GetEntryNumber(), 1);
}

TEST_F(Layers, AFailedSaveIsReportedAndNotFollowedByAReload) {
    Stored(1) = {LayerEntry(0)};
    Stored(2) = {LayerEntry(0)};
    NCNoteEntryLayer layer(0, kStaff, 1, 2);
    ASSERT_TRUE(layer.Load());
    EXTGF2005a* frame = layer.GetFrameAt(0);
    // This edit to frame 1 must survive a failed save.
    frame->entries[0].duration = 512;
    simhost::SetCallbackFailing(Callback::NX_SaveTGF, true);
    simhost::ClearCallLog();
    EXPECT_FALSE(layer.Save());
    simhost::SetCallbackFailing(Callback::NX_SaveTGF, false);
    // Each frame's save is tried even after the first one fails, and no reload follows any
    // failure.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 2u) << "every frame is tried";
    EXPECT_EQ(simhost::CountCalls(Callback::NX_LoadTGF), 0u);
    EXPECT_EQ(layer.GetFrameAt(0), frame);
    // Duration is stored packed, so it is read through Unpacked.
    EXPECT_EQ(pdk::Unpacked(frame->entries[0].duration), 512) << "the unsaved edit is still there";
}

// ---- Cloning ----

TEST_F(Layers, ACloneReachesTheDocumentWhenSavedAndReadsBack) {
    Stored(1) = {LayerEntry(11, 3, ENTRYFLAG_IS_NOTE | ENTRYFLAG_ARTICULATION | ENTRYFLAG_STEM_UP), LayerEntry(12, -2)};
    Stored(2) = {LayerEntry(13, 5)};
    // Entries already at measure 5, layer 1 on the other staff, are replaced when the clone is
    // saved.
    Stored(5, kOtherStaff, 1) = {LayerEntry(50), LayerEntry(51), LayerEntry(52)};  // replaced by the clone
    NCNoteEntryLayer source(0, kStaff, 1, 2);
    ASSERT_TRUE(source.Load());

    std::unique_ptr<NCNoteEntryLayer> clone(source.CreateCloneEntries(1, kOtherStaff, 5));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLayer(), 1);
    EXPECT_EQ(clone->GetStaff(), kOtherStaff);
    EXPECT_EQ(clone->GetStartMeasure(), 5);
    // The clone keeps the source's span of two measures, so starting at 5 it ends at 6.
    EXPECT_EQ(clone->GetEndMeasure(), 6);
    // All three cloned entries are unnumbered and chained in order. Nothing reaches the document
    // until Save.
    EXPECT_EQ(EntryNumbers(*clone), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(clone->GetEntryAt(2)->GetPrevious(), clone->GetEntryAt(1));
    EXPECT_EQ(EntryNumbers(Stored(5, kOtherStaff, 1)), (std::vector<int32_t>{50, 51, 52})) << "nothing written yet";
    EXPECT_TRUE(Stored(6, kOtherStaff, 1).empty());

    ASSERT_TRUE(clone->Save());
    // Saving gives the cloned entries numbers 14 to 16.
    EXPECT_EQ(EntryNumbers(*clone), (std::vector<int32_t>{14, 15, 16}));
    clone.reset();

    NCNoteEntryLayer readBack(1, kOtherStaff, 5, 6);
    ASSERT_TRUE(readBack.Load());
    ASSERT_EQ(EntryNumbers(readBack), (std::vector<int32_t>{14, 15, 16}));
    const int16_t displacements[] = {3, -2, 5};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(readBack.GetEntryAt(i)->GetNoteAt(0)->GetDisplacement(), displacements[i]) << "entry " << i;
        EXPECT_EQ(readBack.GetEntryAt(i)->GetDuration(), 1024);
    }
    // The articulation mark is dropped from the copy's flags, while the stem direction is kept.
    EXPECT_EQ(readBack.GetEntryAt(0)->GetEntryFlags(), ENTRYFLAG_IS_NOTE | ENTRYFLAG_STEM_UP)
        << "the copy drops the marks of the source's attached records";
    EXPECT_EQ(EntryNumbers(Stored(1)), (std::vector<int32_t>{11, 12})) << "the source is unchanged";
}

namespace {

struct FailedRedirection {
    const char* what;
    // The source range, plus the measure where its copy would start.
    int16_t sourceStart, sourceEnd, targetStart;
};

class LayersFailedRedirection : public Layers, public ::testing::WithParamInterface<FailedRedirection> {};

}  // namespace

TEST_P(LayersFailedRedirection, LeavesNothingLoadedAndWritesNothing) {
    const FailedRedirection& c = GetParam();
    Stored(1) = {LayerEntry(11)};
    Stored(2, kOtherStaff) = {LayerEntry(21)};
    NCNoteEntryLayer layer(0, kStaff, c.sourceStart, c.sourceEnd);
    // Each case fails the redirected load. The layer must end with no frames or entries, keep its
    // own staff, save nothing, and leave the target's entry 21 alone.
    EXPECT_FALSE(layer._LoadRedir(0, kOtherStaff, c.targetStart)) << c.what;
    EXPECT_EQ(layer.GetFrameCount(), 0) << c.what;
    EXPECT_EQ(layer.GetCount(), 0) << c.what;
    EXPECT_EQ(layer.GetStaff(), kStaff) << c.what << ": the layer still describes its own place";
    EXPECT_EQ(simhost::CountCalls(Callback::NX_SaveTGF), 0u) << c.what;
    EXPECT_EQ(EntryNumbers(Stored(2, kOtherStaff)), (std::vector<int32_t>{21})) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LayersFailedRedirection,
                         ::testing::Values(FailedRedirection{"a target frame outside the document", 1, 2, 12},
                                           FailedRedirection{"a source frame outside the document", 11, 13, 1},
                                           FailedRedirection{"a target range past measure 32767", 1, 2, 32767},
                                           FailedRedirection{"an empty range", 2, 1, 1}),
                         [](const ::testing::TestParamInfo<FailedRedirection>& info) {
                             // Tests are named by index, because the descriptions are not valid
                             // test names.
                             return "Case" + std::to_string(info.index);
                         });

// ---- Tuplets ----

namespace {

// Layer 0 of measure 1 holds the source entries, layer 1 the targets.
class LayersTuplets : public Layers {
protected:
    // Every byte of the definition is set to mark, so a saved tuplet can be traced to its source.
    static EXTUPLET Tuplet(int16_t entryIndex, int16_t number, uint8_t mark) {
        EXTUPLET tuplet{};
        tuplet.entryIndex = entryIndex;
        tuplet.tupletNumber = number;
        memset(tuplet.definition, mark, sizeof tuplet.definition);
        return tuplet;
    }
    // The expected saved definition is 30 bytes of mark.
    static std::vector<uint8_t> Definition(uint8_t mark) { return std::vector<uint8_t>(30, mark); }
    // Tuplet records are keyed by the target entry's number and the tuplet number.
    const std::vector<uint8_t>* SavedTuplet(int32_t entryNumber, int16_t number) {
        return simhost::CurrentDocument().records.Find(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(entryNumber, number));
    }
    size_t SavedTupletCount() { return simhost::CurrentDocument().records.Count(NX_TAG_TUPLET_DEF); }
};

}  // namespace

TEST_F(LayersTuplets, CopiesEachEntrysTupletsAndSetsOrClearsItsFlag) {
    const uint32_t tuplet = ENTRYFLAG_IS_NOTE | ENTRYFLAG_TUPLET;
    Stored(1) = {LayerEntry(1, 0, tuplet), LayerEntry(2), LayerEntry(3, 0, tuplet)};
    simhost::CurrentDocument().entries.Tuplets(1, kStaff, 0) = {Tuplet(0, 0, 0xA0), Tuplet(0, 1, 0xA1)};
    // Entry 3 carries the flag but its frame holds no tuplet of it.
    Stored(1, kStaff, 1) = {LayerEntry(7), LayerEntry(8, 0, tuplet), LayerEntry(9, 0, tuplet)};
    NCNoteEntryLayer source(0, kStaff, 1, 1);
    NCNoteEntryLayer target(1, kStaff, 1, 1);
    ASSERT_TRUE(source.Load());
    ASSERT_TRUE(target.Load());

    ASSERT_TRUE(target.CloneTuplets(&source));
    EXPECT_EQ(SavedTupletCount(), 2u);
    ASSERT_NE(SavedTuplet(7, 0), nullptr);
    ASSERT_NE(SavedTuplet(7, 1), nullptr);
    EXPECT_EQ(*SavedTuplet(7, 0), Definition(0xA0));
    EXPECT_EQ(*SavedTuplet(7, 1), Definition(0xA1));
    EXPECT_NE(target.GetEntryAt(0)->GetEntryFlags() & ENTRYFLAG_TUPLET, 0u);
    // Entry 8 keeps its own tuplet flag, because its source has no flag to copy.
    EXPECT_NE(target.GetEntryAt(1)->GetEntryFlags() & ENTRYFLAG_TUPLET, 0u) << "a source without the flag: untouched";
    EXPECT_EQ(target.GetEntryAt(2)->GetEntryFlags() & ENTRYFLAG_TUPLET, 0u) << "a flag without a tuplet is cleared";

    // After a save, the target's frames show the definitions.
    ASSERT_TRUE(target.Save());
    ASSERT_TRUE(target.Load());
    uint8_t definition[30];
    // After saving and reloading, tuplet 1 of entry 7 reads back with its 0xA1 bytes.
    ASSERT_TRUE(target.GetEntryAt(0)->_GetTupletDef(1, definition));
    EXPECT_EQ(definition[0], 0xA1);
}

TEST_F(LayersTuplets, RefusesLayersOfDifferentSizesAndUnnumberedTargets) {
    const uint32_t tuplet = ENTRYFLAG_IS_NOTE | ENTRYFLAG_TUPLET;
    Stored(1) = {LayerEntry(1, 0, tuplet), LayerEntry(2), LayerEntry(3), LayerEntry(4), LayerEntry(5)};
    simhost::CurrentDocument().entries.Tuplets(1, kStaff, 0) = {Tuplet(0, 0, 0xA0)};
    Stored(1, kStaff, 1) = {LayerEntry(6), LayerEntry(7), LayerEntry(8), LayerEntry(9), LayerEntry(10), LayerEntry(11)};
    NCNoteEntryLayer source(0, kStaff, 1, 1);
    NCNoteEntryLayer six(1, kStaff, 1, 1);
    ASSERT_TRUE(source.Load());
    ASSERT_TRUE(six.Load());
    // Five source entries cannot be matched against six targets, and a null source is refused as
    // well. Neither call writes a tuplet.
    EXPECT_FALSE(six.CloneTuplets(&source));
    EXPECT_FALSE(six.CloneTuplets(nullptr));
    EXPECT_EQ(SavedTupletCount(), 0u);

    // A fresh clone has no entry numbers until it is saved.
    std::unique_ptr<NCNoteEntryLayer> clone(source.CreateCloneEntries(3, kStaff, 1));
    ASSERT_EQ(clone->GetCount(), 5);
    // The clone's entries have number 0, so no record key can be formed. Cloning works once the
    // save has given them numbers.
    EXPECT_FALSE(clone->CloneTuplets(&source));
    EXPECT_EQ(SavedTupletCount(), 0u);
    ASSERT_TRUE(clone->Save());
    EXPECT_TRUE(clone->CloneTuplets(&source));
    EXPECT_EQ(SavedTupletCount(), 1u);
    ASSERT_NE(SavedTuplet(clone->GetEntryAt(0)->GetEntryNumber(), 0), nullptr);
}

TEST_F(LayersTuplets, ARefusedDefinitionIsReported) {
    const uint32_t tuplet = ENTRYFLAG_IS_NOTE | ENTRYFLAG_TUPLET;
    Stored(1) = {LayerEntry(1, 0, tuplet)};
    simhost::CurrentDocument().entries.Tuplets(1, kStaff, 0) = {Tuplet(0, 0, 0xA0)};
    Stored(1, kStaff, 1) = {LayerEntry(6)};
    NCNoteEntryLayer source(0, kStaff, 1, 1);
    NCNoteEntryLayer target(1, kStaff, 1, 1);
    ASSERT_TRUE(source.Load());
    ASSERT_TRUE(target.Load());
    // With the record save failing, CloneTuplets reports false, and the target entry is not left
    // flagged as a tuplet.
    simhost::SetCallbackFailing(Callback::NX_SaveEData, true);
    EXPECT_FALSE(target.CloneTuplets(&source));
    simhost::SetCallbackFailing(Callback::NX_SaveEData, false);
    EXPECT_EQ(target.GetEntryAt(0)->GetEntryFlags() & ENTRYFLAG_TUPLET, 0u);
}

// ---- Frame durations and the dump ----

TEST_F(Layers, FrameDurationOnlyForLoadedMeasuresOfTheLayer) {
    // Only measure 3 gets its own length. Measure 4 falls back to the default length.
    simhost::CurrentDocument().measureLengths[3] = 3072;
    NCNoteEntryLayer layer(0, kStaff, 2, 4);
    ASSERT_TRUE(layer.Load());
    EXPECT_EQ(layer.CalcFrameDuration(3), 3072);
    EXPECT_EQ(layer.CalcFrameDuration(4), simhost::kDefaultMeasureLength);
    simhost::ClearCallLog();
    // Measures 1 and 5 lie outside the loaded range 2 to 4, so they give 0.
    EXPECT_EQ(layer.CalcFrameDuration(1), 0);
    EXPECT_EQ(layer.CalcFrameDuration(5), 0);

    NCNoteEntryLayer hidden(2, kStaff, 2, 4);
    ASSERT_TRUE(hidden.Load());
    EXPECT_EQ(hidden.CalcFrameDuration(3), 0);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_GetTGFDuration), 0u);
}

TEST_F(Layers, DumpListsTheEntriesTheRangeAndEveryLoadedFrame) {
    Stored(2) = {LayerEntry(21)};
    NCNoteEntryLayer layer(0, kStaff, 2, 3);
    ASSERT_TRUE(layer.Load());
    StdoutCapture capture;
    layer.DebugDump();
    const std::string dump = capture.Finish();
    // The class name line appears twice, once for the entries and once for the range part.
    const char* expectedInOrder[] = {"Class Name: NCNoteEntryLayer",
                                     "Number of items:  1",
                                     "Entry Number:  21",
                                     "Class Name: NCNoteEntryLayer",
                                     "Layer:  0",
                                     "Staff:  7",
                                     "Start measure:  2",
                                     "End measure:  3",
                                     "TGF Frame counter:  2",
                                     "=> TGF No 0",
                                     "===> .inst  1",
                                     "===> .staffSlot  7",
                                     "===> .meas  2",
                                     "=> TGF No 1",
                                     "===> .meas  3"};
    size_t at = 0;
    for (const char* line : expectedInOrder) {
        // Each line is searched for after the previous match, so other lines may fall between
        // them, but the order must hold.
        const size_t found = dump.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << dump;
        at = found + 1;
    }
}
