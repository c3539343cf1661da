// KQ Merge Articulations as the host sees it: one menu item that runs the
// merge over the selection.
#include "framework/region.h"
#include "mergearticulations/merge_run.h"
#include "shell/plugin_declaration.h"

namespace {

uint32_t InvokeMerge(const EREGION* region) {
    NCMusicRegion musicRegion(region);
    return ProcessDocument(musicRegion) ? 1u : 0u;
}

const NotavoMenuItemDeclaration kMenuItems[] = {
    {NOTAVO_PLUGIN_MENU_TEXT, NOTAVO_PLUGIN_DESCRIPTION, "Merge Articulations", 1, 0, InvokeMerge, nullptr},
};

}  // namespace

// notavo-validate checks after every run that each entry keeps its symbols,
// except pairs turned into their composites.
NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS(kMenuItems, "articulation-pairs-merged")
