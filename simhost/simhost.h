// The substitute host's room (simhost/, library simhost, namespace simhost):
// the host as programs and tests play it, below everything that drives a
// plug-in.
//
// The substitute host: exports the host's callbacks by name over an in-memory
// document, and counts (and on request records) every call it receives. Tests and the command-line
// host set the document up and read the log through this interface.
#ifndef SIMHOST_SIMHOST_H
#define SIMHOST_SIMHOST_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pdk/callback_ids.h"
#include "pdk/notavo_callbacks.h"

#if defined(_WIN32)
#define SIMHOST_API __declspec(dllexport)
#else
#define SIMHOST_API __attribute__((visibility("default")))
#endif

namespace simhost {

// Callbacks are named by identifier (Callback::NX_LoadTGF, pdk/callback_ids.h),
// so that the compiler rejects a name that no callback has.
using pdk::Callback;

// One callback call as the host received it. Arguments are widened to 64 bits
// (addresses as their numeric value); the version code is the last argument.
// The record callbacks (a tag, then a key's address) also keep the key's
// bytes as the plug-in handed them, before the host read or wrote them, so
// that the call can be told by the record it names.
struct CallRecord {
    Callback callback;
    std::string name;  // the callback's exported name, for printing
    std::vector<int64_t> args;
    bool hasRecordKey = false;
    _dataid recordKey{};
    uint32_t version() const { return args.empty() ? 0 : static_cast<uint32_t>(args.back()); }
};

// The calls received since the last ClearCallLog. Every call is counted; the
// full record of a call is kept only while recording is on. Recording is on
// after Reset, so tests see every call; a long run (notavo-sim, the benchmark)
// switches it off and keeps only the counts, which cost no memory per call.
SIMHOST_API std::vector<CallRecord>& CallLog();
SIMHOST_API void ClearCallLog();
SIMHOST_API size_t CountCalls(Callback callback);
// The recorded calls of one callback, in call order.
SIMHOST_API std::vector<CallRecord> CallsOf(Callback callback);
SIMHOST_API void SetCallLogRecording(bool recording);
SIMHOST_API bool IsCallLogRecording();

// For programs that take a callback's name as text: the callback exported
// under `name`, and the count of its calls. A name that no callback has is a
// mistake of the caller, never a count of 0: both throw std::invalid_argument.
SIMHOST_API Callback CallbackNamed(const std::string& name);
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
SIMHOST_API void SetCallbackFailing(Callback callback, bool failing);
SIMHOST_API bool IsCallbackFailing(Callback callback);

// Clears the call log, the failures, the fault plan (faults.h) and the
// document, puts the default handlers back and turns call recording on.
SIMHOST_API void Reset();

// Each area of the host installs its handlers here.
void InstallScoreHandlers(Handlers& handlers);
void InstallRecordHandlers(Handlers& handlers);
void InstallFrameHandlers(Handlers& handlers);
void InstallMeasureHandlers(Handlers& handlers);
void InstallStaffHandlers(Handlers& handlers);

}  // namespace simhost

#endif
