// The substitute host: exports the host's callbacks by name over an in-memory
// document, and records every call it receives. Tests and the command-line
// host set the document up and read the log through this interface.
#ifndef SIMHOST_SIMHOST_H
#define SIMHOST_SIMHOST_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pdk/notavo_callbacks.h"

#if defined(_WIN32)
#define SIMHOST_API __declspec(dllexport)
#else
#define SIMHOST_API __attribute__((visibility("default")))
#endif

namespace simhost {

// One callback call as the host received it. Arguments are widened to 64 bits
// (addresses as their numeric value); the version code is the last argument.
struct CallRecord {
    std::string name;
    std::vector<int64_t> args;
    uint32_t version() const { return args.empty() ? 0 : static_cast<uint32_t>(args.back()); }
};

SIMHOST_API std::vector<CallRecord>& CallLog();
SIMHOST_API void ClearCallLog();
SIMHOST_API size_t CountCalls(const std::string& name);

// The implementation behind each exported callback; null means the callback
// answers 0 (null, nothing) without doing anything.
struct Handlers {
#define SIMHOST_HANDLER_SLOT(group, body, wret, cbret, name, params, args) name##_fn name = nullptr;
    NX_CALLBACK_LIST(SIMHOST_HANDLER_SLOT)
#undef SIMHOST_HANDLER_SLOT
};
SIMHOST_API Handlers& GetHandlers();

// A failing callback answers 0 (null, nothing) without running its handler.
SIMHOST_API void SetCallbackFailing(const std::string& name, bool failing);
SIMHOST_API bool IsCallbackFailing(const std::string& name);

// Clears the call log, the failures and the document, and puts the default
// handlers back.
SIMHOST_API void Reset();

// Each area of the host installs its handlers here.
void InstallScoreHandlers(Handlers& handlers);
void InstallRecordHandlers(Handlers& handlers);
void InstallFrameHandlers(Handlers& handlers);
void InstallMeasureHandlers(Handlers& handlers);
void InstallStaffHandlers(Handlers& handlers);

}  // namespace simhost

#endif
