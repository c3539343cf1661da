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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "documents/musicxml/musicxml_import.h"
#include "simhost/document.h"
#include "documents/scorefile/score_file.h"
#include "tool_guard.h"

namespace {

enum ExitCode { kDone = 0, kUsage = 2, kRefused = 3, kCannotWrite = 5 };

const char kUsageText[] =
    "usage: notavo-import SCORE.musicxml|SCORE.mxl --out FILE.json\n"
    "Imports a MusicXML score (partwise or timewise, plain or compressed) into a\n"
    "score file for notavo-sim, and reports what was imported and left out.\n"
    "Limits: a plain score of at most 512 MB; in a compressed score, members of\n"
    "at most 256 MB once decompressed; at most 4000000 notes and rests.\n"
    "Exit codes: 0 done, 2 usage, 3 score refused, 5 output not written,\n"
    "  " NOTAVO_EXIT_STOPPED_TEXT ".\n";

int UsageError(const std::string& message) {
    fprintf(stderr, "notavo-import: %s\n%s", message.c_str(), kUsageText);
    return kUsage;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file in the target's folder, removed unless it is renamed into
// place: the target is either the whole new file or untouched.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : target_(target) {}
    ~TemporaryFile() {
        if (!name_.empty()) unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file with the permissions of any file the user creates
    // (mkstemp makes it private).
    bool Create(std::string& error) {
        std::string temporary = target_ + ".tmp-XXXXXX";
        std::vector<char> name(temporary.begin(), temporary.end());
        name.push_back('\0');
        int descriptor = mkstemp(name.data());
        if (descriptor < 0) return Failed(error);
        name_ = name.data();
        mode_t mask = umask(0);
        umask(mask);
        bool made = fchmod(descriptor, 0666 & ~mask) == 0;
        made = close(descriptor) == 0 && made;
        return made || Failed(error);
    }

    // The document as a score file, written as it is made.
    bool Write(const simhost::Document& document, std::string& error) {
        std::ofstream file(name_, std::ios::binary | std::ios::trunc);
        if (file) simhost::WriteScore(file, document, {musicxml::kClefDefinitionTag, NX_TAG_TUPLET_DEF});
        file.close();
        return !file.fail() || Failed(error);
    }

    // On the disk before it replaces the target.
    bool Keep(std::string& error) {
        int descriptor = open(name_.c_str(), O_RDONLY);
        bool synced = descriptor >= 0 && fsync(descriptor) == 0;
        if (descriptor >= 0) synced = close(descriptor) == 0 && synced;
        if (!synced || rename(name_.c_str(), target_.c_str()) != 0) return Failed(error);
        name_.clear();
        return true;
    }

    const std::string& Name() const { return name_; }

private:
    bool Failed(std::string& error) const {
        error = target_ + ": cannot write the score file: " + strerror(errno);
        return false;
    }

    std::string target_;
    std::string name_;
};

int Import(int argc, char** argv, tools::ToolStage& stage) {
    std::string score, out;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(kUsageText, stdout);
            return kDone;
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
        return kRefused;
    }
    stage.Set(score, "importing the score");
    if (!musicxml::ImportMusicXml(std::move(xml), BaseName(score), document, report, error)) {
        fprintf(stderr, "notavo-import: %s\n", error.c_str());
        return kRefused;
    }
    stage.Set(out, "writing the score file");
    TemporaryFile written(out);
    if (!written.Create(error) || !written.Write(document, error)) {
        fprintf(stderr, "notavo-import: %s\n", error.c_str());
        return kCannotWrite;
    }
    document = simhost::Document();
    // What goes out must be a score file that notavo-sim reads.
    stage.Set(out, "reading the written score file back");
    simhost::Document check;
    if (!simhost::ReadScoreFile(written.Name(), check, error)) {
        fprintf(stderr, "notavo-import: the imported document is not a valid score file: %s\n", error.c_str());
        return kCannotWrite;
    }
    check = simhost::Document();
    stage.Set(out, "writing the score file");
    if (!written.Keep(error)) {
        fprintf(stderr, "notavo-import: %s\n", error.c_str());
        return kCannotWrite;
    }
    std::string summary = "imported " + BaseName(score) + " into " + BaseName(out) + "\n" + musicxml::ReportText(report);
    fwrite(summary.data(), 1, summary.size(), stdout);
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    tools::ToolStage stage;
    return tools::RunGuarded("notavo-import", stage, [&] { return Import(argc, argv, stage); });
}
