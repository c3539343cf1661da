// The programs' shared room (cli/, library command_line, namespace cli).
//
// What the tree's command-line programs (notavo-sim, notavo-import,
// notavo-gen, notavo-validate, notavo-bench) share besides their work:
//
// - the exit codes, one meaning each across the programs (a program uses the
//   ones its help text lists);
// - the refusal of a command line: the program's name and the reason on
//   standard error, then its usage text, and the exit code for it;
// - numbers and versions given as option values, refused unless the whole
//   text is one;
// - the base name of a path, which the reports name instead of the path;
// - output files written whole: into a temporary file beside the target,
//   renamed over it only when it is complete, so that a failed write leaves
//   the target as it was (and no partial file).
//
// Option parsing answers a result and never ends the process: the program's
// main decides what a refused or a finished command line (--help) means.
// cli/tool_guard.h is the top of every program; cli/text_format.h its printf
// into strings.
#ifndef CLI_COMMAND_LINE_H
#define CLI_COMMAND_LINE_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "cli/tool_guard.h"

namespace cli {

// clang-format off
constexpr int kExitDone        = 0;  // done; notavo-validate: every check passed
constexpr int kExitFailed      = 1;  // notavo-validate: a check failed
constexpr int kExitUsage       = 2;  // the command line is refused
constexpr int kExitBadInput    = 3;  // the score file (or MusicXML score) is refused
constexpr int kExitBadPlugin   = 4;  // the plug-in cannot be loaded
constexpr int kExitCannotWrite = 5;  // an output file was not written
// 6, kExitStopped: what escaped the work (cli/tool_guard.h)
constexpr int kExitPluginEnded = 7;  // notavo-sim: the plug-in ended the run (exit, abort, a fatal signal, an exception)
constexpr int kExitNoReport    = 8;  // notavo-sim: the report could not be written whole
constexpr int kExitInitRefused = 9;  // notavo-sim: the plug-in's Init refused (answered 0)
// clang-format on

// What option parsing answers: run the program, or end with the exit code
// (after --help, --version, or a refused command line, already reported).
struct ParseResult {
    bool run = true;
    int exitCode = kExitDone;

    static ParseResult Run() { return {}; }
    static ParseResult End(int code) { return {false, code}; }
};

// Prints "TOOL: MESSAGE" and the usage text to standard error; answers
// kExitUsage.
int UsageError(const char* tool, const std::string& message, const char* usage);

// A decimal integer, optionally negative, within [min, max]: the whole text,
// nothing before or after it.
bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t& value);

// A 32-bit unsigned value: decimal digits, or "0x" and 1 to 8 hexadecimal
// digits.
bool ParseVersion(const std::string& text, uint32_t& value);

// The last part of a path (after its last '/' or '\').
std::string BaseName(const std::string& path);

// A file written whole: a temporary file beside the target, removed unless it
// is renamed into place. The target is either the whole new file or
// untouched. Paths are the platform's own (loader/native_path.h).
class WholeFile {
public:
    explicit WholeFile(std::string target);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Creates the temporary file, with the permissions of any file the user
    // creates; then writes it through `write` (a binary stream). False, with
    // the system's reason in `reason`, when either fails.
    bool Write(const std::function<void(std::ostream&)>& write, std::string& reason);
    // The temporary file, for reading what was written before it is kept.
    const std::string& TemporaryName() const { return temporary_; }
    // On the disk, then renamed over the target.
    bool Keep(std::string& reason);

private:
    bool Create(std::string& reason);

    std::string target_;
    std::string temporary_;
};

// Writes the target whole in one go (WholeFile's Write and Keep).
bool WriteWholeFile(const std::string& target, const std::function<void(std::ostream&)>& write, std::string& reason);
bool WriteWholeFile(const std::string& target, const std::string& text, std::string& reason);

}  // namespace cli

#endif
