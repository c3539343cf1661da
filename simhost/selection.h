// Where a place of the document stands against a selection (the host's
// region record, EREGION), judged as a plug-in's run sees the selection:
// staves count by their slot in the score's order, the start position counts
// in the first measure and the end position in the last, both included.
// The host's programs that compare a run's result with its selection (the
// simulator's report, the validator) judge by this one rule.
#ifndef SIMHOST_SELECTION_H
#define SIMHOST_SELECTION_H

#include <cstdint>
#include <unordered_map>

#include "document.h"
#include "pdk/notavo_records.h"
#include "simhost.h"

namespace simhost {

// The first rule a place breaks, in the order they are judged.
enum class SelectionPlace {
    Inside,
    MeasureOutside,    // the measure is not selected
    StaffWithoutSlot,  // the staff is in no slot of the score
    SlotOutside,       // the staff's slot is not selected
    BeforeStart,       // a position before the start position, in the first measure
    AfterEnd,          // a position after the end position, in the last measure
};

// Judges the places of one document against one selection. It looks the
// staves' slots up once, so that judging every entry of a score takes time
// linear in the score. A staff in two slots counts by the first, as
// SlotOfStaff answers. The document may change or go after construction.
class SIMHOST_API SelectionJudge {
public:
    SelectionJudge(const Document& document, const EREGION& selection);

    // The place of a cell (a measure on a staff), whatever the position.
    SelectionPlace PlaceOfCell(int32_t measure, int16_t staff) const;
    // The place of a position in a cell.
    SelectionPlace PlaceOf(int32_t measure, int16_t staff, int32_t position) const;
    // Whether an entry of a cell of the entry store is inside.
    bool Contains(const EntryStore::CellKey& cell, const EXENTRY& entry) const;
    // The slot of a staff number, 0 when the staff has none.
    int16_t SlotOf(int16_t staff) const;

private:
    EREGION selection_;
    std::unordered_map<int16_t, int16_t> slotOfStaff_;
};

}  // namespace simhost

#endif
