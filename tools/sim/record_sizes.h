// The records whose size a run changed. A plug-in that declares a record
// shorter than the host's (a newer host that added fields) saves it at its
// own size, and the host then holds the shorter record: notavo-sim names
// every record that a run left at another size than it found it.
#ifndef TOOLS_SIM_RECORD_SIZES_H
#define TOOLS_SIM_RECORD_SIZES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simhost/records.h"

namespace tools {

// The size of every record of the store, in tag order and each tag's host
// order.
struct RecordSize {
    uint32_t tag;
    _dataid key;
    uint32_t size;
};
std::vector<RecordSize> RecordSizes(const simhost::RecordStore& records);

// A record that is still there and holds another number of bytes.
struct ResizedRecord {
    uint32_t tag;
    _dataid key;
    uint32_t before;
    uint32_t after;
};
std::vector<ResizedRecord> ResizedRecords(const std::vector<RecordSize>& before, const simhost::RecordStore& after);

// "eDIM, entry 12, inci 0": the tag and the key in the tag's layout.
std::string RecordPlaceText(const simhost::RecordStore& records, uint32_t tag, const _dataid& key);

// The report's lines about resized records (none when there are none): at
// most `shown` records, then how many more.
std::string ResizedRecordsText(const simhost::RecordStore& records, const std::vector<ResizedRecord>& resized,
                               size_t shown = 20);

}  // namespace tools

#endif
