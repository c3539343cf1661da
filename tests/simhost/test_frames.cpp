// The substitute host's frames: what NX_LoadTGF hands out, how saving, insert
// and delete change the document and the frame, and the registry that catches
// leaked, doubly freed and reused frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdk/frame_access.h"
#include "simhost/document.h"
#include "simhost/frames.h"
#include "test_records.h"

namespace {

constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;

// A zeroed entry with only its number and duration set; 256 is the default duration.
EXENTRY Entry(int32_t number, int16_t duration = 256) {
    EXENTRY entry{};
    entry.entryNumber = number;
    entry.duration = duration;
    return entry;
}

// The first definition byte is entryIndex + 1, so the tuplets of a frame have different bytes.
EXTUPLET Tuplet(int16_t entryIndex, int16_t number) {
    EXTUPLET tuplet{};
    tuplet.entryIndex = entryIndex;
    tuplet.tupletNumber = number;
    tuplet.definition[0] = static_cast<uint8_t>(entryIndex + 1);
    return tuplet;
}

// Reads only the first FrameEntryCount entries and unpacks each packed number into a plain value.
std::vector<int32_t> EntryNumbers(const EXTGF2005a* frame) {
    std::vector<int32_t> numbers;
    for (int i = 0; i < pdk::FrameEntryCount(frame); ++i)
        numbers.push_back(pdk::Unpacked(frame->entries[i].entryNumber));
    return numbers;
}

// Two staves in the order 5, 3; three measures; two layers.
class HostFrames : public ::testing::Test {
protected:
    // Slot 1 holds staff 5 and slot 2 staff 3; the document has measures 1 to 3 and layers 0
    // (shown) and 1 (hidden). Frame violations are cleared here separately, so TearDown sees only
    // the ones this test causes.
    void SetUp() override {
        simhost::Reset();
        simhost::ClearFrameViolations();
        simhost::Document& document = simhost::CurrentDocument();
        document.staffBySlot = {5, 3};
        document.measureCount = 3;
        document.shownLayers = {true, false};
    }
    // Every test must free each frame it loads and misuse none; the test that misuses frames on
    // purpose clears its violations before it ends.
    void TearDown() override {
        EXPECT_EQ(simhost::LiveFrameCount(), 0u) << "a frame was not freed";
        EXPECT_TRUE(simhost::FrameViolations().empty());
    }
    // The store's cells are indexed as (measure, staff, layer); a frame loaded for slot 1, measure
    // 1, layer 0 reads cell (1, 5, 0).
    simhost::EntryStore& store() { return simhost::CurrentDocument().entries; }
};

struct RefusedLoad {
    int16_t slot, measure, layer;
};

class HostFramesRefused : public HostFrames, public ::testing::WithParamInterface<RefusedLoad> {};

}  // namespace

TEST_P(HostFramesRefused, LoadAnswersNull) {
    const RefusedLoad& load = GetParam();
    EXPECT_EQ(NX_LoadTGF(0, load.slot, load.measure, load.layer, 1, kVersion), nullptr);
}

// Slots 0, 3 and -1 lie outside the two slots, measures 0 and 4 outside 1 to 3, and layers -1 and
// 2 outside the two layers. The hidden layer 1 is not refused.
INSTANTIATE_TEST_SUITE_P(OutsideTheDocument, HostFramesRefused,
                         ::testing::Values(RefusedLoad{0, 1, 0}, RefusedLoad{3, 1, 0}, RefusedLoad{-1, 1, 0},
                                           RefusedLoad{1, 0, 0}, RefusedLoad{1, 4, 0}, RefusedLoad{1, 1, -1},
                                           RefusedLoad{1, 1, 2}));

