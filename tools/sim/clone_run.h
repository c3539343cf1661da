// notavo-sim --clone-layer: instead of a plug-in run, one layer clone
// (tools/sim/clone_layer.h) over the score, its document written (--out) and
// its report printed.
#ifndef TOOLS_SIM_CLONE_RUN_H
#define TOOLS_SIM_CLONE_RUN_H

#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "tools/sim/options.h"

namespace sim {

// The layer of the region's first staff and measures, copied to the place the
// options name. Answers the exit code: a place the document does not have is
// refused (cli::kExitUsage), an output not written is cli::kExitCannotWrite.
int RunCloneLayer(const Options& options, const simhost::Document& document, const EREGION& region);

}  // namespace sim

#endif
