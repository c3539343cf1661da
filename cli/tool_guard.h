// The top of every tool: whatever escapes a tool's work (an exception of the
// libraries, the standard library's out-of-memory) ends in one line on
// standard error that names the tool, the file and the stage it was in, and
// in the tool's exit code for it, never in an abort without a word.
#ifndef CLI_TOOL_GUARD_H
#define CLI_TOOL_GUARD_H

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace cli {

// The exit code of a tool stopped by what escaped its work.
constexpr int kExitStopped = 6;
// How the tools' help texts state it.
#define NOTAVO_EXIT_STOPPED_TEXT "6 stopped: out of memory or an unexpected fault (file and stage named)"

// What a tool is doing and to which file. The strings are made before the
// work that may fail, so reporting needs no memory of its own.
struct ToolStage {
    std::string file;
    const char* what = "starting";

    void Set(const std::string& path, const char* stage) {
        file = path;
        what = stage;
    }
};

inline void ReportStopped(const char* tool, const ToolStage& stage, const char* reason) {
    if (stage.file.empty()) {
        fprintf(stderr, "%s: %s: stopped: %s\n", tool, stage.what, reason);
    } else {
        fprintf(stderr, "%s: %s: %s: stopped: %s\n", tool, stage.file.c_str(), stage.what, reason);
    }
    fflush(stderr);
}

// Runs `work` (returning the tool's exit code) and reports what escapes it.
template <typename Work>
int RunGuarded(const char* tool, const ToolStage& stage, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        ReportStopped(tool, stage, "out of memory");
    } catch (const std::exception& failure) {
        ReportStopped(tool, stage, failure.what());
    } catch (...) {
        ReportStopped(tool, stage, "an unexpected fault");
    }
    return kExitStopped;
}

}  // namespace cli

#endif