// Cell (2, 5, 1) belongs to staff 5 and must not show up in a frame for slot 2, which holds staff
// 3.
TEST_F(HostFrames, LoadHandsOutACopyOfTheCellWithItsHeader) {
    store().Entries(2, 3, 1) = {Entry(11), Entry(12)};
    store().Tuplets(2, 3, 1) = {Tuplet(1, 0)};
    store().Entries(2, 5, 1) = {Entry(99)};

    EXTGF2005a* frame = NX_LoadTGF(7, 2, 2, 1, 1, kVersion);  // slot 2 holds staff 3; layer 1 is hidden
    ASSERT_NE(frame, nullptr);
    // The first load argument is echoed back unchanged; staffSlot holds the staff number (3),
    // while inst holds the slot asked for (2).
    EXPECT_EQ(pdk::Unpacked(frame->firstLoadArg), 7u);
    EXPECT_EQ(pdk::Unpacked(frame->staffSlot), 3);
    EXPECT_EQ(pdk::Unpacked(frame->inst), 2);
    EXPECT_EQ(pdk::Unpacked(frame->meas), 2);
    EXPECT_EQ(pdk::Unpacked(frame->layer), 1);
    EXPECT_EQ(EntryNumbers(frame), (std::vector<int32_t>{11, 12}));
    ASSERT_EQ(pdk::FrameTupletCount(frame), 1);
    EXPECT_EQ(pdk::Unpacked(frame->tuplets[0].entryIndex), 1);

    // A reload with the header's own fields finds the same cell.
    EXTGF2005a* again = NX_LoadTGF(frame->firstLoadArg, frame->inst, frame->meas, frame->layer, 0, kVersion);
    ASSERT_NE(again, nullptr);
    // A second load of the same cell is a separate copy with a frame number of its own.
    EXPECT_NE(again, frame);
    EXPECT_NE(pdk::Unpacked(again->frame), pdk::Unpacked(frame->frame));
    EXPECT_EQ(EntryNumbers(again), EntryNumbers(frame));

    // Changes in the frame stay there until it is saved.
    frame->entries[0].duration = 1024;
    // Neither the store nor the other frame sees the changed duration.
    EXPECT_EQ(pdk::Unpacked(store().Entries(2, 3, 1)[0].duration), 256);
    EXPECT_EQ(pdk::Unpacked(again->entries[0].duration), 256);
    NX_FreeTGF(frame, kVersion);
    NX_FreeTGF(again, kVersion);
}

// Inserting two entries at index 1 gives three entries, 10, 0 and 0. On saving, the store numbers
// the new ones after 40, the highest number it holds, giving 41 and 42, while the frame keeps its
// zeros.
TEST_F(HostFrames, SaveWritesBackAndNumbersNewEntriesInTheDocumentOnly) {
    store().Entries(1, 5, 0) = {Entry(10)};
    store().Entries(3, 3, 0) = {Entry(40)};
    EXTGF2005a* frame = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(NX_InsertEXENTRY(frame, 1, 2, kVersion), 1);
    // Index 2 is the second new entry, which the save numbers 42.
    frame->entries[2].duration = 768;

    EXPECT_EQ(NX_SaveTGF(frame, kVersion), 1);
    EXPECT_EQ(EntryNumbers(frame), (std::vector<int32_t>{10, 0, 0}));
    EXPECT_EQ(EntryNumbers(store().Entries(1, 5, 0)), (std::vector<int32_t>{10, 41, 42}));
    EXPECT_EQ(pdk::Unpacked(store().FindEntry(42)->duration), 768);
    // The save went through CleanTGF: the new entries carry a rest placeholder.
    EXPECT_EQ(pdk::Unpacked(store().FindEntry(41)->noteCount), 1);
    simhost::EntryStore::CellKey cell;
    ASSERT_TRUE(store().FindEntryCell(42, cell));
    EXPECT_EQ(cell, (simhost::EntryStore::CellKey{1, 5, 0}));
    // The zero the frame carries is not stored as an entry number.
    EXPECT_EQ(store().FindEntry(0), nullptr);
    NX_FreeTGF(frame, kVersion);

    EXTGF2005a* reloaded = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    EXPECT_EQ(EntryNumbers(reloaded), (std::vector<int32_t>{10, 41, 42}));
    NX_FreeTGF(reloaded, kVersion);
}

