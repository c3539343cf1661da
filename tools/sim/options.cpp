/*
 * Turns notavo-sim's command line into an Options value, and those options into the EREGION
 * selection handed to the plug-in. ParseOptions walks argv once and stores each option's value
 * through the small parsers here. The first bad argument refuses the run with the usage text, and
 * --help, --version and --list-pairs end the walk at once. BuildRegion must run after a document
 * is loaded, because its defaults and bounds come from the document's measure count and staff
 * slots.
 */
#include "tools/sim/options.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/text_format.h"
#include "product_version.h"
#include "tools/sim/pair_table.h"

namespace sim {

namespace {

// The help text printed by --help and after every refusal. NOTAVO_EXIT_STOPPED_TEXT is joined in
// by literal concatenation, so it must expand to a string literal.
const char kUsageText[] =
    "usage: notavo-sim SCORE PLUGIN [options]\n"
    "       notavo-sim SCORE --clone-layer L:S:T[:M] [--measures A[-B]] [--slots A] [--out FILE] [--json]\n"
    "Runs the plug-in in the substitute host over the score file SCORE.\n"
    "  --measures A[-B]   selected measures (default: every measure)\n"
    "  --slots A[-B]      selected staff slots, 1 at the top (default: every staff)\n"
    "  --positions P-Q    first included position in the first measure and last\n"
    "                     included position in the last; Q may be \"end\" (default: 0-end)\n"
    "  --out FILE         write the resulting document as a score file\n"
    "  --json             print the report as JSON\n"
    "  --html FILE        also write the run as an HTML page: each changed measure\n"
    "                     engraved before and after, and the report (needs Node\n"
    "                     and Verovio, which scripts/setup-machine.sh installs)\n"
    "  --verbose          also print the values of the host protocol (Init's flag\n"
    "                     word, the menu item's two values)\n"
    "  --host-version V   play a host of version V (decimal or 0x and hexadecimal\n"
    "                     digits): the handshake value and the layout of measure-\n"
    "                     number regions follow it (default: 0x0F000200)\n"
    "  --calls FILE       write every host call of the run to FILE, one a line; a\n"
    "                     record call names its record (tag, key, kind)\n"
    "  --item N           invoke menu item N (0 first; default 0); what the plug-in\n"
    "                     prints goes to standard error, never into the report\n"
    "  --clone-layer L:S:T[:M]  instead of a plug-in run: copy layer L (layers count\n"
    "                     from 0) of the first selected staff over the selected\n"
    "                     measures to layer T of the staff at slot S, from measure M\n"
    "                     (default: the first selected), with tuplets and\n"
    "                     articulations; the copies replace what was there\n"
    "  --list-pairs       print the plug-in's table of known pairs (Markdown) and exit\n"
    "  --version          print the version and exit\n"
    "Exit codes: 0 done, 2 usage, 3 bad score file, 4 plug-in not loadable, 5 output not written,\n"
    "  " NOTAVO_EXIT_STOPPED_TEXT
    ",\n"
    "  7 the plug-in ended the run (exit, abort, a fatal signal or an escaped exception; named on\n"
    "  standard error with the entry point), 8 the report was not written whole, 9 Init refused.\n";

// Numbers of the command line are at most 11 characters: a sign and ten
// digits.
bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t& value) {
    // The length cap refuses a long digit string before cli::ParseNumber sees it, so
    // "000000000001" (12 characters) is refused even though its value is 1.
    return text.size() <= 11 && cli::ParseNumber(text, min, max, value);
}

// "A" or "A-B"; with allowEnd, B may be "end", which stands for max.
bool ParseRange(const std::string& text, int64_t min, int64_t max, int64_t& first, int64_t& last,
                bool allowEnd = false) {
    // The search starts at index 1 so that a sign in front of A is not taken for the dash. Without
    // a dash B is A, so "7" gives first = last = 7 and "3-9" gives 3 and 9. Neither form checks
    // that A is at most B; for measures and slots BuildRegion does.
    size_t dash = text.find('-', 1);
    std::string a = text.substr(0, dash);
    std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    if (!ParseNumber(a, min, max, first)) return false;
    // Only the B half may be "end": "0-end" gives first 0 and last = max, which is kEndOfMeasure
    // for --positions.
    if (allowEnd && b == "end") {
        last = max;
        return true;
    }
    return ParseNumber(b, min, max, last);
}

// "L:S:T" or "L:S:T:M" of --clone-layer.
bool ParseCloneLayer(const std::string& text, Options& options) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at each colon, so "0:2:1" gives three parts and "0:2:1:5" gives four.
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
        parts.push_back(text.substr(start, colon - start));
    }
    parts.push_back(text.substr(start));
    if (parts.size() != 3 && parts.size() != 4) return false;
    // Reset first so that a three-part value means the first selected measure even after an
    // earlier --clone-layer set M. A refused value may leave its earlier parts stored, but the run
    // is then refused anyway.
    options.cloneToMeasure = 0;
    return ParseNumber(parts[0], 0, 31, options.cloneLayer) && ParseNumber(parts[1], 1, 32767, options.cloneToSlot) &&
           ParseNumber(parts[2], 0, 31, options.cloneToLayer) &&
           (parts.size() == 3 || ParseNumber(parts[3], 1, 32767, options.cloneToMeasure));
}

// Ends parsing with UsageError's exit code after it has printed the message and the help.
cli::ParseResult Refuse(const std::string& message) { return cli::ParseResult::End(UsageError(message)); }

