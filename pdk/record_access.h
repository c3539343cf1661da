// Record access: the six record callbacks of the host's database, reached
// through wrappers that adapt the data-layout version code to the caller's
// structure and emulate records that newer hosts no longer keep.
#ifndef PDK_RECORD_ACCESS_H
#define PDK_RECORD_ACCESS_H

#include "host_binding.h"

#endif
