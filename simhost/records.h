// The host's record database: records kept per tag and key.
#ifndef SIMHOST_RECORDS_H
#define SIMHOST_RECORDS_H

namespace simhost {

struct RecordStore {};

}  // namespace simhost

#endif
