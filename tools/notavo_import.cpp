// notavo-import: turns a MusicXML score (plain or .mxl) into a score file of
// the substitute host, and reports what it imported and what it left out.
//
// The score file is written to a temporary file beside the target and
// renamed over it only when it is complete and reads back as a score file:
// a refused import or a failed write leaves no output file (and an existing
// one as it was).
//
// Memory: the MusicXML text and its parse are gone when the document is
// made; the document is written as it is turned into text and freed before
// the file is read back, so that no two of these are held at once.
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

#include "cli/command_line.h"
#include "cli/tool_guard.h"
#include "documents/musicxml/musicxml_import.h"
#include "documents/scorefile/score_file.h"
#include "pdk/notavo_records.h"
#include "simhost/document.h"

namespace {

const char kUsageText[] =
    "usage: notavo-import SCORE.musicxml|SCORE.mxl --out FILE.json\n"
    "Imports a MusicXML score (partwise or timewise, plain or compressed) into a\n"
    "score file for notavo-sim, and reports what was imported and left out.\n"
    "Limits: a plain score of at most 512 MB; in a compressed score, members of\n"
    "at most 256 MB once decompressed; at most 4000000 notes and rests.\n"
    "Exit codes: 0 done, 2 usage, 3 score refused, 5 output not written,\n"
    "  " NOTAVO_EXIT_STOPPED_TEXT ".\n";

int UsageError(const std::string& message) { return cli::UsageError("notavo-import", message, kUsageText); }

int CannotWrite(const std::string& out, const std::string& reason) {
    fprintf(stderr, "notavo-import: %s: cannot write the score file: %s\n", out.c_str(), reason.c_str());
    return cli::kExitCannotWrite;
}

int Import(int argc, char** argv, cli::ToolStage& stage) {
    std::string score, out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(kUsageText, stdout);
            return cli::kExitDone;
        }
        if (arg == "--out") {
            if (i + 1 >= argc) return UsageError("--out needs a file name");
            out = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else if (score.empty()) {
            score = arg;
        } else {
            return UsageError("give one score");
        }
    }
    if (score.empty()) return UsageError("give a MusicXML score");
    if (out.empty()) return UsageError("give the score file to write with --out");

    std::string xml, error;
    simhost::Document document;
    musicxml::ImportReport report;
    stage.Set(score, "reading the score");
    if (!musicxml::ReadMusicXmlFile(score, xml, error)) {
        fprintf(stderr, "notavo-import: %s\n", error.c_str());
        return cli::kExitBadInput;
    }
    stage.Set(score, "importing the score");
    if (!musicxml::ImportMusicXml(std::move(xml), cli::BaseName(score), document, report, error)) {
        fprintf(stderr, "notavo-import: %s\n", error.c_str());
        return cli::kExitBadInput;
    }
    stage.Set(out, "writing the score file");
    // Written whole: a refused import or a failed write leaves no output file.
    cli::WholeFile written(out);
    std::string reason;
    const auto write = [&document](std::ostream& file) {
        scorefile::WriteScore(file, document, {NX_TAG_CLEF_DEF, NX_TAG_TUPLET_DEF});
    };
    if (!written.Write(write, reason)) return CannotWrite(out, reason);
    document = simhost::Document();
    // What goes out must be a score file that notavo-sim reads.
    stage.Set(out, "reading the written score file back");
    simhost::Document check;
    if (!scorefile::ReadScoreFile(written.TemporaryName(), check, error)) {
        fprintf(stderr, "notavo-import: the imported document is not a valid score file: %s\n", error.c_str());
        return cli::kExitCannotWrite;
    }
    check = simhost::Document();
    stage.Set(out, "writing the score file");
    if (!written.Keep(reason)) return CannotWrite(out, reason);
    std::string summary =
        "imported " + cli::BaseName(score) + " into " + cli::BaseName(out) + "\n" + musicxml::ReportText(report);
    fwrite(summary.data(), 1, summary.size(), stdout);
    return cli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    cli::ToolStage stage;
    return cli::RunGuarded("notavo-import", stage, [&] { return Import(argc, argv, stage); });
}
