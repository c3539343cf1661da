// What keeps the checks of notavo-validate bounded, and what names the
// mistakes a plug-in makes at the boundary of its entry points.
//
// - Entry-point guards (GuardEntryPoints): every entry point of the loaded
//   plug-in is called through a guard. An exception that escapes it is caught
//   there and named, while the plug-in is still loaded (its type, and what()
//   for a standard exception; the object is destroyed by the plug-in's own
//   code before anything is unloaded), and the check ends with a FAIL that
//   says so. The guard also tells a listener which entry point runs, so that
//   the process running the check can report where a run did not finish.
// - The host's thread: the host serves the thread that runs the plug-in
//   only. A callback from any other thread is refused and named.
// - Limits of a check's process (POSIX: the check runs in a child process,
//   validate_apart.h): a run that reports no progress for `runSeconds` is
//   stopped; the process's address space is limited to `memoryMiB`, as a
//   32-bit host's is (under a sanitizer, whose shadow memory takes terabytes
//   of address space at start, the limit counts from what the process holds
//   when the check starts).
// - CheckSeries runs the checks in order; after a check was stopped inside an
//   entry point, every later check that calls that entry point again is
//   skipped with a line that says so, instead of waiting once more.
#ifndef VALIDATE_CHECK_LIMITS_H
#define VALIDATE_CHECK_LIMITS_H

#include <cstdint>
#include <string>

#include "loader/plugin_loader.h"
#include "validate/validate_checks.h"

namespace validate {

constexpr int kRunSecondsDefault = 30;
constexpr uint64_t kMemoryMiBDefault = 2048;

struct CheckLimits {
    // How long a check may go without reporting progress (each run of a
    // menu item reports before it starts).
    int runSeconds = kRunSecondsDefault;
    // The address space of a check's process.
    uint64_t memoryMiB = kMemoryMiBDefault;
};

// An exception that escaped one of the plug-in's entry points, named at the
// boundary. Only the validator's own code carries it on.
struct EntryPointEscape {
    std::string text;
};

// Replaces the entry points of `entry` with guarded calls of them; the guards
// serve one loaded plug-in at a time (the last one given here).
void GuardEntryPoints(loader::PluginEntryPoints& entry);
// Told the entry point's name when it is entered, and null when it returns.
using EntryPointListener = void (*)(const char* entryPoint);
void SetEntryPointListener(EntryPointListener listener);

// The calling thread becomes the host's thread, and the foreign call
// forgotten.
void MarkHostThread();
// False when called from another thread than the host's: the first such
// callback is kept for ForeignThreadCall.
bool OnHostThread(const char* callback);
// "" when every callback came from the host's thread since MarkHostThread;
// else the words that name the first one that did not.
const std::string& ForeignThreadCall();

// Limits the address space of this process (POSIX; elsewhere nothing is
// done). False, with the reason, when the system refuses.
bool LimitAddressSpace(uint64_t mib, std::string& error);
// How the limit in effect is named in a FAIL ("" when none is set).
const std::string& MemoryLimitText();

// Whether a check calls that entry point. Every check but the export table's
// opens the plug-in with Version, Init and Enumerate; the checks that run
// menu items call Invoke; GetMenuStatus and Terminate have one check each.
bool CheckCallsEntryPoint(CheckId id, const std::string& entryPoint);

// The checks of one validation, run apart (validate_apart.h) in order.
class CheckSeries {
public:
    CheckSeries(const CheckContext& context, const CheckLimits& limits) : context_(context), limits_(limits) {}
    CheckResult Run(const CheckInfo& check);

private:
    const CheckContext& context_;
    CheckLimits limits_;
    std::string stoppedCheck_;  // the check stopped inside an entry point
    std::string stoppedIn_;     // that entry point
};

}  // namespace validate

#endif