// Inserting two entries at index 1 moves every tuplet at index 1 or later up by two (2 becomes 4),
// while the tuplet on entry 0 stays. Deleting entry 0 then drops its tuplet and moves the rest
// down by one (4 becomes 3).
TEST_F(HostFrames, InsertAndDeleteResizeTheFrameAndMoveItsTuplets) {
    store().Entries(1, 5, 0) = {Entry(1), Entry(2), Entry(3)};
    store().Tuplets(1, 5, 0) = {Tuplet(0, 0), Tuplet(2, 0), Tuplet(2, 1)};
    EXTGF2005a* frame = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    ASSERT_NE(frame, nullptr);

    EXPECT_EQ(NX_InsertEXENTRY(frame, 1, 2, kVersion), 1);
    EXPECT_EQ(EntryNumbers(frame), (std::vector<int32_t>{1, 0, 0, 2, 3}));
    EXPECT_EQ(pdk::Unpacked(frame->tuplets[0].entryIndex), 0);
    EXPECT_EQ(pdk::Unpacked(frame->tuplets[1].entryIndex), 4);
    EXPECT_EQ(pdk::Unpacked(frame->tuplets[2].entryIndex), 4);

    EXPECT_EQ(NX_DeleteEXENTRY(frame, 0, 1, kVersion), 1);
    EXPECT_EQ(EntryNumbers(frame), (std::vector<int32_t>{0, 0, 2, 3}));
    ASSERT_EQ(pdk::FrameTupletCount(frame), 2);
    EXPECT_EQ(pdk::Unpacked(frame->tuplets[0].entryIndex), 3);

    // Out of range: nothing changes.
    EXPECT_EQ(NX_InsertEXENTRY(frame, 5, 1, kVersion), 0);
    // A negative count is refused like an index past the end.
    EXPECT_EQ(NX_InsertEXENTRY(frame, 0, -1, kVersion), 0);
    EXPECT_EQ(NX_DeleteEXENTRY(frame, 5, 1, kVersion), 0);
    EXPECT_EQ(pdk::FrameEntryCount(frame), 4);

    // Deleting past the end stops at the end.
    EXPECT_EQ(NX_DeleteEXENTRY(frame, 0, 100, kVersion), 1);
    // Deleting every entry also removes every tuplet.
    EXPECT_EQ(pdk::FrameEntryCount(frame), 0);
    EXPECT_EQ(pdk::FrameTupletCount(frame), 0);
    NX_FreeTGF(frame, kVersion);
}

// The frame's duration is the measure's length, not the sum of its entries: measure 1 holds 1024 +
// 512 = 1536 and still answers the default length.
TEST_F(HostFrames, DurationIsTheLengthOfTheFramesMeasure) {
    // Measure 1 holds less music than its length, measure 2 none at all.
    store().Entries(1, 5, 0) = {Entry(1, 1024), Entry(2, 512)};
    // Measure 2 has no entries at all; its length is set directly. It is loaded on the hidden
    // layer 1, which still loads.
    simhost::CurrentDocument().measureLengths[2] = 3072;
    EXTGF2005a* first = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    EXTGF2005a* second = NX_LoadTGF(0, 2, 2, 1, 1, kVersion);
    EXPECT_EQ(NX_GetTGFDuration(first, kVersion), simhost::kDefaultMeasureLength);
    EXPECT_EQ(NX_GetTGFDuration(second, kVersion), 3072);
    NX_FreeTGF(first, kVersion);
    NX_FreeTGF(second, kVersion);
}

struct MeasureRecordLength {
    const char* name;
    int16_t beats, beatDuration;
    int32_t length;
};

