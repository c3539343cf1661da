#include "loader/console_redirect.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define DUP _dup
#define DUP2 _dup2
#define CLOSE _close
#else
#include <unistd.h>
#define DUP dup
#define DUP2 dup2
#define CLOSE close
#endif

namespace loader {

namespace {
constexpr int kOutput = 1;
constexpr int kError = 2;
}  // namespace

ConsoleToStandardError::ConsoleToStandardError() {
    std::cout.flush();
    fflush(stdout);
    savedOutput = DUP(kOutput);
    if (savedOutput < 0) return;  // nothing redirected; the report may then mix, but nothing is lost
    if (DUP2(kError, kOutput) < 0) {
        CLOSE(savedOutput);
        savedOutput = -1;
        return;
    }
#ifdef _WIN32
    // Code that writes to the handle itself, not through the C library.
    savedHandle = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
#endif
}

ConsoleToStandardError::~ConsoleToStandardError() {
    // Text the plug-in left in the buffers belongs to standard error too.
    std::cout.flush();
    fflush(stdout);
    if (savedOutput < 0) return;
#ifdef _WIN32
    SetStdHandle(STD_OUTPUT_HANDLE, savedHandle);
#endif
    DUP2(savedOutput, kOutput);
    CLOSE(savedOutput);
}

}  // namespace loader
