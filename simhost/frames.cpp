#include "frames.h"

#include "simhost.h"

namespace simhost {

void InstallFrameHandlers(Handlers&) {}

}  // namespace simhost
