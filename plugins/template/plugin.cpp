// The TemplatePlugin plug-in as the host sees it: one menu item that runs
// over the selection. NOTAVO_PLUGIN_MENU_TEXT and NOTAVO_PLUGIN_DESCRIPTION
// come from MENU_TEXT and DESCRIPTION in CMakeLists.txt.
#include "framework/region.h"
#include "pdk/plugin_declaration.h"
#include "plugins/template/run.h"

namespace {

uint32_t InvokeTemplatePlugin(const EREGION* region) {
    NCMusicRegion musicRegion(region);
    return TemplatePluginRun(musicRegion) ? 1u : 0u;
}

const NotavoMenuItemDeclaration kMenuItems[] = {
    // menu text, description, short title, the two menu values, invoke, status (null: always enabled)
    {NOTAVO_PLUGIN_MENU_TEXT, NOTAVO_PLUGIN_DESCRIPTION, NOTAVO_PLUGIN_MENU_TEXT, 1, 0, InvokeTemplatePlugin, nullptr},
};

}  // namespace

// The invariants notavo-validate checks after every run (validate/
// invariants.h lists the kinds): none yet; name yours here.
NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS(kMenuItems, "")
