// notavo-sim: plays the host for one run of a plug-in over a score file.
//
// Loads the score into the substitute host, loads the plug-in, and drives it
// as the host does: the version handshake, Init, the menu items and their
// status, Invoke over a selection, Terminate. Then it writes the resulting
// document (--out) and reports what the run changed, entry by entry
// (report.h), in binary mode. The command line is options.h; --clone-layer,
// which copies a layer instead of running a plug-in, is clone_run.h.
//
// The plug-in runs where an end it forces (exit, abort, a fatal signal) is
// reported (run_apart.h); an exception that escapes an entry point is named;
// an Init that refuses ends the run before anything else is called, as the
// host does; a report that cannot be written whole is an error. Each has an
// exit code of its own (cli/command_line.h).
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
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
#include "loader/escaped_exception.h"
#include "loader/native_path.h"
#include "loader/plugin_loader.h"
#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "simhost/simhost.h"
#include "tools/sim/clone_run.h"
#include "tools/sim/engraver.h"
#include "tools/sim/html_page.h"
#include "tools/sim/options.h"
#include "tools/sim/record_changes.h"
#include "tools/sim/report.h"
#include "tools/sim/run_apart.h"

namespace sim {
namespace {

// Calls one entry point with the run's stage set to it.
template <typename Call>
auto InStage(const char* entryPoint, Call call) -> decltype(call()) {
    SetRunStage(entryPoint);
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        SetRunStage(nullptr);
    } else {
        const auto answer = call();
        SetRunStage(nullptr);
        return answer;
    }
}

enum class RunEnd { Ran, NoSuchItem, InitRefused };

// The plug-in's run as the host plays it. An exception that escapes an
// entry point goes on to the caller, with the stage still set.
RunEnd RunPlugin(const loader::PluginEntryPoints& plugin, const EREGION& region, RunRecord& run) {
    // The plug-in's console output must not mix into the report.
    loader::ConsoleToStandardError console;
    run.versionAnswer = InStage("NotavoExtensionVersion", [&] { return plugin.Version(run.hostVersion); });
    run.initAnswer = InStage("NotavoExtensionInit", [&] { return plugin.Init(0, &run.hostFlags); });
    // A plug-in whose Init refuses is not called again.
    if (run.initAnswer == 0) return RunEnd::InitRefused;
    // The plug-in declines the first index past its last item; a plug-in that
    // never declines is cut off.
    for (uint32_t index = 0; index < 64; ++index) {
        NX_MENUITEM item;
        memset(&item, 0, sizeof item);
        if (InStage("NotavoExtensionEnumerate", [&] { return plugin.Enumerate(0, index, &item); }) == 0) break;
        run.menuItems.push_back(item);
    }
    if (run.item >= run.menuItems.size()) {
        InStage("NotavoExtensionTerminate", [&] { plugin.Terminate(0); });
        return RunEnd::NoSuchItem;
    }
    // The item's number goes in the argument that a plug-in of several items
    // reads (shell/plugin_declaration.h); a plug-in of one item ignores it.
    run.menuStatus = InStage("NotavoExtensionGetMenuStatus", [&] { return plugin.GetMenuStatus(run.item); });
    run.region = region;
    simhost::ClearCallLog();
    run.invokeAnswer = InStage("NotavoExtensionInvoke", [&] { return plugin.Invoke(run.item, 0, &run.region, 0); });
    InStage("NotavoExtensionTerminate", [&] { plugin.Terminate(0); });
    run.saves = simhost::CountCalls(simhost::Callback::NX_SaveEData);
    run.deletes = simhost::CountCalls(simhost::Callback::NX_DeleteEData);
    run.creates = simhost::CountCalls(simhost::Callback::NX_CreateEData);
    run.framesLoaded = simhost::CountCalls(simhost::Callback::NX_LoadTGF);
    run.framesLeft = simhost::LiveFrameCount();
    run.frameViolations = simhost::FrameViolations().size();
    return RunEnd::Ran;
}

// True when everything written to standard output reached it.
bool ReportWritten() { return fflush(stdout) == 0 && ferror(stdout) == 0; }

int RunLoaded(const Options& options, simhost::Document& document, const EREGION& region,
              const std::set<uint32_t>& genericTags, const Engraver& engraver, cli::ToolStage& stage);

int Simulate(int argc, char** argv, cli::ToolStage& stage) {
#ifdef _WIN32
    // The report must not depend on the platform's line ends.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Options options;
    const cli::ParseResult parsed = ParseOptions(argc, argv, options);
    if (!parsed.run) return parsed.exitCode;
    // A page that cannot be drawn is refused before anything runs.
    Engraver engraver;
    std::string missing;
    if (!options.html.empty() && !FindEngraver(engraver, missing)) return UsageError("--html: " + missing);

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
    if (!scorefile::ReadScoreFile(loader::NativePath(options.score), document, error, &genericTags)) {
        fprintf(stderr, "notavo-sim: %s\n", error.c_str());
        return cli::kExitBadInput;
    }
    EREGION region;
    if (!BuildRegion(options, document, region)) return cli::kExitUsage;
    stage.Set(options.score, options.cloneGiven ? "copying the layer" : "running the plug-in");
    if (options.cloneGiven) return RunCloneLayer(options, document, region);
    return RunApart(options.plugin, [&] {
        return cli::RunGuarded("notavo-sim", stage,
                               [&] { return RunLoaded(options, document, region, genericTags, engraver, stage); });
    });
}

// Loads the plug-in, runs it, writes the outputs and the report.
int RunLoaded(const Options& options, simhost::Document& document, const EREGION& region,
              const std::set<uint32_t>& genericTags, const Engraver& engraver, cli::ToolStage& stage) {
    std::string loadError;
    loader::PluginEntryPoints plugin = loader::LoadPlugin(options.plugin.c_str(), &loadError);
    if (!plugin.complete()) {
        fprintf(stderr, "notavo-sim: %s: %s\n", options.plugin.c_str(), loadError.c_str());
        return cli::kExitBadPlugin;
    }

    const std::map<int, std::string> staffNames = StaffNames(document);
    const EntriesBeforeRun before(document);
    // The page draws the measures as they were: the document before the run.
    const std::unique_ptr<simhost::Document> documentBefore =
        options.html.empty() ? nullptr : std::make_unique<simhost::Document>(document);
    RunRecord run;
    run.hostVersion = options.hostVersion;
    run.item = static_cast<uint32_t>(options.item);
    const std::vector<sim::RecordSize> sizesBefore = sim::RecordSizes(document.records);
    RunEnd end;
    try {
        end = RunPlugin(plugin, region, run);
    } catch (...) {
        // Named here, with the plug-in still loaded: its type and text are its code.
        fprintf(stderr, "notavo-sim: %s: %s\n", options.plugin.c_str(),
                loader::EscapedExceptionText(RunStageText().c_str()).c_str());
        // Reported: the process's own end that follows is not the plug-in's.
        SetRunStage(nullptr);
        return cli::kExitPluginEnded;
    }
    if (end == RunEnd::InitRefused) {
        fprintf(stderr,
                "notavo-sim: %s: Init answered 0: the plug-in refused to start, and the host runs none of its items\n",
                options.plugin.c_str());
        return cli::kExitInitRefused;
    }
    if (end == RunEnd::NoSuchItem) {
        return UsageError(run.menuItems.empty() ? std::string("--item: the plug-in offers no menu item")
                                                : cli::Format("--item: the plug-in has menu items 0 to %d",
                                                              static_cast<int>(run.menuItems.size()) - 1));
    }
    run.resized = sim::ResizedRecords(sizesBefore, document.records);
    run.changedRecords = sim::ChangedRecords(sizesBefore, document.records, NX_TAG_ARTICULATION);

    std::string reason;
    if (!options.calls.empty() &&
        !cli::WriteWholeFile(loader::NativePath(options.calls), CallLogText(document.records), reason)) {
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
    if (!ReportWritten()) {
        fprintf(stderr, "notavo-sim: the report could not be written whole to standard output\n");
        return cli::kExitNoReport;
    }
    if (documentBefore != nullptr) {
        stage.Set(options.html, "writing the HTML page");
        std::string pageError;
        if (!WriteHtmlPage(options.html, engraver, *documentBefore, input, pageError)) {
            fprintf(stderr, "notavo-sim: %s: cannot write the page: %s\n", options.html.c_str(), pageError.c_str());
            return cli::kExitCannotWrite;
        }
    }
    return cli::kExitDone;
}

}  // namespace
}  // namespace sim

int main(int argc, char** argv) {
    cli::ToolStage stage;
    return cli::RunGuarded("notavo-sim", stage, [&] { return sim::Simulate(argc, argv, stage); });
}
