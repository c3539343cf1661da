// What a run did to the host's records beyond the articulations, which the
// report compares entry by entry: the records it created, changed or
// deleted, named by kind and place, and the records it left at another size.
//
// A plug-in that declares a record shorter than the host's (a newer host that
// added fields) saves it at its own size, and the host then holds the
// shorter record: notavo-sim names every record that a run left at another
// size than it found it.
//
// Before the run each record is kept as its tag, key, size and a 64-bit hash
// of its bytes (not the bytes: a score's records would be held twice), so a
// change is seen by its hash; two different contents with one hash would go
// unseen, which at 64 bits is not a worry for a report.
#ifndef TOOLS_SIM_RECORD_CHANGES_H
#define TOOLS_SIM_RECORD_CHANGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simhost/records.h"

namespace sim {

// The size and hash of every record of the store, in tag order and each
// tag's host order.
struct RecordSize {
    uint32_t tag;
    _dataid key;
    uint32_t size;
    uint64_t hash;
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

// A record the run created, changed (other bytes) or deleted.
struct ChangedRecord {
    enum class How { Created, Changed, Deleted };
    How how;
    uint32_t tag;
    _dataid key;
};
// Created records in the store's tag and host order, then changed and
// deleted ones in the order of before the run. Records of `ignoredTag` are
// left out (the articulations, reported entry by entry).
std::vector<ChangedRecord> ChangedRecords(const std::vector<RecordSize>& before, const simhost::RecordStore& after,
                                          uint32_t ignoredTag);

// "articulation definition", "measure", ...: the kind of record a tag holds,
// "record" for a tag without a name here.
const char* RecordKindText(uint32_t tag);

// "eDIM, entry 12, inci 0": the tag and the key in the tag's layout.
std::string RecordPlaceText(const simhost::RecordStore& records, uint32_t tag, const _dataid& key);

// "articulation definition (0x4F044958, item 18, inci 0)": kind and place.
std::string RecordWords(const simhost::RecordStore& records, uint32_t tag, const _dataid& key);

// The report's lines about resized records (none when there are none): at
// most `shown` records, then how many more.
std::string ResizedRecordsText(const simhost::RecordStore& records, const std::vector<ResizedRecord>& resized,
                               size_t shown = 20);

}  // namespace sim

#endif
