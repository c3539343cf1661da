/*
 * Wraps the loaded plug-in's entry points in guards, tracks the host's thread, limits the
 * process's address space and runs the checks in series. GuardEntryPoints copies the real entry
 * points into one static table and puts guard functions in their place. Each guard tells the
 * listener when its entry point starts and ends, and turns any escaping exception into an
 * EntryPointEscape. MarkHostThread records the calling thread, so that OnHostThread can refuse
 * callbacks from other threads and keep the first one. CheckSeries runs each check apart and, once
 * one stops inside an entry point, skips the later checks that would call it.
 */
#include "validate/check_limits.h"

#include <type_traits>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#endif

#include "cli/text_format.h"
#include "loader/escaped_exception.h"
#include "validate/validate_apart.h"

#include "validate/sanitized.h"

namespace validate {

namespace {

// ---- Entry-point guards ----------------------------------------------------------

loader::PluginEntryPoints& Unguarded() {
    // The real entry points, one table for the whole process: every guard calls through it.
    static loader::PluginEntryPoints entry;
    return entry;
}

EntryPointListener& Listener() {
    static EntryPointListener listener = nullptr;
    return listener;
}

void Tell(const char* entryPoint) {
    // With no listener set, the guards run without telling anyone.
    if (Listener() != nullptr) Listener()(entryPoint);
}

// Calls one entry point; an exception that escapes it is named here, before
// its object (whose destructor is the plug-in's code) is destroyed and long
// before the plug-in is unloaded.
template <typename Call>
auto Guarded(const char* entryPoint, Call call) -> decltype(call()) {
    // The listener hears the name before the call and null after it, on both the normal and the
    // exception path, so it never keeps a stage after the entry point has left.
    Tell(entryPoint);
    std::string escaped;
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            Tell(nullptr);
            return;
        } else {
            const auto answer = call();
            Tell(nullptr);
            return answer;
        }
    } catch (...) {
        // The limit text is added only when a limit is set; otherwise the empty text is passed as
        // it is.
        const std::string limit = MemoryLimitText();
        escaped =
            loader::EscapedExceptionText(entryPoint, limit.empty() ? limit : "the check's process may hold " + limit);
    }
    // The plug-in's exception object is destroyed at the end of the catch block; only the text
    // built from it goes on.
    Tell(nullptr);
    throw EntryPointEscape{escaped};
}

// Each wrapper has its entry point's own signature, so it can take the place of the plug-in's
// function in the table.
uint32_t GuardedVersion(uint32_t host) {
    return Guarded("NotavoExtensionVersion", [&] { return Unguarded().Version(host); });
}
uint32_t GuardedInit(uint32_t value, uint32_t* flags) {
    return Guarded("NotavoExtensionInit", [&] { return Unguarded().Init(value, flags); });
}
uint32_t GuardedEnumerate(uint32_t value, uint32_t index, void* item) {
    return Guarded("NotavoExtensionEnumerate", [&] { return Unguarded().Enumerate(value, index, item); });
}
uint32_t GuardedInvoke(uint32_t item, uint32_t value, const EREGION* region, uint32_t more) {
    return Guarded("NotavoExtensionInvoke", [&] { return Unguarded().Invoke(item, value, region, more); });
}
void GuardedTerminate(uint32_t value) {
    Guarded("NotavoExtensionTerminate", [&] { Unguarded().Terminate(value); });
}
uint32_t GuardedGetMenuStatus(uint32_t item) {
    return Guarded("NotavoExtensionGetMenuStatus", [&] { return Unguarded().GetMenuStatus(item); });
}

// ---- The host's thread --------------------------------------------------------------

// A variable of every thread: the host's thread is known by its copy's address.
thread_local char threadMark = 0;

struct HostThread {
    // Null until MarkHostThread runs; until then every thread is accepted as the host's.
    const void* mark = nullptr;
    std::string foreignCall;
};

HostThread& TheHostThread() {
    static HostThread host;
    return host;
}

// ---- Memory -------------------------------------------------------------------------

std::string& LimitText() {
    static std::string text;
    return text;
}

#if !defined(_WIN32) && defined(VALIDATE_SANITIZED)
// The address space the process holds now, in bytes; 0 when unknown.
uint64_t AddressSpaceInUse() {
    // The first field of statm is the process's total size in pages.
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = fscanf(statm, "%llu", &pages) == 1;
    fclose(statm);
    return read ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}
