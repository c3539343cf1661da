// The few operating-system services the plug-in needs, behind one interface.
// Windows uses the real services; POSIX systems get honest substitutes so the
// plug-in, its tests and the substitute host run anywhere.
#ifndef PDK_PLATFORM_H
#define PDK_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdk {
namespace platform {

// Handle of a module already loaded into the process, or null. Never loads it.
void* FindLoadedModule(const char* name);
// Address of an export of a module, or null (also for a null module).
void* FindExport(void* module, const char* name);

// Shows (show true) or hides a dialog's child item; answers the window
// system's result.
int32_t ShowDialogItem(void* dialog, uint32_t item, bool show);

// Console services of the diagnostics.
bool CreateConsole();
void SetConsoleWindowTitle(const char* title);
void* FindTopLevelWindow(const char* title);
void MoveWindowToBottom(void* window);
void WriteStandardOutput(const char* bytes, size_t length);
void SleepMilliseconds(uint32_t milliseconds);
void ShowMessageBox(const char* text, const char* caption);

#ifndef _WIN32
// What the POSIX substitutes did, for tests and the substitute host to inspect.
struct DialogItemEvent {
    void* dialog;
    uint32_t item;
    bool shown;
};
struct NoticeEvent {
    std::string text;
    std::string caption;
};
struct SubstituteLog {
    std::vector<DialogItemEvent> dialogItems;
    std::vector<NoticeEvent> notices;
    std::vector<std::string> consoleTitles;
    uint32_t consolesCreated = 0;
    uint32_t windowsMovedToBottom = 0;
};
SubstituteLog& Substitutes();
#endif

}  // namespace platform
}  // namespace pdk

#endif
