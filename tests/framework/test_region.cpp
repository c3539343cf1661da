// The music region against the substitute host's document: inclusion at both
// ends, positions, partial regions, the document id, and the cells of a region.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "capture_stdout.h"
#include "framework/region.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "test_records.h"

using simhost::Callback;

namespace {

class Region : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::Reset();
        // Slots 1 to 4 hold staves 5, 2, 7, 3: score order differs from
        // number order.
        simhost::CurrentDocument().staffBySlot = {5, 2, 7, 3};
        // Twelve measures and document id 4 are the values that SetFullDocument and GetDocumentID
        // read back below.
        simhost::CurrentDocument().measureCount = 12;
        simhost::CurrentDocument().id = 4;
    }
};

// Records the cells that a walk hands over, as (measure, staff).
class CellRecorder : public NCIteratorHandler {
public:
    explicit CellRecorder(int32_t stopAfter = -1) : stopAfter(stopAfter) {}
    // Records the cell and answers whether the walk may go on. With the default -1 it always
    // answers true; otherwise only while fewer than stopAfter cells are seen. For example, with 2
    // the first call answers true and the second false.
    bool Iterate(__NCBase& object) override {
        const NCCell& cell = static_cast<NCCell&>(object);
        seen.emplace_back(cell.GetMeasure(), cell.GetStaff());
        return stopAfter < 0 || static_cast<int32_t>(seen.size()) < stopAfter;
    }
    int32_t stopAfter;
    std::vector<std::pair<int32_t, int32_t>> seen;
};

using Cells = std::vector<std::pair<int32_t, int32_t>>;

// Lists each cell as (measure, staff) in collection order, for comparison with an expected order.
Cells CellsOf(const NCCells& cells) {
    Cells out;
    for (int32_t i = 0; i < cells.GetCount(); ++i) out.emplace_back(cells.GetCellAt(i)->GetMeasure(), cells.GetCellAt(i)->GetStaff());
    return out;
}

}  // namespace

TEST_F(Region, IncludesTheMeasuresFromStartToEnd) {
    // Measures 3 to 5, with the end position at kEndOfMeasure, so only the measure test matters
    // here.
    EREGION host = HostRegion(3, 0, 5, NCMusicRegion::kEndOfMeasure);
    NCMusicRegion region(&host);
    // Both ends are inclusive: 3 and 5 are in, 2 and 6 are out.
    const std::vector<std::pair<int16_t, bool>> cases = {{2, false}, {3, true}, {4, true}, {5, true}, {6, false}};
    for (const auto& c : cases) EXPECT_EQ(region.IsMeasureIncluded(c.first), c.second) << "measure " << c.first;
}

TEST_F(Region, PositionsCountOnlyInTheFirstAndLastMeasure) {
    // Starts at 512 in measure 3 and ends at 256 in measure 5.
    EREGION host = HostRegion(3, 512, 5, 256);
    NCMusicRegion region(&host);
    struct PosCase {
        int32_t measure;
        int32_t position;
        bool within;
    };
    // In measure 3 only the lower bound applies, so 100000 is inside. Measure 4 accepts any
    // position up to the int32 maximum. In measure 5 only the upper bound applies: 256 is in and
    // 257 is out.
    const std::vector<PosCase> cases = {
        {3, 511, false}, {3, 512, true},  {3, 100000, true}, {4, 0, true},    {4, 2147483647, true},
        {5, 0, true},    {5, 256, true},  {5, 257, false},   {2, 1000, false}, {6, 0, false},
    };
    for (const PosCase& c : cases) {
        // Staff 5 occupies slot 1 in the fixture.
        NCCell cell(c.measure, 5);
        EXPECT_EQ(region.IsCellPosWithin(cell, c.position), c.within) << c.measure << " at " << c.position;
    }
    // A staff outside the slots is outside whatever the position.
    EXPECT_FALSE(region.IsCellPosWithin(NCCell(4, 6), 0));
}

TEST_F(Region, OneMeasureAppliesBothPositionTests) {
    // Start and end lie in the same measure 7, so a position must pass both bounds: 100 to 200
    // inclusive.
    EREGION host = HostRegion(7, 100, 7, 200);
    NCMusicRegion region(&host);
    EXPECT_FALSE(region.IsCellPosWithin(NCCell(7, 5), 99));
    EXPECT_TRUE(region.IsCellPosWithin(NCCell(7, 5), 100));
    EXPECT_TRUE(region.IsCellPosWithin(NCCell(7, 5), 200));
    EXPECT_FALSE(region.IsCellPosWithin(NCCell(7, 5), 201));
}

