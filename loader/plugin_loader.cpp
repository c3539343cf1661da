/*
 * Opens a plug-in library with the platform loader and resolves every entry point listed by
 * NOTAVO_ENTRY_POINTS into a PluginEntryPoints. LoadPlugin stores the library handle before the
 * look-ups, and UnloadPlugin uses that handle to decide whether anything needs closing.
 */
#include "loader/plugin_loader.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "loader/native_path.h"
#include "shell/entry_points.h"

namespace loader {

namespace {

// The loader's reason for the last failed load.
std::string LoaderError() {
#ifdef _WIN32
    const DWORD code = GetLastError();
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    // The loop above trims the line break FormatMessageA appends, so the text fits on one line;
    // without any text only the code is reported.
    return "error " + std::to_string(code) + (length > 0 ? ": " + std::string(text, length) : std::string());
#else
    const char* text = dlerror();
    return text != nullptr ? text : "unknown reason";
#endif
}

void* OpenLibrary(const char* path) {
#ifdef _WIN32
    return reinterpret_cast<void*>(LoadLibraryA(NativePath(path).c_str()));
#else
    // RTLD_NOW makes an unresolved dependency fail here rather than at a later call, and
    // RTLD_LOCAL keeps the plug-in's symbols from resolving other libraries' look-ups.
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

PluginEntryPoints LoadPlugin(const char* path, std::string* error) {
    PluginEntryPoints entry;
    void* library = OpenLibrary(path);
    if (library == nullptr) {
        if (error != nullptr) *error = "cannot load the plug-in: " + LoaderError();
        return entry;
    }
    entry.library = library;
// Each list row expands to one look-up, passing the stringized export name and storing the result
// in the matching field.
#define LOADER_FIND_ENTRY_POINT(exported, shortName) Find(library, #exported, entry.shortName);
    NOTAVO_ENTRY_POINTS(LOADER_FIND_ENTRY_POINT)
#undef LOADER_FIND_ENTRY_POINT
    if (error != nullptr && !entry.complete()) {
        *error = "not a plug-in with the six entry points; missing:";
#define LOADER_NAME_IF_MISSING(exported, shortName) \
    if (entry.shortName == nullptr) *error += " " #exported;
        // The names are appended one by one, each after a space.
        NOTAVO_ENTRY_POINTS(LOADER_NAME_IF_MISSING)
#undef LOADER_NAME_IF_MISSING
    }
    // An incomplete set is still returned with its library loaded, so the caller must unload it.
    return entry;
}

void UnloadPlugin(PluginEntryPoints& entry) {
    if (entry.library == nullptr) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(entry.library));
#else
    dlclose(entry.library);
#endif
    // Clearing every field keeps pointers into unloaded code from lingering and makes a second
    // unload return at the null check.
    entry = PluginEntryPoints{};
}

}  // namespace loader
