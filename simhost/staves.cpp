/*
 * Keeps staff setting changes in a map ordered by staff, then measure, then position. It resolves
 * the setting in effect at a place from that map, falling back to the staff's own record in the
 * store. It answers the host's data load for the 'SOSC' tag from that result. InstallStaffHandlers
 * wraps whichever load handler was installed before it, so the record store's handlers have to be
 * in place first for other tags to reach them.
 */
#include "staves.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "document.h"
#include "pdk/packed_value.h"
#include "records.h"

namespace simhost {

void StaffSpecChanges::Put(int16_t staff, int16_t measure, int32_t position, std::vector<uint8_t> bytes) {
    // Assigning through operator[] replaces the bytes of a change already at that place instead of
    // keeping two.
    changes_[Place{staff, measure, position}] = std::move(bytes);
}

const std::vector<uint8_t>* StaffSpecChanges::At(int16_t staff, int16_t measure, int32_t position) const {
    auto found = changes_.find(Place{staff, measure, position});
    return found == changes_.end() ? nullptr : &found->second;
}

bool StaffSpecChanges::Erase(int16_t staff, int16_t measure, int32_t position) {
    return changes_.erase(Place{staff, measure, position}) != 0;
}

const std::vector<uint8_t>* StaffSpecChanges::LatestAtOrBefore(int16_t staff, int16_t measure,
                                                              int32_t position) const {
    // The first change after the place; the one before it is the latest at or
    // before the place, if it belongs to the same staff.
    auto after = changes_.upper_bound(Place{staff, measure, position});
    // begin means every change lies after the place, so none is at or before it.
    if (after == changes_.begin()) return nullptr;
    auto latest = std::prev(after);
    // The map orders by staff first, so the predecessor may belong to a lower staff; e.g. changes
    // only on staff 2 give null for staff 3, measure 1.
    return std::get<0>(latest->first) == staff ? &latest->second : nullptr;
}

std::vector<StaffSpecChanges::Change> StaffSpecChanges::All() const {
    std::vector<Change> all;
    for (const auto& change : changes_) {
        all.push_back({std::get<0>(change.first), std::get<1>(change.first), std::get<2>(change.first), &change.second});
    }
    return all;
}

std::vector<StaffSpecChanges::Change> StaffSpecChanges::OfStaff(int16_t staff) const {
    std::vector<Change> ofStaff;
    // The smallest measure and position make this the first possible key of the staff, so the loop
    // walks only that staff's changes.
    auto first = changes_.lower_bound(Place{staff, INT16_MIN, INT32_MIN});
    for (auto change = first; change != changes_.end() && std::get<0>(change->first) == staff; ++change) {
        ofStaff.push_back(
            {staff, std::get<1>(change->first), std::get<2>(change->first), &change->second});
    }
    return ofStaff;
}

const std::vector<uint8_t>* StaffSpecInEffect(const Document& document, int16_t staff, int16_t measure,
                                              int32_t position) {
    if (const std::vector<uint8_t>* change = document.staffSpecs.LatestAtOrBefore(staff, measure, position)) {
        return change;
    }
    return document.records.Find(NX_TAG_STAFF, OtherKey(static_cast<uint16_t>(staff)));
}

namespace {

// The record store's load, which every load but that of 'SOSC' goes on to.
NX_LoadEData_fn recordLoad = nullptr;

int16_t LoadStaffSpec(const Document& document, const void* key, void* buffer, int32_t* size) {
    if (key == nullptr || size == nullptr) return 0;
    const auto staff = pdk::ReadPacked<int16_t>(key, 0);
    const auto measure = pdk::ReadPacked<int16_t>(key, 2);
    const auto position = pdk::ReadPacked<int32_t>(key, 4);
    const std::vector<uint8_t>* record = StaffSpecInEffect(document, staff, measure, position);
    if (record == nullptr) return 0;
    if (buffer == nullptr) {
        *size = static_cast<int32_t>(record->size());
        return 1;
    }
    // A negative capacity copies nothing, and a longer record is cut short: capacity 4 and a
    // 10-byte record copy 4 bytes and report 4.
    const size_t capacity = *size < 0 ? 0 : static_cast<size_t>(*size);
    const size_t copied = std::min(capacity, record->size());
    memcpy(buffer, record->data(), copied);
    *size = static_cast<int32_t>(copied);
    return 1;
}

int16_t LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    if (tag == NX_TAG_STAFF_SPEC) return LoadStaffSpec(CurrentDocument(), key, buffer, size);
    // Any other tag goes on to the handler installed before this one, or answers 0 when there was
    // none.
    return recordLoad != nullptr ? recordLoad(tag, key, buffer, size, version) : 0;
}

}  // namespace

void InstallStaffHandlers(Handlers& handlers) {
    // Installed twice, it must not end up calling itself.
    if (handlers.NX_LoadEData != LoadEData) recordLoad = handlers.NX_LoadEData;
    handlers.NX_LoadEData = LoadEData;
}

}  // namespace simhost
