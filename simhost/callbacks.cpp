// Every host callback, exported with C linkage under its own name. Each one
// logs the call, then runs its handler unless it was made to fail.
#include <type_traits>

#include "document.h"
#include "simhost.h"

namespace simhost {

namespace {

std::set<std::string>& Failing() {
    static std::set<std::string> failing;
    return failing;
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

}  // namespace

std::vector<CallRecord>& CallLog() {
    static std::vector<CallRecord> log;
    return log;
}

void ClearCallLog() { CallLog().clear(); }

size_t CountCalls(const std::string& name) {
    size_t count = 0;
    for (const CallRecord& call : CallLog()) count += call.name == name ? 1 : 0;
    return count;
}

Handlers& GetHandlers() {
    static Handlers handlers = DefaultHandlers();
    return handlers;
}

void SetCallbackFailing(const std::string& name, bool failing) {
    if (failing) {
        Failing().insert(name);
    } else {
        Failing().erase(name);
    }
}

bool IsCallbackFailing(const std::string& name) { return Failing().count(name) != 0; }

void Reset() {
    ClearCallLog();
    Failing().clear();
    GetHandlers() = DefaultHandlers();
    ResetDocument();
}

}  // namespace simhost

#define SIMHOST_EXPORT_CALLBACK(group, body, wret, cbret, name, params, args)      \
    extern "C" SIMHOST_API cbret name params {                                     \
        simhost::CallLog().push_back({#name, simhost::PackArgs args});             \
        auto handler = simhost::GetHandlers().name;                                \
        if (handler == nullptr || simhost::IsCallbackFailing(#name))               \
            return simhost::NoAnswer<cbret>();                                     \
        return handler args;                                                       \
    }
NX_CALLBACK_LIST(SIMHOST_EXPORT_CALLBACK)
#undef SIMHOST_EXPORT_CALLBACK
