// Loads the plug-in binary the way the host does and finds its entry points.
//
// The loader's room (library plugin_loader) holds what a program needs to
// drive a plug-in binary as the host does, beside the substitute host that the
// plug-in calls back: this loader; console_redirect.h, which keeps the
// plug-in's console output out of a tool's report while its entry points
// run; native_path.h, build paths as the platform's own. The tools, the
// validator (validate/) and the tests load plug-ins through it.
#ifndef LOADER_PLUGIN_LOADER_H
#define LOADER_PLUGIN_LOADER_H

#include <cstdint>
#include <string>

#include "pdk/notavo_records.h"

namespace loader {

struct PluginEntryPoints {
    uint32_t (*Version)(uint32_t) = nullptr;
    uint32_t (*Init)(uint32_t, uint32_t*) = nullptr;
    uint32_t (*Enumerate)(uint32_t, uint32_t, void*) = nullptr;
    uint32_t (*Invoke)(uint32_t, uint32_t, const EREGION*, uint32_t) = nullptr;
    void (*Terminate)(uint32_t) = nullptr;
    uint32_t (*GetMenuStatus)(uint32_t) = nullptr;
    void* library = nullptr;  // the loaded library, null when it could not be loaded
    bool complete() const { return Version && Init && Enumerate && Invoke && Terminate && GetMenuStatus; }
};

// Loads the library at path (kept loaded until UnloadPlugin, if ever) and
// resolves the six exports by name; missing ones stay null. When the library
// does not load, or lacks an export, `error` (if given) says why: the
// loader's own reason (dlerror, or the system's text for GetLastError), or
// the names of the missing exports.
PluginEntryPoints LoadPlugin(const char* path, std::string* error = nullptr);
// Unloads a library that LoadPlugin loaded (its entry points are gone).
void UnloadPlugin(PluginEntryPoints& entry);

}  // namespace loader

#endif
