/*
 * Counts calls of host callbacks against one fault plan and decides which of them fail. State is a
 * function-local static shared by every function here; SetFaultPlan and ClearFaultPlan reset its
 * lists. faultPlanSet mirrors active, so that callers can test the flag before they call
 * PlanFailsCall. Each PlanFailsCall appends its callback, numbers it from 1, and fails it when the
 * plan picks that number and the callback can fail.
 */
#include "faults.h"

#include <cstring>

namespace simhost {

namespace {

// calls holds every counted callback in order, failed holds the numbers that were made to fail,
// and failures holds the handlers that run in place of failing calls.
struct PlanState {
    bool active = false;
    FaultPlan plan;
    std::vector<Callback> calls;
    std::vector<uint64_t> failed;
    Handlers failures;
};

PlanState& State() {
    static PlanState state;
    return state;
}

constexpr size_t kFontNameBuffer = 256;

// A font look-up that fails after writing its whole buffer, without an end.
int16_t ScribbledFontNumToName(int16_t, char* name256, uint32_t) {
    if (name256 != nullptr) memset(name256, '?', kFontNameBuffer);
    return 0;
}

}  // namespace

bool faultPlanSet = false;

void SetFaultPlan(const FaultPlan& plan) {
    PlanState& state = State();
    state.active = true;
    faultPlanSet = true;
    state.plan = plan;
    state.calls.clear();
    state.failed.clear();
    state.failures = Handlers{};
    // Only the Scribbled font mode installs a failure handler; every other slot stays null and so
    // answers 0.
    if (plan.fontBuffer == FaultPlan::FontBuffer::Scribbled) state.failures.NX_FontNumToName = ScribbledFontNumToName;
}

void ClearFaultPlan() {
    PlanState& state = State();
    state.active = false;
    faultPlanSet = false;
    state.plan = FaultPlan::None();
    state.calls.clear();
    // The call list grows by one entry for each counted call, so its storage is handed back here
    // as well as emptied.
    state.calls.shrink_to_fit();
    state.failed.clear();
    state.failures = Handlers{};
}

const std::vector<Callback>& PlannedCallbacks() { return State().calls; }

std::vector<const char*> PlannedCalls() {
    std::vector<const char*> names;
    names.reserve(State().calls.size());
    for (Callback callback : State().calls) names.push_back(pdk::CallbackName(callback));
    return names;
}

const std::vector<uint64_t>& FailedCalls() { return State().failed; }

bool PlanFailsCall(Callback callback, bool canFail) {
    PlanState& state = State();
    if (!state.active) return false;
    state.calls.push_back(callback);
    const uint64_t number = state.calls.size();
    const FaultPlan& plan = state.plan;
    // For example, From(3) fails calls 3, 4, 5 and on, and Call(3) fails only the third; a call
    // that cannot fail is counted but never added to failed.
    const bool chosen = (plan.mode == FaultPlan::Mode::Call && number == plan.call) ||
                        (plan.mode == FaultPlan::Mode::From && number >= plan.call);
    if (!chosen || !canFail) return false;
    state.failed.push_back(number);
    return true;
}

Handlers& FailureHandlers() { return State().failures; }

}  // namespace simhost
