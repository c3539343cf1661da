// Fuzz entry point for the MusicXML import. Whatever the bytes, the import
// either refuses them with a message of bounded size or makes a document
// that writes out as a score file, and that file reads back and writes out
// again to the same text. Any other outcome, and any sanitizer report, is a
// finding.
//
// Built two ways: with libFuzzer (scripts/fuzz.sh musicxml-import) for long
// runs, and with corpus_main.cpp as an ordinary test that feeds it every file
// of tests/fuzz/musicxml-corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "documents/musicxml/musicxml_import.h"
#include "documents/scorefile/score_file.h"
#include "pdk/notavo_records.h"

namespace {

// Longer than any refusal: a place, a reason and quoted input cut short.
constexpr size_t kLongestMessage = 1024;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    fprintf(stderr, "MusicXML import fuzzing: %s\n%.2000s\n", what, detail.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    simhost::Document document;
    musicxml::ImportReport report;
    std::string error;
    if (!musicxml::ImportMusicXml(std::string(reinterpret_cast<const char*>(data), size), "fuzz.musicxml", document,
                                  report, error)) {
        if (error.empty()) Finding("refused without a message", std::string(reinterpret_cast<const char*>(data), size));
        if (error.size() > kLongestMessage) Finding("message too long", error);
        return 0;
    }
    const std::set<uint32_t> tags{NX_TAG_CLEF_DEF};
    const std::string written = scorefile::WriteScore(document, tags);
    simhost::Document reread;
    if (!scorefile::ReadScore(written, "imported.json", reread, error)) Finding("imported document refused", error);
    if (scorefile::WriteScore(reread, tags) != written) Finding("imported document reads back differently", written);
    musicxml::ReportText(report);
    return 0;
}
