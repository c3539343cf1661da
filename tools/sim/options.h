// notavo-sim's command line: its options, its help text, and the selection
// the options give over a document.
#ifndef TOOLS_SIM_OPTIONS_H
#define TOOLS_SIM_OPTIONS_H

#include <cstdint>
#include <string>

#include "cli/command_line.h"
#include "pdk/notavo_records.h"
#include "simhost/document.h"

namespace sim {

// The end position that means "to the end of the measure".
constexpr int32_t kEndOfMeasure = NX_END_OF_MEASURE;

struct Options {
    std::string score;
    std::string plugin;
    std::string out;
    std::string calls;
    std::string html;  // the page of --html (html_page.h)
    bool json = false;
    bool verbose = false;
    bool measuresGiven = false, slotsGiven = false, positionsGiven = false;
    int64_t firstMeasure = 0, lastMeasure = 0;
    int64_t firstSlot = 0, lastSlot = 0;
    int64_t firstPosition = 0, lastPosition = kEndOfMeasure;
    uint32_t hostVersion = NOTAVO_FRAMEWORK_VERSION;
    int64_t item = 0;  // the menu item to invoke
    bool cloneGiven = false;
    int64_t cloneLayer = 0, cloneToSlot = 0, cloneToLayer = 0, cloneToMeasure = 0;  // measure 0: the first selected
};

// Reads the command line into `options`. --help, --version and --list-pairs
// print their text and end the run; a refused command line is reported with
// the help text (UsageError).
cli::ParseResult ParseOptions(int argc, char** argv, Options& options);

// "notavo-sim: MESSAGE" and the help text on standard error; answers
// cli::kExitUsage.
int UsageError(const std::string& message);

// The selection as the host hands it over; the whole document where the
// command line says nothing. False (reported) when the options name measures
// or slots the document does not have.
bool BuildRegion(const Options& options, const simhost::Document& document, EREGION& region);

}  // namespace sim

#endif
