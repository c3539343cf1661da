// Fault injection by call number: a plan that makes the k-th host call, or
// every call from the k-th on, fail the way that call can fail.
//
// Counting. Once a plan is set (SetFaultPlan), every call of an exported
// callback is counted, whatever the callback and whether or not it fails:
// the first call after SetFaultPlan is call 1. The plan keeps its own count
// and its own list of the calls it saw (PlannedCallbacks: the callbacks in
// call order), apart from the call log, so that a sweep can run a clean pass with
// an empty plan (FaultPlan::None()), read how many calls there were and what
// call k was, and then fail each in turn. Without a plan (after
// ClearFaultPlan or Reset) nothing is counted or kept.
//
// Which calls fail:
// - FaultPlan::Call(k): call number k only;
// - FaultPlan::From(k): call number k and every later call;
// - FaultPlan::None(): no call (counting only).
// FailedCalls lists the numbers of the calls the plan made fail.
//
// How a call fails. A failing call does not run its handler, so nothing in the
// document or among the frames changes, and it answers what that callback
// answers on failure: 0 for every callback that answers a number (record
// load, save, create, delete, next and previous; frame save, insert and
// delete; layer, slot, staff and document queries; alerts), null for the
// frame load (NX_LoadTGF). The font look-up NX_FontNumToName answers 0 and,
// by the plan's FontBuffer, either leaves the caller's buffer as it was or
// fills all 256 bytes with '?' and no terminating zero, as a host may that
// fails half way through writing. A callback that answers nothing
// (NX_FreeTGF) cannot report a failure: it is counted and always runs.
//
// SetCallbackFailing (simhost.h) is separate and applies as well: a call that
// the plan lets through still fails when its callback was made to fail.
#ifndef SIMHOST_FAULTS_H
#define SIMHOST_FAULTS_H

#include <cstdint>
#include <vector>

#include "simhost.h"

namespace simhost {

struct FaultPlan {
    enum class Mode { None, Call, From };
    enum class FontBuffer { Untouched, Scribbled };

    Mode mode = Mode::None;
    uint64_t call = 0;
    FontBuffer fontBuffer = FontBuffer::Untouched;

    static FaultPlan None() { return {}; }
    static FaultPlan Call(uint64_t k, FontBuffer font = FontBuffer::Untouched) { return {Mode::Call, k, font}; }
    static FaultPlan From(uint64_t k, FontBuffer font = FontBuffer::Untouched) { return {Mode::From, k, font}; }
};

// Sets the plan and starts counting from 0 again.
SIMHOST_API void SetFaultPlan(const FaultPlan& plan);
// No plan: nothing is counted, no call fails by plan.
SIMHOST_API void ClearFaultPlan();

// Calls counted since the plan was set, by callback.
SIMHOST_API const std::vector<Callback>& PlannedCallbacks();
// The same by the callbacks' exported names (texts valid for the life of the
// process), for programs that print them.
SIMHOST_API std::vector<const char*> PlannedCalls();
// Numbers (from 1) of the calls the plan made fail.
SIMHOST_API const std::vector<uint64_t>& FailedCalls();

// Whether a plan is set: the exported callbacks ask PlanFailsCall only then,
// so that a call without a plan costs one test of this flag.
extern bool faultPlanSet;

// For the exported callbacks: counts one call of `callback` and answers
// whether the plan makes it fail. `canFail` is false for callbacks that answer
// nothing; they are counted but never fail.
bool PlanFailsCall(Callback callback, bool canFail);
// What a failing call runs instead of its handler; a null slot answers 0.
// Set after SetFaultPlan, which puts the plan's own back.
SIMHOST_API Handlers& FailureHandlers();

}  // namespace simhost

#endif
