// Runs the fuzz entry point over every file of the directories (or files)
// given, as a regression test without a fuzzing engine: a finding aborts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Its return value is ignored below; a finding shows only as an abort inside the call, which ends
// the whole run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Answers false only when the file cannot be opened, and that stops the run with status 1.
bool RunFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    // Reads the whole file as raw bytes; for an empty file the entry point gets size 0.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(given)) {
            // Only regular files directly inside a named directory are run; subdirectories are not
            // entered.
            for (const auto& item : std::filesystem::directory_iterator(given)) {
                if (item.is_regular_file()) files.push_back(item.path());
            }
        } else {
            files.push_back(given);
        }
        for (const auto& file : files) {
            if (!RunFile(file)) return 1;
            ++inputs;
        }
    }
    // Zero inputs (no arguments, or only empty directories) count as a failure, so a wrong corpus
    // path does not read as a pass.
    if (inputs == 0) {
        fprintf(stderr, "no corpus inputs found\n");
        return 1;
    }
    printf("%zu corpus inputs read without a finding\n", inputs);
    return 0;
}
