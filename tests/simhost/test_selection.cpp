// The host side's judge of the selection: where a place of the document
// stands against the region a run was given.
#include <gtest/gtest.h>

#include <cstdint>

#include "simhost/document.h"
#include "simhost/selection.h"

namespace {

using simhost::SelectionPlace;

// Staff 3 sits in slots 1 and 4: the first counts, as NX_InstToSlot answers.
simhost::Document Score() {
    // Slot 1 holds staff 3, slot 2 staff 1, slot 3 staff 7 and slot 4 staff 3 again.
    simhost::Document document;
    document.staffBySlot = {3, 1, 7, 3};
    document.measureCount = 6;
    return document;
}

// Slots 2 to 4, from position 512 of measure 2 to position 1024 of measure 4.
EREGION Selection() {
    // `EREGION{}` zero-fills every other field, so only the slots, measures and positions set here
    // shape the judgement.
    EREGION region{};
    region.startSlot = 2;
    region.endSlot = 4;
    region.startMeas = 2;
    region.endMeas = 4;
    region.startMeasPos = 512;
    region.endMeasPos = 1024;
    return region;
}

// The judge reports the first rule a place breaks, checking measure, then staff, then slot, then
// position. Staff 3 has slot 1 as its first slot, outside 2..4, so it is SlotOutside even though
// slot 4 is selected.
TEST(SelectionJudge, FirstBrokenRuleOfAPlace) {
    struct Case {
        const char* what;
        int32_t measure;
        int16_t staff;
        int32_t position;
        SelectionPlace place;
    };
    const Case cases[] = {
        {"a measure before the selection", 1, 1, 2000, SelectionPlace::MeasureOutside},
        {"a measure after it", 5, 1, 0, SelectionPlace::MeasureOutside},
        {"a staff in no slot", 3, 9, 0, SelectionPlace::StaffWithoutSlot},
        {"a staff whose first slot is not selected", 3, 3, 0, SelectionPlace::SlotOutside},
        {"just before the start position", 2, 1, 511, SelectionPlace::BeforeStart},
        {"at the start position", 2, 7, 512, SelectionPlace::Inside},
        {"a middle measure counts whole", 3, 1, 0, SelectionPlace::Inside},
        {"at the end position", 4, 1, 1024, SelectionPlace::Inside},
        {"just after the end position", 4, 7, 1025, SelectionPlace::AfterEnd},
        {"the measure is judged before the staff", 1, 9, 0, SelectionPlace::MeasureOutside},
    };
    const simhost::Document document = Score();
    const simhost::SelectionJudge judge(document, Selection());
    for (const Case& c : cases) {
        EXPECT_EQ(judge.PlaceOf(c.measure, c.staff, c.position), c.place) << c.what;
    }
    // A cell carries no position, so measure 2 counts as inside even though the selection starts
    // at position 512 there.
    EXPECT_EQ(judge.PlaceOfCell(2, 1), SelectionPlace::Inside) << "a cell has no position to judge";
    // `SlotOf` answers a staff's first slot, 1 for staff 3 and not 4, and 0 for a staff in no
    // slot.
    EXPECT_EQ(judge.SlotOf(3), 1);
    EXPECT_EQ(judge.SlotOf(9), 0);
}

TEST(SelectionJudge, ContainsAnEntryOfACellByItsPosition) {
    const simhost::Document document = Score();
    EREGION region = Selection();
    // `NX_END_OF_MEASURE` replaces the 1024 end, so the last measure is open to its end.
    region.endMeasPos = NX_END_OF_MEASURE;
    const simhost::SelectionJudge judge(document, region);
    EXENTRY entry{};
    entry.durationPos = 0x7FFFFFFE;
    // A position of 0x7FFFFFFE in measure 4 is still inside once the end is open.
    EXPECT_TRUE(judge.Contains({4, 1, 0}, entry)) << "the end of the measure takes every position";
    entry.durationPos = 100;
    // In measure 2, position 100 lies before the start at 512.
    EXPECT_FALSE(judge.Contains({2, 1, 0}, entry)) << "before the start in the first measure";
}

}  // namespace
