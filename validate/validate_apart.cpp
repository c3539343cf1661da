#include "validate/validate_apart.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include "validate/sanitized.h"
#if defined(VALIDATE_SANITIZED) && !defined(_WIN32)
#include <sanitizer/common_interface_defs.h>
#endif

namespace validate {

namespace {

// One line of the report: no line ends inside it.
std::string OneLine(std::string text) {
    for (char& c : text) c = (c == '\n' || c == '\r') ? ' ' : c;
    return text;
}

std::string Where(const std::string& where) { return where.empty() ? "before its first step" : "at " + where; }

}  // namespace

#ifdef _WIN32

namespace {

struct LastPlace : Progress {
    std::string where;
    void At(const std::string& place) override { where = place; }
};

// The place a crash returns to. GCC's own setjmp keeps registers only: the
// run time's longjmp unwinds the chain of exception records, which wine
// refused (STATUS_BAD_STACK) in a process that had run many tests before;
// the chain is put back by hand instead.
void* crashJump[5];
volatile DWORD crashCode = 0;
volatile LONG guarding = 0;

// The exceptions of a crash: no program handles them and goes on.
bool IsCrash(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_IN_PAGE_ERROR: return true;
        default: return false;
    }
}

// The head of this thread's chain of exception records (32-bit Windows keeps
// it at fs:0).
void* ExceptionRecords() {
    void* records;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(records));
    return records;
}

void SetExceptionRecords(void* records) { __asm__ volatile("movl %0, %%fs:0" : : "r"(records) : "memory"); }

// Called first for every exception while it is installed; leaves the check
// at its crash.
LONG CALLBACK CrashHandler(EXCEPTION_POINTERS* info) {
    if (guarding == 0 || !IsCrash(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    guarding = 0;
    crashCode = info->ExceptionRecord->ExceptionCode;
    __builtin_longjmp(crashJump, 1);
}

}  // namespace

CheckResult RunCheckApart(const CheckInfo& check, const CheckContext& context, const CheckLimits&,
                          std::string* stoppedIn) {
    if (stoppedIn != nullptr) stoppedIn->clear();
    LastPlace progress;
    CheckResult result;
    void* const handler = AddVectoredExceptionHandler(1, CrashHandler);
    void* const records = ExceptionRecords();
    if (__builtin_setjmp(crashJump) == 0) {
        guarding = 1;
        result = RunCheck(check.id, context, progress);
        guarding = 0;
    } else {
        SetExceptionRecords(records);
        char code[16];
        snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(crashCode));
        result = {false, std::string("crashed with exception ") + code + " " + Where(progress.where), ""};
    }
    RemoveVectoredExceptionHandler(handler);
    result.detail = OneLine(result.detail);
    result.warning = OneLine(result.warning);
    return result;
}

#else

namespace {

// Writes the child's lines into the pipe: "at PLACE", "entry NAME" when an
// entry point of the plug-in is entered and "left" when it returns, then
// "warn WARNING" when the check has a warning, then "pass DETAIL" or
// "fail DETAIL".
struct PipeProgress : Progress {
    int fd;
    std::string where;
    explicit PipeProgress(int out) : fd(out) {}
    void Line(const std::string& text) {
        const std::string line = OneLine(text) + "\n";
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = write(fd, line.data() + done, line.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    void At(const std::string& place) override {
        where = place;
        Line("at " + place);
    }
};

// The child's channel, for the entry-point listener.
PipeProgress* childProgress = nullptr;

#if defined(VALIDATE_SANITIZED)
// A sanitizer that ends the process (its report, or memory beyond the limit,
// which its allocator does not answer with an exception) says so first.
void TellDeath() {
    if (childProgress != nullptr) childProgress->Line("died");
}
#endif

void TellEntryPoint(const char* entryPoint) {
    if (childProgress == nullptr) return;
    childProgress->Line(entryPoint != nullptr ? std::string("entry ") + entryPoint : std::string("left"));
}

[[noreturn]] void RunChild(const CheckInfo& check, const CheckContext& context, const CheckLimits& limits, int out) {
    // The plug-in's own output must not mix into the validator's.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // A crash ends the child by its signal (a sanitizer's handler would end
    // it with an exit code instead).
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(signal, SIG_DFL);
    // A plug-in that runs out of its memory must not leave a core file per run.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    PipeProgress progress(out);
    childProgress = &progress;
    SetEntryPointListener(TellEntryPoint);
#if defined(VALIDATE_SANITIZED)
    __sanitizer_set_death_callback(TellDeath);
#endif
    std::string error;
    CheckResult result;
    if (!LimitAddressSpace(limits.memoryMiB, error)) {
        result = {false, error, ""};
    } else {
        try {
            result = RunCheck(check.id, context, progress);
        } catch (const std::bad_alloc&) {
            result = {false, "the check's process ran out of its " + MemoryLimitText() + " " + Where(progress.where),
                      ""};
        }
    }
    if (!result.warning.empty()) progress.Line("warn " + result.warning);
    progress.Line((result.pass ? "pass " : "fail ") + result.detail);
    _exit(0);
}

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string SignalText(int signal) {
    const char* name = strsignal(signal);
    return std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

CheckResult RunCheckApart(const CheckInfo& check, const CheckContext& context, const CheckLimits& limits,
                          std::string* stoppedIn) {
    if (stoppedIn != nullptr) stoppedIn->clear();
    int channel[2];
    if (pipe(channel) != 0) return {false, "no pipe for the check's process", ""};
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {false, "no process for the check", ""};
    }
    if (child == 0) {
        close(channel[0]);
        RunChild(check, context, limits, channel[1]);
    }
    close(channel[1]);

    // `running`: the entry point the child is inside, "" between calls.
    std::string pending, where, running, warning, verdict;
    bool timedOut = false;
    // Every line of the child (a place, an entry point entered or left)
    // moves the deadline on: the limit is on a run without progress, not on
    // the whole check.
    double deadline = Now() + limits.runSeconds;
    for (;;) {
        const double left = deadline - Now();
        if (left <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd wait{channel[0], POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            deadline = Now() + limits.runSeconds;
            if (line.compare(0, 3, "at ") == 0) {
                where = line.substr(3);
            } else if (line.compare(0, 6, "entry ") == 0) {
                running = line.substr(6);
            } else if (line == "left") {
                running.clear();
            } else if (line.compare(0, 5, "warn ") == 0) {
                warning = line.substr(5);
            } else {
                verdict = line;
            }
        }
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);

    if (timedOut) {
        const std::string limit = std::to_string(limits.runSeconds) + " s";
        if (running.empty()) return {false, "stopped: no progress within " + limit + ", " + Where(where), ""};
        if (stoppedIn != nullptr) *stoppedIn = running;
        return {false, "stopped: " + running + " did not return within " + limit + ", " + Where(where), ""};
    }
    if (WIFSIGNALED(status))
        return {false, "crashed with signal " + SignalText(WTERMSIG(status)) + " " + Where(where), ""};
    if (verdict.compare(0, 5, "pass ") == 0) return {true, verdict.substr(5), warning};
    if (verdict.compare(0, 5, "fail ") == 0) return {false, verdict.substr(5), warning};
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string inside = running.empty() ? std::string() : " inside " + running;
    if (verdict == "died") {
        return {false,
                "the sanitizer ended the check's process" + inside + " " + Where(where) +
                    " (its report is on standard error; the process may hold " + std::to_string(limits.memoryMiB) +
                    " MiB of address space beyond the sanitizer's own)",
                ""};
    }
    return {false, "ended with exit code " + std::to_string(code) + inside + " and no result " + Where(where), ""};
}

#endif

}  // namespace validate