// The length is beats × beat duration: 6 × 512 = 3072, 3 × 256 = 768, and 16 × 4096 = 65536, which
// is beyond int16_t. A zero in either field falls back to the default length. Each row writes the
// same record for measure 3 (OtherKey(3)) before loading that measure.
TEST_F(HostFrames, DurationFollowsTheTimeSignatureOfTheMeasureRecord) {
    const MeasureRecordLength cases[] = {
        {"6/8", 6, 512, 3072},
        {"a pick-up of three sixteenths", 3, 256, 768},
        {"a long measure", 16, 4096, 65536},
        {"no time signature", 0, 0, simhost::kDefaultMeasureLength},
        {"a beat of no length", 3, 0, simhost::kDefaultMeasureLength},
    };
    for (const MeasureRecordLength& row : cases) {
        EDTMeasure record{};
        record.timeBeats = row.beats;
        record.timeBeatDuration = row.beatDuration;
        simhost::CurrentDocument().records.PutRecord(NX_TAG_MEASURE, simhost::OtherKey(3), record);
        EXTGF2005a* frame = NX_LoadTGF(0, 1, 3, 0, 1, kVersion);
        EXPECT_EQ(NX_GetTGFDuration(frame, kVersion), row.length) << row.name;
        NX_FreeTGF(frame, kVersion);
    }
    // A length set apart from the record wins.
    simhost::CurrentDocument().measureLengths[3] = 2048;
    // The length set in measureLengths takes precedence over the time signature in the record.
    EXTGF2005a* frame = NX_LoadTGF(0, 1, 3, 0, 1, kVersion);
    EXPECT_EQ(NX_GetTGFDuration(frame, kVersion), 2048);
    NX_FreeTGF(frame, kVersion);
}

// A negative layer answers 0 like a layer that is not in the document.
TEST_F(HostFrames, HiddenLayersAnswerZeroFromGetShowLayer) {
    // Layer 0 shown, layer 1 hidden, layer 2 not in the document.
    EXPECT_EQ(NX_GetShowLayer(0, kVersion), 1);
    EXPECT_EQ(NX_GetShowLayer(1, kVersion), 0);
    EXPECT_EQ(NX_GetShowLayer(2, kVersion), 0);
    EXPECT_EQ(NX_GetShowLayer(-1, kVersion), 0);
}

// Tuplet() writes only definition[0], so byte 29 can come only from the stored 30-byte records.
// Entry 2's record replaces the definition of its existing tuplet. Entry 3's records 0 and 1 add
// two tuplets, while record 3 is skipped because record 2 is missing.
TEST_F(HostFrames, SavedTupletDefinitionsShowInLaterFrames) {
    store().Entries(1, 5, 0) = {Entry(1), Entry(2), Entry(3)};
    // Entry 2 keeps a tuplet record of its own at number 0; entry 3 has none.
    store().Tuplets(1, 5, 0) = {Tuplet(1, 0)};
    simhost::RecordStore& records = simhost::CurrentDocument().records;
    const std::vector<uint8_t> replaced(30, 0xAB);
    const std::vector<uint8_t> added(30, 0xCD);
    records.Put(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(2, 0), replaced);
    records.Put(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(3, 0), added);
    records.Put(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(3, 1), added);
    records.Put(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(3, 3), added);  // behind a gap: never read

    EXTGF2005a* frame = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    ASSERT_EQ(pdk::FrameTupletCount(frame), 3);
    struct Expected {
        int16_t entryIndex, number;
        uint8_t byte;
    };
    const Expected expected[] = {{1, 0, 0xAB}, {2, 0, 0xCD}, {2, 1, 0xCD}};
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(pdk::Unpacked(frame->tuplets[t].entryIndex), expected[t].entryIndex) << "tuplet " << t;
        EXPECT_EQ(pdk::Unpacked(frame->tuplets[t].tupletNumber), expected[t].number) << "tuplet " << t;
        EXPECT_EQ(frame->tuplets[t].definition[29], expected[t].byte) << "tuplet " << t;
    }
    NX_FreeTGF(frame, kVersion);
}

