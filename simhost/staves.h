// Staff settings in effect: how the host answers a load of the current
// staff setting ('SOSC'), and the document's staff setting
// changes behind it.
//
// Key of such a load: the staff number in the first 16-bit word, the measure
// in the second and the position inside the measure in bytes 4-7 (signed
// 32-bit), as the framework fills it from a note entry.
//
// The rule. The record answered for (staff, measure, position) is the one in
// effect at that place: the staff's latest change at or before it (in an
// earlier measure, or in the same measure at a position not after it); when
// the staff has no such change, the staff's own record ('SOIS' under the
// staff number in the record store). With neither, the load answers 0.
//
// Delivery follows the record store's load (records.h): a null buffer asks
// for the size (the record's size is written, 1 answered); otherwise at most
// the capacity (a negative one counts as 0) is copied, the size value becomes
// the bytes delivered and 1 is answered. A null key or size address answers 0.
//
// Changes are kept per document in StaffSpecChanges, not in the record store:
// a change is addressed by a place (staff, measure, position), which a record
// key of the store's `other` layout cannot hold. Only the load of 'SOSC' is
// answered here; every other callback, and every other tag, goes on to the
// record store, which holds no 'SOSC' records (score files refuse them).
// Lookups take logarithmic time in the number of changes.
#ifndef SIMHOST_STAVES_H
#define SIMHOST_STAVES_H

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "simhost.h"

namespace simhost {

struct Document;

class SIMHOST_API StaffSpecChanges {
public:
    struct Change {
        int16_t staff;
        int16_t measure;
        int32_t position;
        const std::vector<uint8_t>* bytes;
    };

    // Adds the change at that place, or replaces the bytes of the one there.
    void Put(int16_t staff, int16_t measure, int32_t position, std::vector<uint8_t> bytes);
    // The bytes of the change at exactly that place, or null.
    const std::vector<uint8_t>* At(int16_t staff, int16_t measure, int32_t position) const;
    bool Erase(int16_t staff, int16_t measure, int32_t position);
    // The staff's latest change at or before the place, or null.
    const std::vector<uint8_t>* LatestAtOrBefore(int16_t staff, int16_t measure, int32_t position) const;
    // Every change, by staff, measure and position.
    std::vector<Change> All() const;
    // The changes of one staff, by measure and position.
    std::vector<Change> OfStaff(int16_t staff) const;
    size_t Count() const { return changes_.size(); }
    void Clear() { changes_.clear(); }

private:
    using Place = std::tuple<int16_t, int16_t, int32_t>;
    std::map<Place, std::vector<uint8_t>> changes_;
};

// The record in effect at the place under the rule above, or null.
SIMHOST_API const std::vector<uint8_t>* StaffSpecInEffect(const Document& document, int16_t staff, int16_t measure,
                                                          int32_t position);

}  // namespace simhost

#endif
