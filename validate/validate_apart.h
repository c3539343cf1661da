// Runs a check of notavo-validate apart from the validator, so that a crash
// of the plug-in is a failed check, not a dead validator.
//
// POSIX: the check runs in a child process made by fork. The child reports
// where it is and its result through a pipe; the plug-in's standard output
// goes to standard error, so that the validator's own output (its JSON above
// all) stays whole. A child killed by a signal, or ending without a result
// (a sanitizer's report, a plug-in that calls exit), fails the check with the
// signal or exit code and the place it last reported; a child that has not
// ended after the time limit is killed and fails the check.
//
// Windows: a process per check would cost a whole process start, which under
// wine on an emulated 32-bit machine takes one to two minutes. The check runs
// in the validator's own process instead, under a vectored exception handler
// that turns a crash (an access violation, an illegal instruction, a division
// by zero and the like) into a failed check with its exception code. The
// plug-in stays loaded after such a crash, and the time limit is not applied.
#ifndef VALIDATE_VALIDATE_APART_H
#define VALIDATE_VALIDATE_APART_H

#include "validate/validate_checks.h"

namespace validate {

constexpr int kCheckTimeLimitSeconds = 600;

CheckResult RunCheckApart(const CheckInfo& check, const CheckContext& context,
                          int timeLimitSeconds = kCheckTimeLimitSeconds);

}  // namespace validate

#endif
