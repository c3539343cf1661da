// Windows implementation of the platform services: the real Win32 calls.
#ifdef _WIN32
#include "platform.h"

#include <windows.h>

namespace pdk {
namespace platform {

// GetModuleHandleA finds only a module already in the process and takes no reference, so there is
// nothing to release afterwards.
void* FindLoadedModule(const char* name) { return reinterpret_cast<void*>(GetModuleHandleA(name)); }

void* FindExport(void* module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// ShowWindow answers nonzero when the item was visible before the call, not whether it is visible
// now.
int32_t ShowDialogItem(void* dialog, uint32_t item, bool show) {
    HWND child = GetDlgItem(static_cast<HWND>(dialog), static_cast<int>(item));
    return ShowWindow(child, show ? SW_SHOWNORMAL : SW_HIDE);
}

// AllocConsole fails, and this answers false, when the process already has a console.
bool CreateConsole() { return AllocConsole() != 0; }

void SetConsoleWindowTitle(const char* title) { SetConsoleTitleA(title); }

void* FindTopLevelWindow(const char* title) { return reinterpret_cast<void*>(FindWindowA(nullptr, title)); }

// SWP_NOMOVE and SWP_NOSIZE keep the window's position and size, so the four zeros are ignored and
// only the z-order changes.
void MoveWindowToBottom(void* window) {
    SetWindowPos(static_cast<HWND>(window), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void WriteStandardOutput(const char* bytes, size_t length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(length), &written, nullptr);
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

void ShowMessageBox(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

}  // namespace platform
}  // namespace pdk
#endif
