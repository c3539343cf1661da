// A plug-in for the checks of notavo-sim: two menu items, the first of which
// talks on standard output in both the C and the C++ way and shows two
// alerts (one of two lines), the second disabled. It changes nothing in the
// score.
#include <cstdio>
#include <iostream>

#include "pdk/host_binding.h"
#include "shell/plugin_declaration.h"

namespace {

uint32_t Talk(const EREGION*) {
    printf("console probe: printf, unflushed\n");
    std::cout << "console probe: std::cout" << std::endl;
    NX_AlertMessage(0, 0, 0, "console probe: first alert", NOTAVO_FRAMEWORK_VERSION);
    NX_AlertMessage(0, 0, 0, "console probe: second alert,\nof two lines", NOTAVO_FRAMEWORK_VERSION);
    return 7;
}

uint32_t Quiet(const EREGION*) { return 9; }

uint32_t Disabled() { return 0; }

const NotavoMenuItemDeclaration kMenuItems[] = {
    {NOTAVO_PLUGIN_MENU_TEXT, "Talks on standard output.", "Talk", 1, 0, Talk, nullptr},
    {"Console Probe Quiet", "Answers 9 and says nothing.", "Quiet", 1, 0, Quiet, Disabled},
};

}  // namespace

NOTAVO_DECLARE_PLUGIN(kMenuItems)
