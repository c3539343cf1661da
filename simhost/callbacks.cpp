// Every host callback, exported with C linkage under its own name. Each one
// counts (and, while recording, logs) the call, then runs its handler unless
// it was made to fail.
#include <array>
#include <type_traits>

#include "document.h"
#include "faults.h"
#include "simhost.h"

namespace simhost {

namespace {

// Each callback's place in the counters and failure flags.
enum CallbackIndex : size_t {
#define SIMHOST_CALLBACK_INDEX(group, body, wret, cbret, name, params, args) kCallback_##name,
    NX_CALLBACK_LIST(SIMHOST_CALLBACK_INDEX)
#undef SIMHOST_CALLBACK_INDEX
    kCallbackCount
};

const char* const kCallbackNames[kCallbackCount] = {
#define SIMHOST_CALLBACK_NAME(group, body, wret, cbret, name, params, args) #name,
    NX_CALLBACK_LIST(SIMHOST_CALLBACK_NAME)
#undef SIMHOST_CALLBACK_NAME
};

size_t IndexOfCallback(const std::string& name) {
    for (size_t i = 0; i < kCallbackCount; ++i) {
        if (name == kCallbackNames[i]) return i;
    }
    return kCallbackCount;
}

template <typename T>
int64_t LogValue(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    } else {
        return static_cast<int64_t>(value);
    }
}

template <typename... T>
std::vector<int64_t> PackArgs(T... values) {
    return {LogValue(values)...};
}

template <typename R>
R NoAnswer() {
    if constexpr (!std::is_void_v<R>) return R{};
}

Handlers DefaultHandlers() {
    Handlers handlers;
    InstallScoreHandlers(handlers);
    InstallRecordHandlers(handlers);
    // In front of the record store's load.
    InstallStaffHandlers(handlers);
    InstallFrameHandlers(handlers);
    InstallMeasureHandlers(handlers);
    return handlers;
}

// What every exported callback reads on every call, in one object behind one
// initialisation guard: a merge run makes tens of millions of calls.
struct CallState {
    Handlers handlers = DefaultHandlers();
    std::array<size_t, kCallbackCount> counts{};
    // The failing callbacks by index, and by name (which may name no callback).
    std::array<bool, kCallbackCount> failing{};
    std::set<std::string> failingNames;
    bool recording = true;
};

// Inlined into each exported callback: a call of its own would cost more
// than the count it makes.
[[gnu::always_inline]] inline CallState& Calls() {
    static CallState state;
    return state;
}

std::set<std::string>& Failing() { return Calls().failingNames; }

}  // namespace

std::vector<CallRecord>& CallLog() {
    static std::vector<CallRecord> log;
    return log;
}

void ClearCallLog() {
    CallLog().clear();
    Calls().counts.fill(0);
}

size_t CountCalls(const std::string& name) {
    const size_t index = IndexOfCallback(name);
    return index == kCallbackCount ? 0 : Calls().counts[index];
}

void SetCallLogRecording(bool recording) { Calls().recording = recording; }

bool IsCallLogRecording() { return Calls().recording; }

Handlers& GetHandlers() { return Calls().handlers; }

void SetCallbackFailing(const std::string& name, bool failing) {
    if (failing) {
        Failing().insert(name);
    } else {
        Failing().erase(name);
    }
    const size_t index = IndexOfCallback(name);
    if (index != kCallbackCount) Calls().failing[index] = failing;
}

bool IsCallbackFailing(const std::string& name) { return Failing().count(name) != 0; }

void Reset() {
    ClearCallLog();
    Failing().clear();
    Calls().failing.fill(false);
    Calls().recording = true;
    GetHandlers() = DefaultHandlers();
    ResetDocument();
    ClearFaultPlan();
}

}  // namespace simhost

#define SIMHOST_EXPORT_CALLBACK(group, body, wret, cbret, name, params, args)      \
    extern "C" SIMHOST_API cbret name params {                                     \
        simhost::CallState& calls = simhost::Calls();                              \
        ++calls.counts[simhost::kCallback_##name];                                 \
        if (calls.recording) simhost::CallLog().push_back({#name, simhost::PackArgs args}); \
        if (simhost::faultPlanSet && simhost::PlanFailsCall(#name, !std::is_void_v<cbret>)) { \
            auto failure = simhost::FailureHandlers().name;                        \
            return failure != nullptr ? failure args : simhost::NoAnswer<cbret>(); \
        }                                                                          \
        auto handler = calls.handlers.name;                                        \
        if (handler == nullptr || calls.failing[simhost::kCallback_##name])        \
            return simhost::NoAnswer<cbret>();                                     \
        return handler args;                                                       \
    }
NX_CALLBACK_LIST(SIMHOST_EXPORT_CALLBACK)
#undef SIMHOST_EXPORT_CALLBACK
