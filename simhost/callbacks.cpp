// Every host callback, exported with C linkage under its own name. Each one
// counts (and, while recording, logs) the call, then runs its handler unless
// it was made to fail.
#include <array>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "document.h"
#include "faults.h"
#include "simhost.h"

namespace simhost {

namespace {

template <typename T>
int64_t LogValue(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    } else {
        return static_cast<int64_t>(value);
    }
}

// Makes the log's record of a call from its arguments: a record callback's
// (a tag first, a key's address second) with the key bytes it names.
struct CallLogger {
    Callback callback;
    const char* name;

    template <typename... T>
    CallRecord operator()(T... values) const {
        CallRecord call{callback, name, {LogValue(values)...}};
        if constexpr (sizeof...(T) >= 2) {
            using Tag = std::tuple_element_t<0, std::tuple<T...>>;
            using Key = std::tuple_element_t<1, std::tuple<T...>>;
            if constexpr (std::is_same_v<Tag, uint32_t> && std::is_same_v<Key, void*>) {
                const void* key = std::get<1>(std::make_tuple(values...));
                if (key != nullptr) {
                    memcpy(&call.recordKey, key, sizeof call.recordKey);
                    call.hasRecordKey = true;
                }
            }
        }
        return call;
    }
};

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
    std::array<size_t, pdk::kCallbackCount> counts{};
    std::array<bool, pdk::kCallbackCount> failing{};
    bool recording = true;
};

// Inlined into each exported callback: a call of its own would cost more
// than the count it makes.
[[gnu::always_inline]] inline CallState& Calls() {
    static CallState state;
    return state;
}

}  // namespace

std::vector<CallRecord>& CallLog() {
    static std::vector<CallRecord> log;
    return log;
}

void ClearCallLog() {
    CallLog().clear();
    Calls().counts.fill(0);
}

size_t CountCalls(Callback callback) { return Calls().counts[pdk::CallbackIndex(callback)]; }

std::vector<CallRecord> CallsOf(Callback callback) {
    std::vector<CallRecord> calls;
    for (const CallRecord& call : CallLog()) {
        if (call.callback == callback) calls.push_back(call);
    }
    return calls;
}

Callback CallbackNamed(const std::string& name) {
    Callback callback{};
    if (!pdk::FindCallback(name, callback)) throw std::invalid_argument("no host callback is named \"" + name + "\"");
    return callback;
}

size_t CountCalls(const std::string& name) { return CountCalls(CallbackNamed(name)); }

void SetCallLogRecording(bool recording) { Calls().recording = recording; }

bool IsCallLogRecording() { return Calls().recording; }

Handlers& GetHandlers() { return Calls().handlers; }

void SetCallbackFailing(Callback callback, bool failing) { Calls().failing[pdk::CallbackIndex(callback)] = failing; }

bool IsCallbackFailing(Callback callback) { return Calls().failing[pdk::CallbackIndex(callback)]; }

void Reset() {
    ClearCallLog();
    Calls().failing.fill(false);
    Calls().recording = true;
    GetHandlers() = DefaultHandlers();
    ResetDocument();
    ClearFaultPlan();
}

}  // namespace simhost

#define SIMHOST_EXPORT_CALLBACK(group, body, wret, cbret, name, params, args)                               \
    extern "C" SIMHOST_API cbret name params {                                                              \
        simhost::CallState& calls = simhost::Calls();                                                       \
        constexpr simhost::Callback id = simhost::Callback::name;                                           \
        ++calls.counts[pdk::CallbackIndex(id)];                                                             \
        if (calls.recording) simhost::CallLog().push_back(simhost::CallLogger{id, #name} args);             \
        if (simhost::faultPlanSet && simhost::PlanFailsCall(id, !std::is_void_v<cbret>)) {                  \
            auto failure = simhost::FailureHandlers().name;                                                 \
            return failure != nullptr ? failure args : simhost::NoAnswer<cbret>();                          \
        }                                                                                                   \
        auto handler = calls.handlers.name;                                                                 \
        if (handler == nullptr || calls.failing[pdk::CallbackIndex(id)]) return simhost::NoAnswer<cbret>(); \
        return handler args;                                                                                \
    }
NX_CALLBACK_LIST(SIMHOST_EXPORT_CALLBACK)
#undef SIMHOST_EXPORT_CALLBACK
