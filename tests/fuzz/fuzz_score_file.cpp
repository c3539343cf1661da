// Fuzz entry point for the score-file reader. Whatever the bytes, the reader
// either refuses them with a message of bounded size or accepts them; an
// accepted document must write out as a file that reads back to the same
// written text. Any other outcome, and any sanitizer report, is a finding.
//
// Built two ways: with libFuzzer (scripts/fuzz-score-file.sh) for long runs,
// and with corpus_main.cpp as an ordinary test that feeds it every file of
// tests/fuzz/corpus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "documents/scorefile/score_file.h"

namespace {

// Longer than any message with its quotes cut short (sources, pointers and
// quoted input of at most a few dozen bytes each).
constexpr size_t kLongestMessage = 1024;

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    fprintf(stderr, "score file fuzzing: %s\n%.2000s\n", what, detail.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    simhost::Document document;
    std::string error;
    std::set<uint32_t> tags;
    if (!scorefile::ReadScore(text, "fuzz.json", document, error, &tags)) {
        if (error.empty()) Finding("refused without a message", text);
        if (error.size() > kLongestMessage) Finding("message too long", error);
        return 0;
    }
    const std::string written = scorefile::WriteScore(document, tags);
    simhost::Document reread;
    if (!scorefile::ReadScore(written, "written.json", reread, error)) Finding("written document refused", error);
    if (scorefile::WriteScore(reread, tags) != written) Finding("written document reads back differently", written);
    return 0;
}