// Prints a text that ends the run (--help, --version, --list-pairs).
cli::ParseResult Print(const std::string& text) {
    // Goes to standard output and ends with the done code, unlike a refusal.
    fputs(text.c_str(), stdout);
    return cli::ParseResult::End(cli::kExitDone);
}

}  // namespace

int UsageError(const std::string& message) { return cli::UsageError("notavo-sim", message, kUsageText); }

// A later copy of an option overwrites an earlier one. Positional arguments are gathered in order
// and checked only once every option has been read.
cli::ParseResult ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and steps past it. At the end of argv it
        // answers false, and the option is refused.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--out") {
            if (!value(options.out)) return Refuse("--out needs a file name");
        } else if (arg == "--html") {
            if (!value(options.html)) return Refuse("--html needs a file name");
        } else if (arg == "--calls") {
            if (!value(options.calls)) return Refuse("--calls needs a file name");
        } else if (arg == "--measures") {
            if (!value(text) || !ParseRange(text, 1, 32767, options.firstMeasure, options.lastMeasure)) {
                return Refuse("--measures needs A or A-B, measure numbers 1..32767");
            }
            options.measuresGiven = true;
        } else if (arg == "--slots") {
            if (!value(text) || !ParseRange(text, 1, 32767, options.firstSlot, options.lastSlot)) {
                return Refuse("--slots needs A or A-B, slots 1..32767");
            }
            options.slotsGiven = true;
        } else if (arg == "--positions") {
            // A dash is demanded here, so a bare "5" is refused rather than read as 5-5 as
            // --measures would read it.
            if (!value(text) || text.find('-') == std::string::npos ||
                !ParseRange(text, 0, kEndOfMeasure, options.firstPosition, options.lastPosition, true)) {
                return Refuse("--positions needs P-Q, positions 0..2147483647 or \"end\"");
            }
            options.positionsGiven = true;
        } else if (arg == "--host-version") {
            if (!value(text) || !cli::ParseVersion(text, options.hostVersion)) {
                return Refuse("--host-version needs a version, 0..4294967295 or 0x and up to 8 hexadecimal digits");
            }
        } else if (arg == "--item") {
            if (!value(text) || !ParseNumber(text, 0, 63, options.item)) {
                return Refuse("--item needs a menu item number, 0..63");
            }
        } else if (arg == "--clone-layer") {
            if (!value(text) || !ParseCloneLayer(text, options)) {
                return Refuse("--clone-layer needs L:S:T or L:S:T:M (layers 0..31, slot and measure 1..32767)");
            }
            options.cloneGiven = true;
        } else if (arg == "--help" || arg == "-h") {
            // These three return at once, so the options after them are neither read nor checked.
            return Print(kUsageText);
        } else if (arg == "--version") {
            return Print("notavo-sim (" KQ_PRODUCT_NAME ") " KQ_VERSION_STRING "\n");
        } else if (arg == "--list-pairs") {
            return Print(PairTableMarkdown());
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refuse("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    // Clone mode takes the score alone: the plug-in argument and --html belong to a plug-in run.
    if (options.cloneGiven) {
        if (positional.size() != 1) return Refuse("--clone-layer takes a score file and no plug-in");
        if (!options.html.empty()) return Refuse("--html draws a plug-in run, not --clone-layer");
        options.score = positional[0];
        return cli::ParseResult::Run();
    }
    if (positional.size() != 2) return Refuse("give a score file and a plug-in");
    options.score = positional[0];
    options.plugin = positional[1];
    return cli::ParseResult::Run();
}

// Options that were not given take the whole document: measures 1..measureCount and slots
// 1..staffBySlot.size(). Positions always come from the options, whose defaults are 0 and
// kEndOfMeasure. Example: a 12-measure score with --measures 10-14 is refused because 14 exceeds
// 12. A score with no measures is refused even without options, because first 1 exceeds last 0.
bool BuildRegion(const Options& options, const simhost::Document& document, EREGION& region) {
    int64_t measures = document.measureCount;
    auto slots = static_cast<int64_t>(document.staffBySlot.size());
    int64_t firstMeasure = options.measuresGiven ? options.firstMeasure : 1;
    int64_t lastMeasure = options.measuresGiven ? options.lastMeasure : measures;
    int64_t firstSlot = options.slotsGiven ? options.firstSlot : 1;
    int64_t lastSlot = options.slotsGiven ? options.lastSlot : slots;
    if (firstMeasure > lastMeasure || lastMeasure > measures) {
        // UsageError prints the message and the help. Its exit code is dropped here, so the caller
        // learns of the refusal only from false.
        UsageError(cli::Format("--measures: the score has measures 1 to %d", static_cast<int>(measures)));
        return false;
    }
    if (firstSlot > lastSlot || lastSlot > slots) {
        UsageError(cli::Format("--slots: the score has slots 1 to %d", static_cast<int>(slots)));
        return false;
    }
    // Every field not set below stays zero.
    memset(&region, 0, sizeof region);
    region.startInstList = 0;
    region.startSlot = static_cast<int16_t>(firstSlot);
    region.startMeas = static_cast<int16_t>(firstMeasure);
    region.startMeasPos = static_cast<int32_t>(options.firstPosition);
    region.endInstList = 0;
    region.endSlot = static_cast<int16_t>(lastSlot);
    region.endMeas = static_cast<int16_t>(lastMeasure);
    region.endMeasPos = static_cast<int32_t>(options.lastPosition);
    return true;
}

}  // namespace sim
