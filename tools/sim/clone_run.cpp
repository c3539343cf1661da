/*
 * Builds a clone request from the options and the selected region, and refuses a target the
 * document lacks with a usage error. It then runs the clone, writes the document to --out when one
 * is given, and prints the report to standard output. The source staff and measures come from the
 * region. The target's first measure falls back to the region's first measure when the option is
 * zero.
 */
#include "tools/sim/clone_run.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "cli/command_line.h"
#include "cli/text_format.h"
#include "tools/sim/clone_layer.h"
#include "tools/sim/report.h"

namespace sim {

int RunCloneLayer(const Options& options, const simhost::Document& document, const EREGION& region) {
    CloneLayerRequest request;
    request.layer = static_cast<int16_t>(options.cloneLayer);
    request.staff = simhost::StaffAtSlot(document, region.startSlot);
    request.firstMeasure = region.startMeas;
    request.lastMeasure = region.endMeas;
    request.toLayer = static_cast<int16_t>(options.cloneToLayer);
    // The option's slot is at most 32767 (ParseOptions).
    request.toStaff = simhost::StaffAtSlot(document, static_cast<int16_t>(options.cloneToSlot));
    request.toFirstMeasure =
        static_cast<int16_t>(options.cloneToMeasure != 0 ? options.cloneToMeasure : region.startMeas);
    const auto layers = static_cast<int64_t>(document.shownLayers.size());
    // Layers are numbered from 0, so an index equal to the number of shown layers is already out
    // of range.
    if (options.cloneLayer >= layers || options.cloneToLayer >= layers) {
        return UsageError(cli::Format("--clone-layer: the score has layers 0 to %d", static_cast<int>(layers - 1)));
    }
    // A zero staff is taken to mean the target slot has no staff in the document.
    if (request.toStaff == 0) {
        return UsageError(
            cli::Format("--clone-layer: the score has slots 1 to %d", static_cast<int>(document.staffBySlot.size())));
    }
    // The copy ends at the start plus the source's span. Copying measures 2 to 4 to measure 9 ends
    // at 11, which is refused when the score has fewer than 11 measures.
    if (request.toFirstMeasure + (request.lastMeasure - request.firstMeasure) > document.measureCount) {
        return UsageError(cli::Format("--clone-layer: the copy would run past measure %d", document.measureCount));
    }
    const std::map<int, std::string> staffNames = StaffNames(document);
    const CloneLayerResult result = CloneLayer(request);
    if (!options.out.empty()) {
        std::set<uint32_t> tags{NX_TAG_TUPLET_DEF};
        if (!WriteScoreFile(options.out, document, tags)) {
            fprintf(stderr, "notavo-sim: %s: cannot write the resulting document\n", options.out.c_str());
            return cli::kExitCannotWrite;
        }
    }
    const std::string report = CloneLayerReport(cli::BaseName(options.score), request, result, options.json,
                                                [&staffNames](int staff) { return StaffText(staffNames, staff); });
    fwrite(report.data(), 1, report.size(), stdout);
    fflush(stdout);
    return cli::kExitDone;
}

}  // namespace sim
