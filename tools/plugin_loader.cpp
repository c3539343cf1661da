/*
 * Opens a shared library with the platform's loader and looks up six entry-point symbols by name
 * into a PluginEntryPoints, and UnloadPlugin closes that library. A symbol the library lacks
 * leaves its pointer null, since both GetProcAddress and dlsym return null then, so callers must
 * test each pointer before calling it.
 */
#include "plugin_loader.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "native_path.h"

namespace {

void* OpenLibrary(const char* path) {
#ifdef _WIN32
    return reinterpret_cast<void*>(LoadLibraryA(NativePath(path).c_str()));
#else
    // RTLD_NOW resolves every undefined symbol at open, so a library with unresolved references
    // fails here rather than at a later call.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
}

template <typename Fn>
void Find(void* library, const char* name, Fn& out) {
#ifdef _WIN32
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)));
#else
    out = reinterpret_cast<Fn>(dlsym(library, name));
#endif
}

}  // namespace

PluginEntryPoints LoadPlugin(const char* path) {
    PluginEntryPoints entry;
    void* library = OpenLibrary(path);
    if (library == nullptr) return entry;
    entry.library = library;
    Find(library, "NotavoExtensionVersion", entry.Version);
    Find(library, "NotavoExtensionInit", entry.Init);
    Find(library, "NotavoExtensionEnumerate", entry.Enumerate);
    Find(library, "NotavoExtensionInvoke", entry.Invoke);
    Find(library, "NotavoExtensionTerminate", entry.Terminate);
    Find(library, "NotavoExtensionGetMenuStatus", entry.GetMenuStatus);
    return entry;
}

void UnloadPlugin(PluginEntryPoints& entry) {
    if (entry.library == nullptr) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(entry.library));
#else
    dlclose(entry.library);
#endif
    // Resetting clears library, so a second UnloadPlugin on the same record stops at the null
    // check.
    entry = PluginEntryPoints{};
}