TEST_F(Region, IsPartialUnlessItRunsFromZeroToTheEndOfTheMeasure) {
    struct PartialCase {
        int32_t startPos;
        int32_t endPos;
        bool partial;
    };
    // Only a start of 0 with an end of kEndOfMeasure is whole. A lower end or a start above 0
    // makes the region partial.
    for (const PartialCase& c : {PartialCase{0, NCMusicRegion::kEndOfMeasure, false},
                                 PartialCase{0, 1024, true}, PartialCase{1, NCMusicRegion::kEndOfMeasure, true}}) {
        EREGION host = HostRegion(1, c.startPos, 1, c.endPos);
        EXPECT_EQ(NCMusicRegion(&host).IsPartial(), c.partial) << c.startPos << "-" << c.endPos;
    }
}

TEST_F(Region, WithoutARecordEverythingIsZero) {
    NCMusicRegion region;
    // Start and end measure are both 0, so measure 0 is included and measure 1 is not.
    EXPECT_TRUE(region.IsMeasureIncluded(0));
    EXPECT_FALSE(region.IsMeasureIncluded(1));
    // The end position is 0, not kEndOfMeasure, so the empty region counts as partial.
    EXPECT_TRUE(region.IsPartial());
    EXPECT_EQ(region.GetDocumentID(), 0);
    // A default region answers id 0 without asking the host for the current document.
    EXPECT_EQ(simhost::CountCalls(Callback::NX_GetCurrentVarnelDocument), 0u);
}

TEST_F(Region, StaffTestGoesBySlotWithOneHostCall) {
    // Slots 2 to 3 hold staves 2 and 7; staves 3 and 5 lie between them by
    // number, not by slot. Staff 4 is in no slot.
    EREGION host = HostRegion(1, 0, 1, NCMusicRegion::kEndOfMeasure, 2, 3);
    NCMusicRegion region(&host);
    struct StaffCase {
        int16_t staff;
        bool included;
    };
    for (const StaffCase& c : {StaffCase{5, false}, StaffCase{2, true}, StaffCase{7, true}, StaffCase{3, false},
                               StaffCase{4, false}}) {
        simhost::ClearCallLog();
        EXPECT_EQ(region.IsStaffIncluded(c.staff), c.included) << "staff " << c.staff;
        // Each check makes exactly one staff-to-slot lookup. The region compares slots, not staff
        // numbers, and never maps its slots back to staves.
        EXPECT_EQ(simhost::CountCalls(Callback::NX_InstToSlot), 1u) << "staff " << c.staff;
        EXPECT_EQ(simhost::CountCalls(Callback::NX_SlotToInst), 0u) << "staff " << c.staff;
    }
    // A staff without a slot stays outside even a region whose slots are 0.
    EXPECT_FALSE(NCMusicRegion().IsStaffIncluded(4));
}

TEST_F(Region, RemembersTheDocumentThatWasCurrent) {
    EREGION host = HostRegion(1, 0, 1, 0);
    // The id is captured when the region is built from the host record, while document 4 is
    // current.
    NCMusicRegion region(&host);
    EXPECT_EQ(region.GetDocumentID(), 4);
    EXPECT_TRUE(region.IsCurrentDocument());
    simhost::CurrentDocument().id = 5;
    EXPECT_FALSE(region.IsCurrentDocument());
    // Only the low 16 bits of the host's id are kept and compared.
    simhost::CurrentDocument().id = 0x10004;
    // 0x10004 has low 16 bits of 4, which match the kept id.
    EXPECT_TRUE(region.IsCurrentDocument());
    // Every host call made during the test passes the framework version.
    for (const auto& call : simhost::CallLog()) EXPECT_EQ(call.version(), NOTAVO_FRAMEWORK_VERSION) << call.name;
}

TEST_F(Region, FullDocumentCoversEveryMeasureAndSlot) {
    NCMusicRegion region;
    // Asks the host once for the whole document: measures 1 to the measure count 12, and slots 1
    // to 4, one for each staff in the fixture.
    region.SetFullDocument();
    EXPECT_EQ(region.GetStartMeasure(), 1);
    EXPECT_EQ(region.GetEndMeasure(), 12);
    EXPECT_EQ(region.GetStartSlot(), 1);
    EXPECT_EQ(region.GetEndSlot(), 4);
    EXPECT_FALSE(region.IsPartial());
    EXPECT_TRUE(region.IsCurrentDocument());
    EXPECT_EQ(simhost::CountCalls(Callback::NX_GetCurERegions), 1u);
}

