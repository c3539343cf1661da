// BenchNoOp: a plug-in whose one menu item does nothing. scripts/bench.sh runs
// notavo-sim with it beside the merge plug-in, so that what a whole run costs
// without any plug-in work (loading, snapshots, report, writing) is measured
// on the same score. Built only for the benchmark.
#include "shell/plugin_declaration.h"

namespace {

uint32_t InvokeNothing(const EREGION*) { return 1; }

const NotavoMenuItemDeclaration kMenuItems[] = {
    // menu text, description, short title, the two menu values, invoke, status (null: always enabled)
    {NOTAVO_PLUGIN_MENU_TEXT, NOTAVO_PLUGIN_DESCRIPTION, NOTAVO_PLUGIN_MENU_TEXT, 1, 0, InvokeNothing, nullptr},
};

}  // namespace

NOTAVO_DECLARE_PLUGIN(kMenuItems)
