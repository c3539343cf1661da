/*
 * Builds a staff-to-slot map from the document once, then judges a measure, staff and position
 * against the stored selection in a fixed order: the measure range, whether the staff has a slot,
 * the slot range, then the start position in the first measure and the end position in the last.
 * Contains applies the same test to an entry-store cell and the entry's durationPos.
 */
#include "selection.h"

#include <cstddef>
#include <tuple>

namespace simhost {

SelectionJudge::SelectionJudge(const Document& document, const EREGION& selection) : selection_(selection) {
    for (size_t i = 0; i < document.staffBySlot.size(); ++i) {
        // Slots count from 1 so that 0 can mean no slot; emplace keeps the first slot when a staff
        // appears twice, e.g. staffBySlot {3,5,3} maps staff 3 to slot 1.
        slotOfStaff_.emplace(document.staffBySlot[i], static_cast<int16_t>(i + 1));
    }
}

int16_t SelectionJudge::SlotOf(int16_t staff) const {
    auto found = slotOfStaff_.find(staff);
    return found != slotOfStaff_.end() ? found->second : 0;
}

SelectionPlace SelectionJudge::PlaceOfCell(int32_t measure, int16_t staff) const {
    if (measure < selection_.startMeas || measure > selection_.endMeas) return SelectionPlace::MeasureOutside;
    const int16_t slot = SlotOf(staff);
    if (slot == 0) return SelectionPlace::StaffWithoutSlot;
    if (slot < selection_.startSlot || slot > selection_.endSlot) return SelectionPlace::SlotOutside;
    return SelectionPlace::Inside;
}

SelectionPlace SelectionJudge::PlaceOf(int32_t measure, int16_t staff, int32_t position) const {
    const SelectionPlace cell = PlaceOfCell(measure, staff);
    if (cell != SelectionPlace::Inside) return cell;
    if (measure == selection_.startMeas && position < selection_.startMeasPos) return SelectionPlace::BeforeStart;
    if (measure == selection_.endMeas && position > selection_.endMeasPos) return SelectionPlace::AfterEnd;
    return SelectionPlace::Inside;
}

bool SelectionJudge::Contains(const EntryStore::CellKey& cell, const EXENTRY& entry) const {
    return PlaceOf(std::get<0>(cell), std::get<1>(cell), entry.durationPos) == SelectionPlace::Inside;
}

}  // namespace simhost