TEST_F(Region, FullDocumentWithoutAnAnswerLeavesAnEmptyRegion) {
    simhost::SetCallbackFailing(Callback::NX_GetCurERegions, true);
    EREGION host = HostRegion(3, 0, 5, 0);
    NCMusicRegion region(&host);
    // The host call fails and the earlier range of 3 to 5 is not kept: both measures become 0.
    region.SetFullDocument();
    EXPECT_EQ(region.GetStartMeasure(), 0);
    EXPECT_EQ(region.GetEndMeasure(), 0);
}

TEST_F(Region, DumpWritesTheNumbersAndTheSlotsStaves) {
    // Slots 2 to 4. The dump names the staves in those end slots, which are 2 and 3 in the
    // fixture's slot order.
    EREGION host = HostRegion(3, 512, 5, 256, 2, 4);
    host.startInstList = 9;
    NCMusicRegion region(&host);
    StdoutCapture capture;
    ASSERT_TRUE(capture.Active());
    region.DebugDump();
    EXPECT_EQ(capture.Finish(),
              "======== DebugDump === Class Name: NCMusicRegion ========\n"
              "Start measure:  3\n"
              "Start measure pos:  512\n"
              "End measure:  5\n"
              "End measure pos:  256\n"
              "Instrument list:  9\n"
              "Start slot:  2\n"
              "End slot:  4\n"
              "Start staff:  2\n"
              "End staff:  3\n");
}

TEST_F(Region, ApplyRegionMakesCellsMeasureMajorAndReplacesThem) {
    EREGION host = HostRegion(1, 0, 2, 0, 1, 3);
    NCMusicRegion region(&host);
    NCCells cells;
    cells.ApplyRegion(region);
    // Measures 1 to 2 and slots 1 to 3 give staves 5, 2 and 7 in slot order, measure by measure.
    EXPECT_EQ(CellsOf(cells), (Cells{{1, 5}, {1, 2}, {1, 7}, {2, 5}, {2, 2}, {2, 7}}));
    host = HostRegion(4, 0, 4, 0, 4, 4);
    region.SetVarnelRegion(&host);
    // A second apply replaces the six cells with the single cell at measure 4, slot 4, which holds
    // staff 3.
    cells.ApplyRegion(region);
    EXPECT_EQ(CellsOf(cells), (Cells{{4, 3}}));
}

TEST_F(Region, ApplyRegionMakesNothingForAReversedRegion) {
    NCCells cells;
    // A start measure after the end measure, then a start slot after the end slot; each yields no
    // cells.
    for (EREGION host : {HostRegion(5, 0, 4, 0, 1, 2), HostRegion(1, 0, 1, 0, 3, 2)}) {
        cells.ApplyRegion(NCMusicRegion(&host));
        EXPECT_EQ(cells.GetCount(), 0);
    }
}

TEST_F(Region, ApplyRegionEndsAtTheLargestNumbers) {
    // Ends at 32767, the int16 maximum. The test expects exactly the 2-by-2 cells, so the walk
    // must stop there.
    EREGION host = HostRegion(32766, 0, 32767, 0, 32766, 32767);
    NCCells cells;
    cells.ApplyRegion(NCMusicRegion(&host));
    EXPECT_EQ(cells.GetCount(), 4);
    EXPECT_EQ(cells.GetCellAt(3)->GetMeasure(), 32767);
}

TEST_F(Region, CellWalksVisitOneMeasureOrOneStaff) {
    EREGION host = HostRegion(1, 0, 3, 0, 1, 2);
    NCCells cells;
    cells.ApplyRegion(NCMusicRegion(&host));
    // A null item after the six cells; the walks must pass over it.
    cells.Add(nullptr);
    CellRecorder atMeasure;
    // Measure 2 has two cells, in slot order.
    EXPECT_EQ(cells.ForEachAtMeasure(2, atMeasure), 2);
    EXPECT_EQ(atMeasure.seen, (Cells{{2, 5}, {2, 2}}));
    CellRecorder atStaff;
    EXPECT_EQ(cells.ForEachAtStaff(2, atStaff), 3);
    EXPECT_EQ(atStaff.seen, (Cells{{1, 2}, {2, 2}, {3, 2}}));
    CellRecorder stopping(2);
    // The recorder answers false on its second cell. The walk stops and returns 1, so the refused
    // cell is not counted.
    EXPECT_EQ(cells.ForEachAtStaff(5, stopping), 1);
    EXPECT_EQ(stopping.seen.size(), 2u);
    CellRecorder none;
    // Measure 9 has no cell, so the walk returns 0 and never calls the handler.
    EXPECT_EQ(cells.ForEachAtMeasure(9, none), 0);
    EXPECT_TRUE(none.seen.empty());
}