// Five misuses follow the one correct free: a second free, a save and a duration read on the freed
// frame, a free of a frame never loaded, and a free of nullptr. Only the first four are recorded,
// and none of them changes the live count.
TEST_F(HostFrames, MisusedFramesAreRecorded) {
    EXTGF2005a* frame = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    EXTGF2005a* other = NX_LoadTGF(0, 1, 2, 0, 1, kVersion);
    EXPECT_EQ(simhost::LiveFrameCount(), 2u);
    NX_FreeTGF(frame, kVersion);
    EXPECT_EQ(simhost::LiveFrameCount(), 1u);
    EXPECT_TRUE(simhost::FrameViolations().empty());

    NX_FreeTGF(frame, kVersion);
    // The host's own callback: the wrapper would read the freed frame first.
    auto hostSave = pdk::ResolveCallback<NX_SaveTGF_fn>("NX_SaveTGF");
    ASSERT_NE(hostSave, nullptr);
    // A save on a freed frame answers 0, as does the duration read after it.
    EXPECT_EQ(hostSave(frame, kVersion), 0);
    EXPECT_EQ(NX_GetTGFDuration(frame, kVersion), 0);
    EXTGF2005a stranger{};
    NX_FreeTGF(&stranger, kVersion);
    NX_FreeTGF(nullptr, kVersion);

    const std::vector<std::string>& violations = simhost::FrameViolations();
    ASSERT_EQ(violations.size(), 4u);
    EXPECT_NE(violations[0].find("NX_FreeTGF: frame already freed"), std::string::npos);
    EXPECT_NE(violations[1].find("NX_SaveTGF: frame already freed"), std::string::npos);
    EXPECT_NE(violations[2].find("NX_GetTGFDuration"), std::string::npos);
    EXPECT_NE(violations[3].find("NX_FreeTGF: frame never handed out"), std::string::npos);
    EXPECT_EQ(simhost::LiveFrameCount(), 1u);
    NX_FreeTGF(other, kVersion);
    // Cleared so that TearDown's empty-violations check passes.
    simhost::ClearFrameViolations();
}

#if defined(__SANITIZE_ADDRESS__)
// In an AddressSanitizer build a freed frame's memory is poisoned, so reading its header dies with
// a use-after-poison report.
TEST_F(HostFrames, ReadingAFreedFrameIsCaught) {
    EXTGF2005a* frame = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    NX_FreeTGF(frame, kVersion);
    EXPECT_DEATH(
        {
            volatile int16_t measure = frame->meas;
            (void)measure;
        },
        "use-after-poison");
}
#endif

// A write just past the last entry lands in the guard; the next frame
// callback (a save, then a free after the guard was renewed) names it once.
TEST_F(HostFrames, WritesPastTheEntryArrayAreRecordedByTheNextCallback) {
    // The frame has two entries, so entries + 2 is the guard just past them; byte 4 of it is
    // overwritten.
    store().Entries(2, 5, 0) = {Entry(1), Entry(2)};
    EXTGF2005a* frame = NX_LoadTGF(0, 1, 2, 0, 1, kVersion);
    ASSERT_NE(frame, nullptr);
    reinterpret_cast<uint8_t*>(frame->entries + 2)[4] = 0;
    // The save still succeeds and stores only the two entries. The violation names staff 5, not
    // slot 1, along with the entry count and the byte hit, and it is recorded only once even
    // though the free follows the save.
    EXPECT_EQ(NX_SaveTGF(frame, kVersion), 1);
    EXPECT_EQ(store().Entries(2, 5, 0).size(), 2u) << "the guard is not saved as an entry";
    NX_FreeTGF(frame, kVersion);

    const std::vector<std::string>& violations = simhost::FrameViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("NX_SaveTGF: frame"), std::string::npos) << violations[0];
    EXPECT_NE(
        violations[0].find("(measure 2, staff 5, layer 0) was written past its 2 entries: byte 4 of entry index 2"),
        std::string::npos)
        << violations[0];
    simhost::ClearFrameViolations();
}
