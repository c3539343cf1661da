#include "records.h"

#include "simhost.h"

namespace simhost {

void InstallRecordHandlers(Handlers&) {}

}  // namespace simhost
