// notavo-gen: writes a generated score file of any size, the same for the same
// options on every platform, to try a plug-in on a large score with
// notavo-sim. What the score holds is described in score_generator.h.
#include <cstdio>
#include <ostream>
#include <string>

#include "cli/command_line.h"
#include "cli/tool_guard.h"
#include "documents/generator/score_generator.h"
#include "documents/scorefile/score_file.h"

namespace {

// Printed whole by --help on standard output and shown again with each usage error.
// NOTAVO_EXIT_STOPPED_TEXT sits between literals, so it joins the text by string-literal
// concatenation and has to be a string literal itself.
const char kUsageText[] =
    "usage: notavo-gen OUT [options]\n"
    "Writes a generated score file to OUT.\n"
    "  --entries N        note entries in the score (default 10000)\n"
    "  --seed S           seed of the generator (default 1)\n"
    "  --staves N         staves (default 8)\n"
    "  --layers N         layers that hold entries (default 2)\n"
    "  --pairs P          percent of entries with a pair of the merge table (default 30)\n"
    "  --singles P        percent of entries with one articulation (default 35)\n"
    "  --missing P        percent of composites left undefined (default 25)\n"
    "Exit codes: 0 done, 2 usage, 5 output not written, " NOTAVO_EXIT_STOPPED_TEXT ".\n";

int Usage(const std::string& message) { return cli::UsageError("notavo-gen", message, kUsageText); }

// Parses the command line into settings and one output name, builds the score in memory, then
// writes it in one pass. It returns the exit code that main hands back through RunGuarded. Each
// stage.Set names the file and the step that is about to run.
int Generate(int argc, char** argv, cli::ToolStage& stage) {
    generator::GeneratorSettings settings;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(kUsageText, stdout);
            return cli::kExitDone;
        }
        // Only an argument longer than two characters that starts with "--" is taken as an option.
        // A lone "--", or a single-dash word other than -h, falls through to the positional branch
        // and becomes the output name.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            int64_t value = 0;
            if (i + 1 >= argc) return Usage(arg + " needs a number");
            const bool isSeed = arg == "--seed";
            // The value is read before the option name is checked. So "--foo 5" reports an unknown
            // option, but "--foo x" reports a missing number. Every value must lie in
            // 0..100000000, except the seed, which may be 0..4294967295 so that it fills a
            // uint32_t.
            if (!cli::ParseNumber(argv[++i], 0, isSeed ? 0xFFFFFFFFll : 100000000ll, value)) {
                return Usage(arg + " needs a number, not " + argv[i]);
            }
            if (arg == "--entries") {
                settings.entries = value;
            } else if (isSeed) {
                settings.seed = static_cast<uint32_t>(value);
            } else if (arg == "--staves") {
                settings.staves = static_cast<int>(value);
            } else if (arg == "--layers") {
                settings.layers = static_cast<int>(value);
            } else if (arg == "--pairs") {
                settings.pairPercent = static_cast<int>(value);
            } else if (arg == "--singles") {
                settings.singlePercent = static_cast<int>(value);
            } else if (arg == "--missing") {
                settings.missingCompositePercent = static_cast<int>(value);
            } else {
                return Usage("unknown option " + arg);
            }
        } else if (out.empty()) {
            out = arg;
        } else {
            return Usage("give one output file");
        }
    }
    if (out.empty()) return Usage("give an output file");

    simhost::Document document;
    std::string error;
    stage.Set(out, "generating the score");
    // When GenerateScore refuses the settings, it counts as a usage error: exit 2, with its
    // message followed by the usage text.
    if (!generator::GenerateScore(settings, document, error)) return Usage(error);
    stage.Set(out, "writing the score file");
    std::string reason;
    const auto write = [&document](std::ostream& file) { scorefile::WriteScore(file, document, {}); };
    // Any failure of the whole-file write gives exit 5. The reason it fills in is not part of the
    // message printed here.
    if (!cli::WriteWholeFile(out, write, reason)) {
        fprintf(stderr, "notavo-gen: %s: cannot write the score\n", out.c_str());
        return cli::kExitCannotWrite;
    }
    return cli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    cli::ToolStage stage;
    // The same stage object is handed both to Generate, whose Set calls record the step in
    // progress, and to RunGuarded, which runs Generate and returns its exit code.
    return cli::RunGuarded("notavo-gen", stage, [&] { return Generate(argc, argv, stage); });
}
