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
void SetConsoleWindowTitle(const char* title);               // names the console window
void* FindTopLevelWindow(const char* title);                 // the top-level window of that title, or null
void MoveWindowToBottom(void* window);                       // puts the window behind all others
void WriteStandardOutput(const char* bytes, size_t length);  // writes the bytes to standard output
void SleepMilliseconds(uint32_t milliseconds);               // waits that long
void ShowMessageBox(const char* text, const char* caption);  // the window system's message box, or its substitute

#ifndef _WIN32
// What the POSIX substitutes did, for tests and the substitute host to inspect.
struct DialogItemEvent {
    // The dialog whose item was shown or hidden.
    void* dialog;
    // The item's number in the dialog.
    uint32_t item;
    // True when the item was shown, false when hidden.
    bool shown;
};
// A notice that a message box would have shown.
struct NoticeEvent {
    // The notice's text.
    std::string text;
    // The notice's caption.
    std::string caption;
};
// Everything the POSIX substitutes of the platform calls did, in order.
struct SubstituteLog {
    // Dialog items shown or hidden.
    std::vector<DialogItemEvent> dialogItems;
    // Notices that message boxes would have shown.
    std::vector<NoticeEvent> notices;
    // Titles given to the console.
    std::vector<std::string> consoleTitles;
    // How many consoles were made.
    uint32_t consolesCreated = 0;
    // How many times a window was moved to the bottom.
    uint32_t windowsMovedToBottom = 0;
};
SubstituteLog& Substitutes();  // the log of the POSIX substitutes, for inspection
#endif

}  // namespace platform
}  // namespace pdk

#endif
