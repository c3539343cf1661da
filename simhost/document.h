// The substitute host's in-memory document: the score-level facts (staff
// order, measures, layers, fonts, host version) and the stores behind the
// record and frame callbacks, with the staff setting changes.
#ifndef SIMHOST_DOCUMENT_H
#define SIMHOST_DOCUMENT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frames.h"
#include "measures.h"
#include "records.h"
#include "simhost.h"
#include "staves.h"

namespace simhost {

struct Document {
    int32_t id = 1;
    // Staff number at each slot; slot 1 is the first element.
    std::vector<int16_t> staffBySlot{1};
    int16_t measureCount = 1;
    // One element per layer (the host's layer count); true when shown.
    std::vector<bool> shownLayers{true, true, true, true};
    // Font number to font name.
    std::map<int16_t, std::string> fonts;
    // Length of a measure (1024 to a quarter) where it is set apart from its
    // measure record (MeasureLength).
    std::map<int16_t, int32_t> measureLengths;
    // The version of the host being played (measures.h).
    uint32_t hostVersion = NOTAVO_FRAMEWORK_VERSION;
    // NX_UpdateLayout requests, in the order received (measures.h).
    std::vector<LayoutUpdate> layoutUpdates;
    // The texts of NX_AlertMessage, in the order received. The real host
    // shows each in a message box; this one keeps them for its programs to
    // report (at most kAlertTextLimit bytes of each, up to its zero).
    std::vector<std::string> alerts;
    RecordStore records;
    EntryStore entries;
    // Staff setting changes by staff, measure and position (staves.h).
    StaffSpecChanges staffSpecs;
};

// The longest alert text kept: a text without its zero is cut there.
constexpr size_t kAlertTextLimit = 4096;

// A 4/4 measure.
constexpr int32_t kDefaultMeasureLength = 4096;

SIMHOST_API Document& CurrentDocument();
SIMHOST_API void ResetDocument();

// Slot of a staff number, 0 when the staff is not in the score (the first
// slot of a staff in two).
int16_t SlotOfStaff(const Document& document, int16_t staff);
// The length of a measure: its entry in measureLengths, else the time
// signature of its measure record (timeBeats times timeBeatDuration, both
// above 0), else the default.
SIMHOST_API int32_t MeasureLength(const Document& document, int16_t measure);
// Staff number at a slot, 0 outside the score.
SIMHOST_API int16_t StaffAtSlot(const Document& document, int16_t slot);

}  // namespace simhost

#endif