#endif

}  // namespace

void GuardEntryPoints(loader::PluginEntryPoints& entry) {
    Unguarded() = entry;
    if (entry.Version != nullptr) entry.Version = GuardedVersion;
    if (entry.Init != nullptr) entry.Init = GuardedInit;
    if (entry.Enumerate != nullptr) entry.Enumerate = GuardedEnumerate;
    if (entry.Invoke != nullptr) entry.Invoke = GuardedInvoke;
    if (entry.Terminate != nullptr) entry.Terminate = GuardedTerminate;
    if (entry.GetMenuStatus != nullptr) entry.GetMenuStatus = GuardedGetMenuStatus;
}

void SetEntryPointListener(EntryPointListener listener) { Listener() = listener; }

void MarkHostThread() {
    // Each thread has its own threadMark, so this address tells the host's thread apart from every
    // other.
    TheHostThread().mark = &threadMark;
    TheHostThread().foreignCall.clear();
}

bool OnHostThread(const char* callback) {
    HostThread& host = TheHostThread();
    if (host.mark == nullptr || host.mark == &threadMark) return true;
    // Written by the foreign thread while the host's thread waits for the
    // plug-in: read once the entry point has returned.
    if (host.foreignCall.empty()) {
        host.foreignCall =
            std::string(callback) + " was called from another thread than the host's, which alone the host serves";
    }
    return false;
}

const std::string& ForeignThreadCall() { return TheHostThread().foreignCall; }

bool LimitAddressSpace(uint64_t mib, std::string& error) {
#ifdef _WIN32
    // A 32-bit Windows process has its 2 GB of address space anyway.
    (void)mib;
    (void)error;
    return true;
#else
    // MiB to bytes: 2048 MiB becomes 2147483648.
    uint64_t bytes = mib << 20;
#if defined(VALIDATE_SANITIZED)
    // The sanitizer's shadow memory is reserved at start: the limit counts
    // from there.
    bytes += AddressSpaceInUse();
#endif
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    limit.rlim_max = static_cast<rlim_t>(bytes);
    rlimit now{};
    // A hard limit already lower than the one asked for is used as both limits, since an
    // unprivileged process cannot raise its hard limit.
    if (getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_max != RLIM_INFINITY && now.rlim_max < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max = now.rlim_max;
    }
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        error = "the address space cannot be limited";
        return false;
    }
    // Set only on success, so a refused limit leaves the earlier text in place.
    LimitText() = cli::Format("%llu MiB of address space", static_cast<unsigned long long>(mib));
#if defined(VALIDATE_SANITIZED)
    LimitText() += " beyond the sanitizer's own";
#endif
    return true;
#endif
}

const std::string& MemoryLimitText() { return LimitText(); }

bool CheckCallsEntryPoint(CheckId id, const std::string& entryPoint) {
    // The export table's check loads the plug-in but calls none of its entry points.
    if (id == CheckId::Exports) return false;
    if (entryPoint == "NotavoExtensionVersion" || entryPoint == "NotavoExtensionInit" ||
        entryPoint == "NotavoExtensionEnumerate") {
        return true;
    }
    if (entryPoint == "NotavoExtensionGetMenuStatus") return id == CheckId::MenuStatus;
    if (entryPoint == "NotavoExtensionTerminate") return id == CheckId::Terminate;
    // Invoke: every check that runs menu items, which is every check but
    // those of the opening's answers.
    return id != CheckId::Handshake && id != CheckId::Enumerate && id != CheckId::MenuStatus;
}

CheckResult CheckSeries::Run(const CheckInfo& check) {
    // Only the first entry point a check stopped in is remembered; a later stop in another entry
    // point does not replace it.
    if (!stoppedIn_.empty() && CheckCallsEntryPoint(check.id, stoppedIn_)) {
        CheckResult skipped{false,
                            "not run: " + stoppedIn_ + " did not return in the " + stoppedCheck_ +
                                " check, and this check would wait for it again",
                            ""};
        // A skipped result reads as not passed, with the skipped flag telling it apart from a
        // FAIL.
        skipped.skipped = true;
        return skipped;
    }
    std::string stoppedIn;
    CheckResult result = RunCheckApart(check, context_, limits_, &stoppedIn);
    if (!stoppedIn.empty() && stoppedIn_.empty()) {
        stoppedIn_ = stoppedIn;
        stoppedCheck_ = check.name;
    }
    return result;
}

}  // namespace validate
