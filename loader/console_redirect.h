// Keeps a plug-in's console output out of a tool's report: while a
// ConsoleToStandardError lives, whatever the process writes to standard
// output (printf, std::cout, or the handle itself on Windows) goes to standard
// error instead. The report, written after it ends, stays the tool's own, and
// `--json` stays valid JSON.
#ifndef LOADER_CONSOLE_REDIRECT_H
#define LOADER_CONSOLE_REDIRECT_H

namespace loader {

class ConsoleToStandardError {
public:
    ConsoleToStandardError();
    // Flushes what the plug-in left buffered (still to standard error), then
    // gives standard output back.
    ~ConsoleToStandardError();
    ConsoleToStandardError(const ConsoleToStandardError&) = delete;
    ConsoleToStandardError& operator=(const ConsoleToStandardError&) = delete;

private:
    int savedOutput = -1;  // a duplicate of the original standard output; -1 when nothing was redirected
#ifdef _WIN32
    void* savedHandle = nullptr;
#endif
};

}  // namespace loader

#endif
