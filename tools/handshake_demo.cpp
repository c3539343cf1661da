// Plays the host's part in loading the plug-in: the version handshake, Init,
// the menu item and its status, then Terminate; prints what the host sees.
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin_loader.h"

namespace {

// The host takes each text field of the menu item as at most 64 bytes.
std::string TextField(const char* field) { return std::string(field, strnlen(field, 64)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PLUGIN\n", argv[0]);
        return 2;
    }
    PluginEntryPoints plugin = LoadPlugin(argv[1]);
    if (!plugin.complete()) {
        fprintf(stderr, "%s: not a plug-in with the six entry points\n", argv[1]);
        return 1;
    }
    const uint32_t hostVersion = NOTAVO_FRAMEWORK_VERSION;
    printf("handshake: host version 0x%08x, plug-in answered 0x%08x\n", hostVersion, plugin.Version(hostVersion));
    uint32_t flags = 0;
    uint32_t initAnswer = plugin.Init(0, &flags);
    printf("init: answered %u, host flags 0x%08x\n", initAnswer, flags);
    for (uint32_t index = 0;; ++index) {
        NX_MENUITEM item{};
        if (plugin.Enumerate(0, index, &item) == 0) break;
        printf("menu item %u: \"%s\"\n", index, TextField(item.menuText).c_str());
        printf("  description: \"%s\"\n", TextField(item.description).c_str());
        printf("  short title: \"%s\"\n", TextField(item.shortTitle).c_str());
        printf("  values: %u, %u\n", item.value1, item.value2);
    }
    printf("menu status: %s\n", plugin.GetMenuStatus(0) != 0 ? "enabled" : "disabled");
    plugin.Terminate(0);
    printf("terminated\n");
    return 0;
}
