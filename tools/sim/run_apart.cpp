/*
 * Runs the plug-in's work so that an end the plug-in forces on the process is reported, together
 * with the entry point running at that moment. On POSIX the work runs in a forked child, which
 * writes the lines "stage NAME", "stage" and "done" into a pipe. The parent reads those lines
 * until the pipe closes, then waits for the child and judges its end by its signal, its exit code
 * and whether "done" came. On Windows the work stays in this process, and handlers for exit, abort
 * and unhandled exceptions report instead.
 */
#include "tools/sim/run_apart.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli/command_line.h"

namespace sim {

namespace {

// Volatile because handlers read it at a crash or exit; null means notavo-sim's own work.
const char* volatile runStage = nullptr;

}  // namespace

std::string RunStageText() {
    const char* stage = runStage;
    return stage != nullptr ? std::string(stage) : std::string("notavo-sim's own work, outside the plug-in");
}

#ifdef _WIN32

namespace {

const char* pluginName = "";

[[noreturn]] void EndReported(const char* how) {
    fprintf(stderr, "notavo-sim: %s: %s in %s\n", pluginName, how, RunStageText().c_str());
    fflush(stderr);
    // _exit skips the atexit handlers, so AtExit cannot report this end a second time.
    _exit(cli::kExitPluginEnded);
}

// An exit while an entry point runs is the plug-in's.
void AtExit() {
    // Only while a stage is set: notavo-sim's own exit after the run, with the stage null, passes
    // quietly.
    if (runStage != nullptr) EndReported("the plug-in ended the process with exit");
}

void OnAbort(int) { EndReported("the run ended with abort"); }

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    char how[64];
    snprintf(how, sizeof how, "the run crashed with exception 0x%08lx",
             static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    EndReported(how);
}

}  // namespace

void SetRunStage(const char* entryPoint) { runStage = entryPoint; }

int RunApart(const std::string& plugin, const std::function<int()>& work) {
    // Static so that the pointer kept in pluginName stays valid after RunApart returns, for an
    // atexit handler that runs later.
    static std::string name;
    name = plugin;
    pluginName = name.c_str();
    atexit(AtExit);
    signal(SIGABRT, OnAbort);
    SetUnhandledExceptionFilter(OnCrash);
    return work();
}

#else

namespace {

int stageChannel = -1;

void Tell(const std::string& text) {
    // With no channel, as when the work runs here after a pipe or fork failed, stage lines go
    // nowhere.
    if (stageChannel < 0) return;
    const std::string line = text + "\n";
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(stageChannel, line.data() + done, line.size() - done);
        // A closed or failing pipe drops the rest of the line; the parent then reports the last
        // stage it read.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void RunChild(const std::function<int()>& work, int channel) {
    stageChannel = channel;
    const int code = work();
    // Sent only after work returns, so an exit the plug-in makes inside work never sends it.
    Tell("done");
    // A normal exit: the streams are flushed and the program's own ends run.
    exit(code);
}

std::string SignalText(int signal) {
    const char* name = strsignal(signal);
    return std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

void SetRunStage(const char* entryPoint) {
    runStage = entryPoint;
    Tell(entryPoint != nullptr ? std::string("stage ") + entryPoint : std::string("stage"));
}

int RunApart(const std::string& plugin, const std::function<int()>& work) {
    int channel[2];
    // Without a pipe or a process the run goes on here, unguarded.
    if (pipe(channel) != 0) return work();
    // Flushed before the fork so that buffered output is not written twice, once by each process.
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return work();
    }
    if (child == 0) {
        close(channel[0]);
        RunChild(work, channel[1]);
    }
    // The parent closes its own write end so that read answers 0 once the child's end is closed.
    close(channel[1]);
    const std::string ownWork = "notavo-sim's own work, outside the plug-in";
    std::string pending, stage = ownWork;
    bool done = false;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        // A line may arrive split across reads: pending keeps the tail until its newline comes,
        // and each whole line is erased once handled.
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line == "done") {
                done = true;
            } else if (line.compare(0, 6, "stage ") == 0) {
                stage = line.substr(6);
            } else if (line == "stage") {
                stage = ownWork;
            }
        }
    }
    close(channel[0]);
    int status = 0;
    // Retried when a signal interrupts the wait, so the status is the child's.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) {
        fprintf(stderr, "notavo-sim: %s: the run ended with signal %s in %s\n", plugin.c_str(),
                SignalText(WTERMSIG(status)).c_str(), stage.c_str());
        return cli::kExitPluginEnded;
    }
    // A child that neither was signalled nor exited normally counts as a forced end.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : cli::kExitPluginEnded;
    // "done" came, so the child's exit code is notavo-sim's own answer.
    if (done) return code;
    fprintf(stderr,
            "notavo-sim: %s: the plug-in ended the process with exit code %d in %s, before the run was reported\n",
            plugin.c_str(), code, stage.c_str());
    return cli::kExitPluginEnded;
}

#endif

}  // namespace sim
