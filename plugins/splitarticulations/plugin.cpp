// KQ Split Articulations as the host sees it: one menu item that runs the
// split over the selection.
#include "framework/region.h"
#include "shell/plugin_declaration.h"
#include "plugins/splitarticulations/split_run.h"

namespace {

uint32_t InvokeSplit(const EREGION* region) {
    NCMusicRegion musicRegion(region);
    return SplitDocument(musicRegion) ? 1u : 0u;
}

const NotavoMenuItemDeclaration kMenuItems[] = {
    {NOTAVO_PLUGIN_MENU_TEXT, NOTAVO_PLUGIN_DESCRIPTION, "Split Articulations", 1, 0, InvokeSplit, nullptr},
};

}  // namespace

// notavo-validate checks after every run that each entry keeps its symbols,
// except composites turned back into their pairs.
NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS(kMenuItems, "articulation-pairs-split")
