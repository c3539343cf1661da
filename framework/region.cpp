/*
 * Keeps a copy of a host region record together with the id of the document that was current when
 * it was set, and answers measure, slot, staff and position questions about it. Slots and staves
 * are converted by the host on every call, so the answers follow the score's order as it is at
 * that moment. NCCells expands a region into one cell per measure and slot, then hands the cells
 * of one measure or one staff to an iterator handler.
 */
#include "framework/region.h"

#include <cstring>

#include "pdk/host_binding.h"

namespace {

int16_t StaffOfSlot(int16_t slot, uint16_t instList) {
    return static_cast<int16_t>(NX_SlotToInst(slot, instList, NOTAVO_FRAMEWORK_VERSION));
}

int16_t CurrentDocumentID() {
    return static_cast<int16_t>(NX_GetCurrentVarnelDocument(NOTAVO_FRAMEWORK_VERSION));
}

}  // namespace

// ---- NCMusicRegion ----

NCMusicRegion::NCMusicRegion(const EREGION* hostRegion) { SetVarnelRegion(hostRegion); }

const char* NCMusicRegion::ClassName() const { return "NCMusicRegion"; }

void NCMusicRegion::DebugDump() {
    __NCBase::DebugDump();
    DebugOutDigit("Start measure: ", region.startMeas);
    DebugOutDigit("Start measure pos: ", region.startMeasPos);
    DebugOutDigit("End measure: ", region.endMeas);
    DebugOutDigit("End measure pos: ", region.endMeasPos);
    DebugOutDigit("Instrument list: ", region.startInstList);
    DebugOutDigit("Start slot: ", region.startSlot);
    DebugOutDigit("End slot: ", region.endSlot);
    DebugOutDigit("Start staff: ", GetStartStaff());
    DebugOutDigit("End staff: ", GetEndStaff());
}

void NCMusicRegion::SetVarnelRegion(const EREGION* hostRegion) {
    // Cleared first, so a null record leaves all fields at zero instead of the old values.
    region = EREGION{};
    if (hostRegion != nullptr) memcpy(&region, hostRegion, sizeof region);
    // The current document is noted even when the record is null.
    documentID = CurrentDocumentID();
}

void NCMusicRegion::SetFullDocument() {
    // The first two answers are not used; they get room of their own sizes.
    uint8_t first[4] = {};
    uint8_t second[36] = {};
    EREGION whole{};
    // Only the third answer, the region of the whole document, is kept.
    NX_GetCurERegions(first, second, &whole, NOTAVO_FRAMEWORK_VERSION);
    region = whole;
    documentID = CurrentDocumentID();
}

int16_t NCMusicRegion::GetStartStaff() const { return StaffOfSlot(region.startSlot, region.startInstList); }

int16_t NCMusicRegion::GetStaffAtSlot(int16_t slot) const { return StaffOfSlot(slot, region.startInstList); }

int16_t NCMusicRegion::GetEndStaff() const { return StaffOfSlot(region.endSlot, region.endInstList); }

bool NCMusicRegion::IsMeasureIncluded(int16_t measure) const {
    return region.startMeas <= measure && measure <= region.endMeas;
}

bool NCMusicRegion::IsStaffIncluded(int16_t staff) const {
    // One host call. A staff outside the score's order has slot 0 and is
    // never included, whatever the region's slots.
    const int16_t slot = static_cast<int16_t>(NX_InstToSlot(staff, region.startInstList, NOTAVO_FRAMEWORK_VERSION));
    // The slot >= 1 test matters for an all-zero region: with start and end slot 0, a staff
    // outside the score (slot 0) would otherwise count as included.
    return slot >= 1 && region.startSlot <= slot && slot <= region.endSlot;
}

bool NCMusicRegion::IsCellPosWithin(const NCCell& cell, int32_t position) const {
    const int32_t measure = cell.GetMeasure();
    if (measure < region.startMeas || measure > region.endMeas) return false;
    if (!IsStaffIncluded(static_cast<int16_t>(cell.GetStaff()))) return false;
    // Positions are inclusive. With start measure 3 and start position 512, position 511 in
    // measure 3 is outside, while position 0 in measure 4 is inside.
    if (measure == region.startMeas && position < region.startMeasPos) return false;
    if (measure == region.endMeas && position > region.endMeasPos) return false;
    return true;
}

bool NCMusicRegion::IsPartial() const {
    // For example, start position 0 with an end position of kEndOfMeasure is not partial; an end
    // position of 1024 is.
    return region.startMeasPos != 0 || region.endMeasPos != kEndOfMeasure;
}

bool NCMusicRegion::IsCurrentDocument() const { return documentID == CurrentDocumentID(); }

// ---- NCCell ----

const char* NCCell::ClassName() const { return "NCCell"; }

// ---- NCCells ----

namespace {

// Iterates over the cells for which the predicate holds; the count is read
// again after every handler call.
template <typename Predicate>
int32_t ForEachCellWhere(NCCells& cells, NCIteratorHandler& handler, Predicate wanted) {
    int32_t handled = 0;
    // The count is read on every pass, so a handler that shrinks the collection ends the loop
    // instead of reading past its end.
    for (int32_t index = 0; index < cells.GetCount(); ++index) {
        NCCell* cell = cells.GetCellAt(index);
        if (cell == nullptr || !wanted(*cell)) continue;
        // The cell whose handler answers false is not counted in the result.
        if (!handler.Iterate(*cell)) break;
        ++handled;
    }
    return handled;
}

}  // namespace

const char* NCCells::ClassName() const { return "NCCells"; }

NCCell* NCCells::GetCellAt(int32_t index) const { return NCObjectAs<NCCell>(GetItemAt(index)); }

void NCCells::ApplyRegion(const NCMusicRegion& region) {
    DeleteAll();
    // 32-bit counters: an end value of 32767 ends the loops.
    for (int32_t measure = region.GetStartMeasure(); measure <= region.GetEndMeasure(); ++measure) {
        // For measures 2 to 3 and slots 1 to 2, the order is (2,1), (2,2), (3,1), (3,2), with each
        // slot turned into a staff number.
        for (int32_t slot = region.GetStartSlot(); slot <= region.GetEndSlot(); ++slot) {
            Add(new NCCell(measure, region.GetStaffAtSlot(static_cast<int16_t>(slot))));
        }
    }
}

int32_t NCCells::ForEachAtMeasure(int32_t measure, NCIteratorHandler& handler) {
    return ForEachCellWhere(*this, handler, [measure](const NCCell& cell) { return cell.GetMeasure() == measure; });
}

int32_t NCCells::ForEachAtStaff(int32_t staff, NCIteratorHandler& handler) {
    return ForEachCellWhere(*this, handler, [staff](const NCCell& cell) { return cell.GetStaff() == staff; });
}
