// Runs a check of notavo-validate apart from the validator, so that a crash
// of the plug-in is a failed check, not a dead validator.
//
// POSIX: the check runs in a child process made by fork. The child reports
// where it is and its result through a pipe; the plug-in's standard output
// goes to standard error, so that the validator's own output (its JSON above
// all) stays whole. A child killed by a signal, or ending without a result
// (a sanitizer's report, a plug-in that calls exit), fails the check with the
// signal or exit code and the place it last reported. The child runs under
// the limits of check_limits.h: its address space is limited, and a child
// that reports no progress for the run's time limit is killed and fails the
// check, naming the entry point that did not return (`stoppedIn`).
//
// Windows: a process per check would cost a whole process start, which under
// wine on an emulated 32-bit machine takes one to two minutes. The check runs
// in the validator's own process instead, under a vectored exception handler
// that turns a crash (an access violation, an illegal instruction, a division
// by zero and the like) into a failed check with its exception code. The
// plug-in stays loaded after such a crash, and neither limit is applied (a
// 32-bit process has its 2 GB of address space anyway).
#ifndef VALIDATE_VALIDATE_APART_H
#define VALIDATE_VALIDATE_APART_H

#include <string>

#include "validate/check_limits.h"
#include "validate/validate_checks.h"

namespace validate {

// `stoppedIn` (if given) becomes the entry point inside which the check was
// stopped for its time, "" otherwise.
CheckResult RunCheckApart(const CheckInfo& check, const CheckContext& context, const CheckLimits& limits = {},
                          std::string* stoppedIn = nullptr);

}  // namespace validate

#endif
