// The TemplatePlugin plug-in as the host sees it: one menu item that runs
// over the selection and then tells the user what it did. NOTAVO_PLUGIN_MENU_TEXT
// and NOTAVO_PLUGIN_DESCRIPTION come from MENU_TEXT and DESCRIPTION in
// CMakeLists.txt.
#include <cstdio>

#include "framework/region.h"
#include "pdk/host_binding.h"
#include "shell/plugin_declaration.h"
#include "plugins/template/run.h"

namespace {

uint32_t InvokeTemplatePlugin(const EREGION* region) {
    NCMusicRegion musicRegion(region);
    const int32_t moved = TemplatePluginRun(musicRegion);
    // The host's message box: the one way a plug-in tells the user something.
    // The first three arguments are 0; the host shows the text and waits
    // until the user closes the box. A run over an empty selection says so
    // too, so that the user knows the item ran.
    char text[160];
    snprintf(text, sizeof text, "%s: %d articulation%s moved back over %s note%s.", NOTAVO_PLUGIN_MENU_TEXT,
             static_cast<int>(moved), moved == 1 ? "" : "s", moved == 1 ? "its" : "their", moved == 1 ? "" : "s");
    NX_AlertMessage(0, 0, 0, text, NOTAVO_FRAMEWORK_VERSION);
    return 1;
}

const NotavoMenuItemDeclaration kMenuItems[] = {
    // menu text, description, short title, the two menu values, invoke, status (null: always enabled)
    {NOTAVO_PLUGIN_MENU_TEXT, NOTAVO_PLUGIN_DESCRIPTION, NOTAVO_PLUGIN_MENU_TEXT, 1, 0, InvokeTemplatePlugin, nullptr},
};

}  // namespace

// The invariants notavo-validate checks after every run (validate/
// invariants.h lists the kinds): none yet; name yours here.
NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS(kMenuItems, "")
