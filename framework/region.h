// A selection of the score (measures, staff slots and the positions inside the
// first and last measure), the cell (one measure on one staff), and the cells
// of a region.
#ifndef FRAMEWORK_REGION_H
#define FRAMEWORK_REGION_H

#include <cstdint>

#include "framework/base.h"
#include "framework/collections.h"
#include "pdk/notavo_records.h"

class NCCell;

// A value object over the host's region record, with the id of the document
// that was current when it was set. The selection is the run of slots from
// the start slot to the end slot, in the score's current order from the top;
// slots and staves are converted by the host at each question, so they
// follow that order as it is now.
class NCMusicRegion : public __NCBase {
public:
    // End position that means "to the end of the measure".
    static constexpr int32_t kEndOfMeasure = NX_END_OF_MEASURE;

    // Without a record every field (and the document id) is 0.
    NCMusicRegion() = default;
    // With a record: SetVarnelRegion(record).
    explicit NCMusicRegion(const EREGION* region);

    const char* ClassName() const override;  // "NCMusicRegion"
    // Header, then the measures, positions, instrument list, slots and the
    // staves the slots convert to.
    void DebugDump() override;

    // Copies the record (a null record gives all zeros) and notes the
    // current document.
    void SetVarnelRegion(const EREGION* region);
    // The host's region of the whole document; notes the current document.
    void SetFullDocument();

    // True when the measure lies between the start and end measure, both included.
    bool IsMeasureIncluded(int16_t measure) const;
    // True when the staff's slot lies between the start and the end slot;
    // a staff outside the score's order (slot 0) is not included. One host
    // call (NX_InstToSlot with the start instrument list).
    bool IsStaffIncluded(int16_t staff) const;
    // Measure and staff included; the start position counts in the start
    // measure, the end position in the end measure, both inclusive.
    bool IsCellPosWithin(const NCCell& cell, int32_t position) const;
    // True unless the region runs from position 0 to the end of the measure.
    bool IsPartial() const;
    // True when the document that was current when the region was set is current still.
    bool IsCurrentDocument() const;

    // The host's region record as held.
    const EREGION& GetEREGION() const { return region; }
    // The staff list the start slot counts in.
    uint16_t GetStartInstList() const { return region.startInstList; }
    // The first selected slot, 1 at the top.
    int16_t GetStartSlot() const { return region.startSlot; }
    // The first selected measure.
    int16_t GetStartMeasure() const { return region.startMeas; }
    // The first included position in the start measure.
    int32_t GetStartMeasurePos() const { return region.startMeasPos; }
    // The staff list the end slot counts in.
    uint16_t GetEndInstList() const { return region.endInstList; }
    // The last selected slot.
    int16_t GetEndSlot() const { return region.endSlot; }
    // The last selected measure.
    int16_t GetEndMeasure() const { return region.endMeas; }
    // The last included position in the end measure; kEndOfMeasure for its end.
    int32_t GetEndMeasurePos() const { return region.endMeasPos; }
    // The id of the document that was current when the region was set.
    int16_t GetDocumentID() const { return documentID; }
    // The staves of the start and end slots, asked of the host now.
    int16_t GetStartStaff() const;
    // The staff of the end slot, asked of the host now.
    int16_t GetEndStaff() const;
    // The staff at a slot, converted with the start instrument list as every
    // slot of the region is; 0 when the slot holds no staff.
    int16_t GetStaffAtSlot(int16_t slot) const;

protected:
    // The host's region record.
    EREGION region{};
    // The id of the document that was current when the region was set.
    int16_t documentID = 0;
};

// One measure on one staff (a staff number, not a slot). Owns nothing.
class NCCell : public __NCBase {
public:
    NCCell() = default;
    // The cell of that measure and staff number.
    NCCell(int32_t measure, int32_t staff) : measure(measure), staff(staff) {}

    const char* ClassName() const override;  // "NCCell"

    // The cell's measure.
    int32_t GetMeasure() const { return measure; }
    // The cell's staff number.
    int32_t GetStaff() const { return staff; }
    // Sets the cell's measure.
    void SetMeasure(int32_t newMeasure) { measure = newMeasure; }
    // Sets the cell's staff number.
    void SetStaff(int32_t newStaff) { staff = newStaff; }

protected:
    // The cell's measure.
    int32_t measure = 0;
    // The cell's staff number.
    int32_t staff = 0;
};

// The cells of a region, owned.
class NCCells : public __NCCollection {
public:
    const char* ClassName() const override;  // "NCCells"

    // Replaces the cells with one per measure and slot of the region,
    // measure-major; slots convert with the start instrument list.
    void ApplyRegion(const NCMusicRegion& region);
    // Iterate over the cells of one measure (or staff), in collection order;
    // stops at the first false answer; answers the number of true answers.
    int32_t ForEachAtMeasure(int32_t measure, NCIteratorHandler& handler);
    // The same over the cells of one staff.
    int32_t ForEachAtStaff(int32_t staff, NCIteratorHandler& handler);

    // The cell at index; null out of range.
    NCCell* GetCellAt(int32_t index) const;
};

#endif
