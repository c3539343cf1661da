// notavo-import: turns a MusicXML score (plain or .mxl) into a score file of
// the substitute host, and reports what it imported and what it left out.
//
// The score file is written to a temporary file beside the target and
// renamed over it only when it is complete and reads back as a score file:
// a refused import or a failed write leaves no output file (and an existing
// one as it was).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "musicxml_import.h"
#include "simhost/document.h"
#include "simhost/score_file.h"

namespace {

enum ExitCode { kDone = 0, kUsage = 2, kRefused = 3, kCannotWrite = 5 };

const char kUsageText[] =
    "usage: notavo-import SCORE.musicxml|SCORE.mxl --out FILE.json\n"
    "Imports a MusicXML score (partwise or timewise, plain or compressed) into a\n"
    "score file for notavo-sim, and reports what was imported and left out.\n"
    "Exit codes: 0 done, 2 usage, 3 score refused, 5 output not written.\n";

int UsageError(const std::string& message) {
    fprintf(stderr, "notavo-import: %s\n%s", message.c_str(), kUsageText);
    return kUsage;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int descriptor, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

// Writes through a temporary file in the target's folder and renames it into
// place, so that the target is either the whole new file or untouched.
bool WriteFileWhole(const std::string& path, const std::string& text, std::string& error) {
    std::string temporary = path + ".tmp-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        error = path + ": cannot write the score file: " + strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the score file gets the permissions of
    // any file the user creates.
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(descriptor, 0666 & ~mask) == 0 && WriteAll(descriptor, text) && fsync(descriptor) == 0;
    written = close(descriptor) == 0 && written;
    if (!written || rename(name.data(), path.c_str()) != 0) {
        error = path + ": cannot write the score file: " + strerror(errno);
        unlink(name.data());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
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
    if (!musicxml::ReadMusicXmlFile(score, xml, error) ||
        !musicxml::ImportMusicXml(xml, BaseName(score), document, report, error)) {
        fprintf(stderr, "notavo-import: %s\n", error.c_str());
        return kRefused;
    }
    std::string text = simhost::WriteScore(document, {musicxml::kClefDefinitionTag, NX_TAG_TUPLET_DEF});
    // What goes out must be a score file that notavo-sim reads.
    simhost::Document check;
    if (!simhost::ReadScore(text, BaseName(out), check, error)) {
        fprintf(stderr, "notavo-import: the imported document is not a valid score file: %s\n", error.c_str());
        return kCannotWrite;
    }
    if (!WriteFileWhole(out, text, error)) {
        fprintf(stderr, "notavo-import: %s\n", error.c_str());
        return kCannotWrite;
    }
    std::string summary = "imported " + BaseName(score) + " into " + BaseName(out) + "\n" + musicxml::ReportText(report);
    fwrite(summary.data(), 1, summary.size(), stdout);
    return kDone;
}
