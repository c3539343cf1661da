// notavo-sim: plays the host for one run of a plug-in over a score file.
//
// Loads the score into the substitute host, loads the plug-in, and drives it
// as the host does: the version handshake, Init, the menu items and their
// status, Invoke over a selection, Terminate. Then it writes the resulting
// document (--out) and reports what the run changed, entry by entry
// (report.h), in binary mode. The command line is options.h; --clone-layer,
// which copies a layer instead of running a plug-in, is clone_run.h.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/command_line.h"
#include "cli/text_format.h"
#include "cli/tool_guard.h"
#include "documents/scorefile/score_file.h"
#include "loader/console_redirect.h"
#include "loader/native_path.h"
#include "loader/plugin_loader.h"
#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "tools/sim/clone_run.h"
#include "tools/sim/options.h"
#include "tools/sim/record_changes.h"
#include "tools/sim/report.h"

namespace sim {
namespace {

// False when the plug-in has no menu item run.item (nothing invoked then).
bool RunPlugin(const PluginEntryPoints& plugin, const EREGION& region, RunRecord& run) {
    // The plug-in's console output must not mix into the report.
    ConsoleToStandardError console;
    run.versionAnswer = plugin.Version(run.hostVersion);
    run.initAnswer = plugin.Init(0, &run.hostFlags);
    // The plug-in declines the first index past its last item; a plug-in that
    // never declines is cut off.
    for (uint32_t index = 0; index < 64; ++index) {
        NX_MENUITEM item;
        memset(&item, 0, sizeof item);
        if (plugin.Enumerate(0, index, &item) == 0) break;
        run.menuItems.push_back(item);
    }
    if (run.item >= run.menuItems.size()) {
        plugin.Terminate(0);
        return false;
    }
    // The item's number goes in the argument that a plug-in of several items
    // reads (pdk/plugin_declaration.h); a plug-in of one item ignores it.
    run.menuStatus = plugin.GetMenuStatus(run.item);
    run.region = region;
    simhost::ClearCallLog();
    run.invokeAnswer = plugin.Invoke(run.item, 0, &run.region, 0);
    plugin.Terminate(0);
    run.saves = simhost::CountCalls(simhost::Callback::NX_SaveEData);
    run.deletes = simhost::CountCalls(simhost::Callback::NX_DeleteEData);
    run.creates = simhost::CountCalls(simhost::Callback::NX_CreateEData);
    run.framesLoaded = simhost::CountCalls(simhost::Callback::NX_LoadTGF);
    run.framesLeft = simhost::LiveFrameCount();
    run.frameViolations = simhost::FrameViolations().size();
    return true;
}

int Simulate(int argc, char** argv, cli::ToolStage& stage) {
#ifdef _WIN32
    // The report must not depend on the platform's line ends.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Options options;
    const cli::ParseResult parsed = ParseOptions(argc, argv, options);
    if (!parsed.run) return parsed.exitCode;

    simhost::Reset();
    // Counts only, unless the calls themselves are asked for: a full record
    // of every call would grow with the run.
    simhost::SetCallLogRecording(!options.calls.empty());
    simhost::Document& document = simhost::CurrentDocument();
    // Set before the score is read: its measure-number regions take this
    // host's layout.
    document.hostVersion = options.hostVersion;
    std::string error;
    std::set<uint32_t> genericTags;
    stage.Set(options.score, "reading the score file");
    if (!simhost::ReadScoreFile(NativePath(options.score), document, error, &genericTags)) {
        fprintf(stderr, "notavo-sim: %s\n", error.c_str());
        return cli::kExitBadInput;
    }
    EREGION region;
    if (!BuildRegion(options, document, region)) return cli::kExitUsage;
    stage.Set(options.score, options.cloneGiven ? "copying the layer" : "running the plug-in");
    if (options.cloneGiven) return RunCloneLayer(options, document, region);

    std::string loadError;
    PluginEntryPoints plugin = LoadPlugin(options.plugin.c_str(), &loadError);
    if (!plugin.complete()) {
        fprintf(stderr, "notavo-sim: %s: %s\n", options.plugin.c_str(), loadError.c_str());
        return cli::kExitBadPlugin;
    }

    const std::map<int, std::string> staffNames = StaffNames(document);
    const EntriesBeforeRun before(document);
    RunRecord run;
    run.hostVersion = options.hostVersion;
    run.item = static_cast<uint32_t>(options.item);
    const std::vector<tools::RecordSize> sizesBefore = tools::RecordSizes(document.records);
    if (!RunPlugin(plugin, region, run)) {
        return UsageError(run.menuItems.empty() ? std::string("--item: the plug-in offers no menu item")
                                                : Format("--item: the plug-in has menu items 0 to %d",
                                                         static_cast<int>(run.menuItems.size()) - 1));
    }
    run.resized = tools::ResizedRecords(sizesBefore, document.records);
    run.changedRecords = tools::ChangedRecords(sizesBefore, document.records, NX_TAG_ARTICULATION);

    std::string reason;
    if (!options.calls.empty() &&
        !cli::WriteWholeFile(NativePath(options.calls), CallLogText(document.records), reason)) {
        fprintf(stderr, "notavo-sim: %s: cannot write the host calls\n", options.calls.c_str());
        return cli::kExitCannotWrite;
    }
    if (!options.out.empty()) {
        stage.Set(options.out, "writing the resulting document");
        // The file's generic tags and every tag the run gave records to.
        std::set<uint32_t> tags = genericTags;
        for (uint32_t tag : document.records.Tags()) tags.insert(tag);
        if (!WriteScoreFile(options.out, document, tags)) {
            fprintf(stderr, "notavo-sim: %s: cannot write the resulting document\n", options.out.c_str());
            return cli::kExitCannotWrite;
        }
    }

    stage.Set(options.score, "reporting the run");
    std::string scoreName = cli::BaseName(options.score);
    const ReportInput input{scoreName, run, before, document, staffNames};
    if (options.json) {
        WriteJsonReport(stdout, input);
    } else {
        WriteTextReport(stdout, input, options.verbose);
    }
    fflush(stdout);
    return cli::kExitDone;
}

}  // namespace
}  // namespace sim

int main(int argc, char** argv) {
    cli::ToolStage stage;
    return cli::RunGuarded("notavo-sim", stage, [&] { return sim::Simulate(argc, argv, stage); });
}
