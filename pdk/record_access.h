// Record access: the six record callbacks of the host's database, reached
// through wrappers that adapt the data-layout version code to the caller's
// structure and emulate records that newer hosts no longer keep.
//
// NX_LoadEData, NX_SaveEData, NX_CreateEData, NX_PreviousEData and
// NX_NextEData adapt the version code (HandleVarnelVersion) before calling the
// host; NX_DeleteEData passes the caller's version unchanged. Load and save
// also emulate the old preference records (preference_map.h); load has its own
// handling of a failed load for three record kinds. The wrappers themselves
// are declared in host_binding.h.
#ifndef PDK_RECORD_ACCESS_H
#define PDK_RECORD_ACCESS_H

#include "host_binding.h"

// Adapts the version code to the record kind and the size of the caller's
// structure, for the few kinds whose layout changed between host versions.
// Only `version` is changed; a size of 0 changes nothing. A structure declared
// with an old size for a newer layout shows a warning to the plug-in developer
// through the host (on every such call) and goes on with the newer version.
void HandleVarnelVersion(NXTAG& tag, int32_t size, uint32_t& version);

#endif
