// notavo-validate: checks a plug-in against the host's rules before anyone
// runs it on real music.
//
// Each check (validate_checks.h lists them) loads the plug-in into the
// substitute host and plays the host's side; each runs apart from the others
// (validate_apart.h), so that a crash fails its check and the next check
// still runs. One line per check: PASS or FAIL, what was seen and where, or
// SKIP for a check that would only wait again for an entry point that did
// not return (check_limits.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/text_format.h"
#include "cli/tool_guard.h"
#include "documents/scorefile/score_file.h"
#include "loader/native_path.h"
#include "validate/invariants.h"
#include "validate/validate_apart.h"

namespace {

// The text ends at "The checks:" because UsageText appends the check table and the invariant list
// after it; NOTAVO_EXIT_STOPPED_TEXT is joined to the neighbouring literals when compiled, so it
// must expand to a string literal.
const char kUsageText[] =
    "usage: notavo-validate PLUGIN [--score FILE] [--only CHECK] [--strict] [--time-limit SECONDS]\n"
    "                       [--memory-limit MIB] [--json]\n"
    "Checks the plug-in library PLUGIN against the host's rules in the substitute host.\n"
    "  --score FILE          your own score file, run over beside the validator's own score\n"
    "                        (default: the bundled example)\n"
    "  --only CHECK          run one check only (may be given again)\n"
    "  --strict              fail the fault sweep and the invariants, not only warn, when the\n"
    "                        plug-in wrote nothing on any score (they could judge nothing)\n"
    "  --time-limit SECONDS  how long a run of the plug-in may go without progress before it\n"
    "                        is stopped (default 30)\n"
    "  --memory-limit MIB    the address space of a check's process, in MiB (default 2048,\n"
    "                        what a 32-bit host gives)\n"
    "  --json                print the results as JSON\n"
    "Exit codes: 0 every check passed, 1 a check failed or was skipped, 2 usage, 3 bad score file,\n"
    "  " NOTAVO_EXIT_STOPPED_TEXT
    ".\n"
    "Each check runs apart from the others: a crash fails its check only. An exception that\n"
    "escapes an entry point fails the check with its type (and its text for a standard one).\n"
    "A run stopped for its time skips the later checks that would call the same entry point.\n"
    "The time and memory limits apply where a check runs in a process of its own (not on\n"
    "Windows, whose 32-bit process has its 2 GB anyway).\n"
    "Each line of a check that runs the plug-in says how many writes (saves, creates, deletes)\n"
    "it made on which document. A whole validation of one plug-in takes under a minute natively\n"
    "with the optimised build (a few seconds for the tree's plug-ins); the sanitizer build takes\n"
    "some twenty to thirty times as long.\n"
    "The checks:\n";

// The help text and the checks, one a line.
std::string UsageText() {
    std::string text = kUsageText;
    for (size_t i = 0; i < validate::kCheckCount; ++i) {
        // Each name is left-aligned and padded to 12 columns, so names of up to 12 characters line
        // their descriptions up; a longer name pushes its own description right.
        text += cli::Format("  %-12s %s\n", validate::kChecks[i].name, validate::kChecks[i].what);
    }
    text += "The invariants a plug-in may state (NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS):\n";
// VALIDATE_INVARIANT_LIST calls the macro it is given once per invariant with id, name and what;
// this helper ignores id, and it is undefined straight after so the name cannot clash elsewhere.
#define VALIDATE_INVARIANT_HELP(id, name, what) text += cli::Format("  %s: %s\n", name, what);
    VALIDATE_INVARIANT_LIST(VALIDATE_INVARIANT_HELP)
#undef VALIDATE_INVARIANT_HELP
    return text;
}

// Every bad argument ends here, with the full help text (checks and invariants included) passed to
// cli::UsageError, whose return value becomes the exit code.
int UsageError(const std::string& message) { return cli::UsageError("notavo-validate", message, UsageText().c_str()); }

// Parses the arguments, reads the score once, runs the chosen checks in order through one
// CheckSeries, prints each result as it arrives, and returns kExitDone only when no result has
// pass false.
int Validate(int argc, char** argv, cli::ToolStage& stage) {
    validate::CheckContext context;
    validate::CheckLimits limits;
    context.score = NOTAVO_EXAMPLE_SCORE;
    // Left empty, every check runs; each --only appends, and duplicates are kept, so naming one
    // check twice runs it twice.
    std::vector<const validate::CheckInfo*> checks;
    bool json = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options are handled left to right, so an error in an earlier argument is reported before
        // a later --help is reached.
        if (arg == "--help" || arg == "-h") {
            fputs(UsageText().c_str(), stdout);
            return cli::kExitDone;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--strict") {
            context.strict = true;
        } else if (arg == "--score" || arg == "--only" || arg == "--time-limit" || arg == "--memory-limit") {
            if (i + 1 >= argc) return UsageError(arg + " needs a value");
            // The next argument is always taken as the value, even when it begins with a dash, so
            // "--score -x" reads a score named "-x".
            const std::string value = argv[++i];
            int64_t number = 0;
            if (arg == "--score") {
                context.score = value;
            } else if (arg == "--time-limit") {
                if (!cli::ParseNumber(value, 1, 86400, number)) return UsageError("--time-limit: 1 to 86400 seconds");
                limits.runSeconds = static_cast<int>(number);
            } else if (arg == "--memory-limit") {
                // 1 << 20 is 1048576, the same upper bound that the error message gives.
                if (!cli::ParseNumber(value, 64, 1 << 20, number))
                    return UsageError("--memory-limit: 64 to 1048576 MiB");
                limits.memoryMiB = static_cast<uint64_t>(number);
            } else {
                const validate::CheckInfo* check = validate::FindCheck(value);
                if (check == nullptr) return UsageError("no check named " + value);
                checks.push_back(check);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    // Zero or two or more positional arguments are all usage errors.
    if (positional.size() != 1) return UsageError("give one plug-in library");
    context.plugin = positional[0];
    if (checks.empty()) {
        for (size_t i = 0; i < validate::kCheckCount; ++i) checks.push_back(&validate::kChecks[i]);
    }
    // A score the runs cannot read is the user's mistake, not the plug-in's.
    stage.Set(context.score, "reading the score");
    simhost::Document score;
    std::string error;
    // Reading it before any check runs turns an unreadable score into one kExitBadInput instead of
    // a failure in every check.
    if (!scorefile::ReadScoreFile(loader::NativePath(context.score), score, error)) {
        fprintf(stderr, "notavo-validate: %s\n", error.c_str());
        return cli::kExitBadInput;
    }

    stage.Set(context.plugin, "checking the plug-in");
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    size_t failed = 0, warned = 0;
    // One series serves every check, so it can carry what earlier runs saw into later ones.
    validate::CheckSeries series(context, limits);
    for (const validate::CheckInfo* check : checks) {
        const validate::CheckResult result = series.Run(*check);
        // A skipped result has pass false, so it is counted as failed and gives exit kExitFailed;
        // warnings are counted whether or not the check passed.
        failed += result.pass ? 0 : 1;
        warned += result.warning.empty() ? 0 : 1;
        if (json) {
            nlohmann::ordered_json line = {{"check", check->name}, {"pass", result.pass}, {"detail", result.detail}};
            if (result.skipped) line["skipped"] = true;
            if (!result.warning.empty()) line["warning"] = result.warning;
            results.push_back(line);
        } else {
            // pass is tested first, so SKIP shows only for a result that did not pass; anything
            // neither passed nor skipped is FAIL.
            printf("%s %s: %s\n",
                   result.pass      ? "PASS"
                   : result.skipped ? "SKIP"
                                    : "FAIL",
                   check->name, result.detail.c_str());
            if (!result.warning.empty()) printf("WARN %s: %s\n", check->name, result.warning.c_str());
            // Flushing after each line shows each result as soon as its check ends, even when
            // output goes to a pipe or file.
            fflush(stdout);
        }
    }
    if (json) {
        nlohmann::ordered_json report = {{"plugin", context.plugin},
                                         {"score", context.score},
                                         {"checks", results},
                                         {"passed", checks.size() - failed},
                                         {"failed", failed}};
        if (warned != 0) report["warnings"] = warned;
        // Indent of two spaces, non-ASCII text left unescaped, and invalid UTF-8 in a detail
        // replaced with U+FFFD instead of making dump throw.
        printf("%s\n", report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    } else {
        printf("%u of %u checks passed", static_cast<unsigned>(checks.size() - failed),
               static_cast<unsigned>(checks.size()));
        // With no warnings the "\n" format ignores the extra argument; otherwise, e.g., "5 of 6
        // checks passed, 1 with a warning".
        printf(warned == 0 ? "\n" : ", %u with a warning\n", static_cast<unsigned>(warned));
    }
    return failed == 0 ? cli::kExitDone : cli::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    cli::ToolStage stage;
    // The stage object is shared by reference, so whatever Validate last set with stage.Set is
    // what RunGuarded holds when it handles a failure.
    return cli::RunGuarded("notavo-validate", stage, [&] { return Validate(argc, argv, stage); });
}
