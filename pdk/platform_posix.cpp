// POSIX substitutes for the host's operating-system services.
// - The host module is a loaded shared object whose soname is the module name.
// - Dialog items, console windows and message boxes do not exist here: the
//   calls are recorded so tests can see them, notices go to standard error and
//   console lines go to file descriptor 1.
#ifndef _WIN32
#include "platform.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

namespace pdk {
namespace platform {

SubstituteLog& Substitutes() {
    static SubstituteLog log;
    return log;
}

void* FindLoadedModule(const char* name) {
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD still takes a reference; give it back at once so the plug-in
    // never keeps the host loaded on its own account.
    if (handle != nullptr) dlclose(handle);
    return handle;
}

void* FindExport(void* module, const char* name) {
    if (module == nullptr) return nullptr;
    return dlsym(module, name);
}

int32_t ShowDialogItem(void* dialog, uint32_t item, bool show) {
    Substitutes().dialogItems.push_back({dialog, item, show});
    return 1;
}

bool CreateConsole() {
    // A POSIX process already has its terminal; there is no console to create.
    ++Substitutes().consolesCreated;
    return true;
}

void SetConsoleWindowTitle(const char* title) { Substitutes().consoleTitles.emplace_back(title); }

void* FindTopLevelWindow(const char*) { return nullptr; }

void MoveWindowToBottom(void*) { ++Substitutes().windowsMovedToBottom; }

void WriteStandardOutput(const char* bytes, size_t length) {
    ssize_t written = write(1, bytes, length);
    (void)written;  // diagnostics ignore write failures
}

void SleepMilliseconds(uint32_t milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);
}

void ShowMessageBox(const char* text, const char* caption) {
    Substitutes().notices.push_back({text, caption});
    std::string line = std::string("[") + caption + "] " + text + "\n";
    ssize_t written = write(2, line.data(), line.size());
    (void)written;
}

}  // namespace platform
}  // namespace pdk
#endif
