// Frame access: the host's frames of note entries, and the clean-up pass that
// runs over a frame before the host receives it for writing.
#ifndef PDK_FRAME_ACCESS_H
#define PDK_FRAME_ACCESS_H

#include "host_binding.h"

// Normalises a frame in place before the host writes it.
void CleanTGF(EXTGF2005a* frame);

#endif
