// notavo-sim's run of a plug-in, kept where an end that the plug-in forces
// on the process is seen and reported, never silent.
//
// POSIX: the run (loading the plug-in, its entry points, the outputs and the
// report) goes on in a child process; this process waits for it. The child
// says which entry point runs (SetRunStage) and, at its end, that it ended
// by its own word. A child ended by a signal (abort, a crash, a stack
// overflow, heap corruption that the C library stops) or by an exit that did
// not come from notavo-sim (a plug-in's exit(0)) is reported on standard
// error with the signal or exit code and the stage, and ends notavo-sim with
// cli::kExitPluginEnded.
//
// Windows: the run stays in the process, as the validator's checks do; an
// exit or abort while an entry point runs, and a crash anywhere, are
// reported the same way and end the process with the same exit code.
#ifndef TOOLS_SIM_RUN_APART_H
#define TOOLS_SIM_RUN_APART_H

#include <functional>
#include <string>

namespace sim {

// The entry point that runs now (its exported name), null between calls.
void SetRunStage(const char* entryPoint);
// The stage for a report: the entry point, or notavo-sim's own work.
std::string RunStageText();

// Runs `work` (which answers notavo-sim's exit code and reports what it
// refuses itself) as described above; `plugin` names the plug-in in the
// report of a forced end. Answers the exit code.
int RunApart(const std::string& plugin, const std::function<int()>& work);

}  // namespace sim

#endif
