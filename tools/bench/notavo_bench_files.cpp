// notavo-bench-files: measures reading and writing score files on generated
// scores of several sizes (see score_generator.h), and prints a table of what
// it measured.
//
// For every size, the generated document is written to a score file, and in
// the same process, over that file:
// - the floor: the JSON library's event interface (sax_parse) with a handler
//   that does nothing, fed as the score-file reader is fed: the same parser,
//   over the file read in the reader's chunks (ChunkedText), so that read /
//   floor is what the reader adds to the parse. Beside it, the same parse
//   over the mapped file, which saves the copy of the file's bytes that
//   reading it in chunks takes;
// - the CPU time of scorefile::ReadScoreFile over the file, and its ratio to
//   the floor;
// - the heap of the document read, and the peak of the heap during the read
//   (the document included), as counted by bench_measure.h;
// - the CPU time of scorefile::WriteScore to the file, and the peak of the heap
//   beyond the document while it writes.
// Times and heap figures are medians of several runs (how many:
// bench::RunsForSize), as in notavo-bench.
//
// A second table reads records of one owner: 8,192 to 32,767 expressions of
// one measure against as many expressions of as many measures, in score
// files of the same shape. The reader appends each owner's next incidence;
// the two must read in about the same time, growing linearly.
//
// --keep DIR leaves the score files in DIR as score-ENTRIES.json, and
// --summary FILE writes one line per size, "ENTRIES FILE_BYTES
// DOCUMENT_HEAP_BYTES", for scripts/bench.sh, which runs notavo-sim over the
// same files.
//
// This is a benchmark, never run as a test: build it with the `bench` preset
// (scripts/bench.sh does that and runs it).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/tool_guard.h"
#include "documents/generator/score_generator.h"
#include "documents/scorefile/json_tree.h"
#include "documents/scorefile/score_file.h"
#include "simhost/document.h"
#include "tools/bench/bench_measure.h"

namespace {

// The reader's own instance of the parser.

// Takes every event of the parser and keeps nothing: what is left is the
// parser's own work, the floor of any reader built on its events.
class IgnoreEverything : public scorefile::ordered_json::json_sax_t {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const scorefile::ordered_json::exception&) override {
        return false;
    }
};

// The event parse of the file read in the reader's chunks; false when the
// file cannot be opened or is not JSON.
bool ParseFloorInChunks(const std::string& path) {
    IgnoreEverything nothing;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    scorefile::ChunkedText text(file.rdbuf());
    return scorefile::ordered_json::sax_parse(text.begin(), scorefile::ChunkedText::end(), &nothing);
}

// The event parse of the mapped file.
bool ParseFloorMapped(const std::string& path) {
    IgnoreEverything nothing;
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return false;
    struct stat status {};
    bool parsed = false;
    if (fstat(descriptor, &status) == 0 && status.st_size > 0) {
        const auto size = static_cast<size_t>(status.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (mapped != MAP_FAILED) {
            const char* text = static_cast<const char*>(mapped);
            parsed = scorefile::ordered_json::sax_parse(text, text + size, &nothing);
            munmap(mapped, size);
        }
    }
    close(descriptor);
    return parsed;
}

struct SizeResult {
    int64_t entries = 0;
    double fileBytes = 0;
    double floor = 0, mappedFloor = 0, read = 0, write = 0;
    double documentBytes = 0, readPeak = 0, writePeakBeyond = 0;
};

[[noreturn]] void Fail(const std::string& message) {
    fprintf(stderr, "notavo-bench-files: %s\n", message.c_str());
    exit(cli::kExitUsage);
}

// The CPU time of a parse of the file.
double TimedFloor(const std::string& path, bool (*parse)(const std::string&)) {
    const double begin = bench::CpuSeconds();
    if (!parse(path)) Fail(path + ": the event parse failed");
    return bench::CpuSeconds() - begin;
}

double FileBytes(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<double>(status.st_size) : 0;
}

// Writes `document` to `path`; answers the CPU time, and the heap's peak
// beyond what was held before in `peakBeyond`.
double TimedWrite(const simhost::Document& document, const std::string& path, double& peakBeyond) {
    const size_t start = bench::LiveHeapBytes();
    bench::ResetHeapPeak();
    const double begin = bench::CpuSeconds();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        scorefile::WriteScore(file, document, {});
        file.flush();
        if (!file) Fail(path + ": cannot write the score file");
    }
    const double seconds = bench::CpuSeconds() - begin;
    peakBeyond = static_cast<double>(bench::PeakHeapBytes() - start);
    return seconds;
}

SizeResult Measure(generator::GeneratorSettings settings, int runs, const std::string& path) {
    SizeResult result;
    result.entries = settings.entries;
    simhost::Document generated;
    std::string error;
    if (!generator::GenerateScore(settings, generated, error)) Fail(error);

    std::vector<double> floors, mappedFloors, reads, writes, documents, readPeaks, writePeaks;
    for (int run = 0; run < runs; ++run) {
        double writePeak = 0;
        writes.push_back(TimedWrite(generated, path, writePeak));
        writePeaks.push_back(writePeak);

        floors.push_back(TimedFloor(path, ParseFloorInChunks));
        mappedFloors.push_back(TimedFloor(path, ParseFloorMapped));

        simhost::Document document;
        const size_t start = bench::LiveHeapBytes();
        bench::ResetHeapPeak();
        const double begin = bench::CpuSeconds();
        if (!scorefile::ReadScoreFile(path, document, error)) Fail(error);
        reads.push_back(bench::CpuSeconds() - begin);
        documents.push_back(static_cast<double>(bench::LiveHeapBytes() - start));
        readPeaks.push_back(static_cast<double>(bench::PeakHeapBytes() - start));
    }
    result.fileBytes = FileBytes(path);
    result.floor = bench::Median(floors);
    result.mappedFloor = bench::Median(mappedFloors);
    result.read = bench::Median(reads);
    result.write = bench::Median(writes);
    result.documentBytes = bench::Median(documents);
    result.readPeak = bench::Median(readPeaks);
    result.writePeakBeyond = bench::Median(writePeaks);
    return result;
}

void PrintTable(const std::vector<SizeResult>& results) {
    printf(
        "| entries | score file | floor | read | read / floor | mapped floor | read / mapped floor |"
        " growth exponent (read) | document heap | read peak heap | read peak / document | write |"
        " growth exponent (write) | write peak beyond the document |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < results.size(); ++i) {
        const SizeResult& r = results[i];
        const SizeResult& before = results[i == 0 ? 0 : i - 1];
        const auto grows = [&](double SizeResult::*measure) {
            return i == 0 ? std::string("–")
                          : bench::GrowthExponent(before.*measure, r.*measure, static_cast<double>(before.entries),
                                                  static_cast<double>(r.entries));
        };
        printf("| %" PRId64
               " | %.1f MiB | %.3f s | %.3f s | %.2f× | %.3f s | %.2f× | %s | %.1f MiB | %.1f MiB | %.2f× |"
               " %.3f s | %s | %.2f MiB |\n",
               r.entries, r.fileBytes / bench::kMiB, r.floor, r.read, bench::Ratio(r.read, r.floor), r.mappedFloor,
               bench::Ratio(r.read, r.mappedFloor), grows(&SizeResult::read).c_str(), r.documentBytes / bench::kMiB,
               r.readPeak / bench::kMiB, bench::Ratio(r.readPeak, r.documentBytes), r.write,
               grows(&SizeResult::write).c_str(), r.writePeakBeyond / bench::kMiB);
    }
}

// ---- Records of one owner ----------------------------------------------------------

// A score of one staff with `records` expressions: all of measure 1 (one
// owner, incidences 0 up) or one in each of `records` measures.
simhost::Document ExpressionScore(int64_t records, bool oneOwner) {
    simhost::Document document;
    document.measureCount = static_cast<int16_t>(records);
    EDTExpression expression{};
    expression.definition = 1;
    expression.staff = 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&expression);
    for (int64_t i = 0; i < records; ++i) {
        _dataid key{};
        key.other.cmper = static_cast<uint16_t>(oneOwner ? 1 : i + 1);
        key.other.inci = static_cast<int16_t>(oneOwner ? i : 0);
        document.records.Put(NX_TAG_EXPRESSION, key, std::vector<uint8_t>(bytes, bytes + sizeof expression));
    }
    return document;
}

// The median CPU time of reading the score file at `path`.
double TimedRead(const std::string& path, int runs) {
    std::vector<double> reads;
    std::string error;
    for (int run = 0; run < runs; ++run) {
        simhost::Document document;
        const double begin = bench::CpuSeconds();
        if (!scorefile::ReadScoreFile(path, document, error)) Fail(error);
        reads.push_back(bench::CpuSeconds() - begin);
    }
    return bench::Median(reads);
}

void PrintOwnerTable(const std::string& directory, int runs) {
    printf(
        "\n| expressions | one measure: file, read | as many measures: file, read | read, one / many |"
        " growth exponent (one measure) |\n");
    printf("|---|---|---|---|---|\n");
    double earlier = 0, earlierSize = 0;
    for (int64_t records : {8192, 16384, 32767}) {
        double read[2], bytes[2];
        for (int one = 0; one < 2; ++one) {
            const std::string path = directory + (one != 0 ? "/one-owner.json" : "/many-owners.json");
            const simhost::Document document = ExpressionScore(records, one != 0);
            {
                std::ofstream file(path, std::ios::binary | std::ios::trunc);
                scorefile::WriteScore(file, document, {});
                if (!file) Fail(path + ": cannot write the score file");
            }
            bytes[one] = FileBytes(path);
            read[one] = TimedRead(path, runs);
            unlink(path.c_str());
        }
        printf("| %" PRId64 " | %.2f MiB, %.4f s | %.2f MiB, %.4f s | %.2f× | %s |\n", records, bytes[1] / bench::kMiB,
               read[1], bytes[0] / bench::kMiB, read[0], bench::Ratio(read[1], read[0]),
               earlier == 0
                   ? "–"
                   : bench::GrowthExponent(earlier, read[1], earlierSize, static_cast<double>(records)).c_str());
        earlier = read[1];
        earlierSize = static_cast<double>(records);
    }
}

void WriteSummary(const std::string& path, const std::vector<SizeResult>& results) {
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) Fail(path + ": cannot write the summary");
    for (const SizeResult& r : results) {
        fprintf(file, "%" PRId64 " %.0f %.0f\n", r.entries, r.fileBytes, r.documentBytes);
    }
    if (fclose(file) != 0) Fail(path + ": cannot write the summary");
}

int BenchFiles(int argc, char** argv, cli::ToolStage& stage) {
    const char* usage =
        "usage: notavo-bench-files [--sizes 10000,100000,1000000] [--repeat 3] [--seed 1]\n"
        "                          [--keep DIR] [--summary FILE]\n"
        "Exit codes: 0 done, 2 usage or a failed measure, " NOTAVO_EXIT_STOPPED_TEXT ".\n";
    bench::SizeOptions options;
    std::string keep, summary;
    for (int i = 1; i < argc; ++i) {
        const bench::OptionRead read = bench::ReadSizeOption(argc, argv, i, options);
        bool understood = read == bench::OptionRead::Read;
        // The options of this benchmark, each with a value.
        if (read == bench::OptionRead::NotOurs && i + 1 < argc) {
            const std::string option = argv[i];
            const std::string value = argv[++i];
            understood = true;
            if (option == "--keep") {
                keep = value;
            } else if (option == "--summary") {
                summary = value;
            } else {
                understood = false;
            }
        }
        if (!understood) {
            fputs(usage, stderr);
            return cli::kExitUsage;
        }
    }
    char scratch[] = "/tmp/notavo-bench-files-XXXXXX";
    const bool ownDirectory = keep.empty();
    if (ownDirectory && mkdtemp(scratch) == nullptr) Fail("cannot make a scratch folder");
    const std::string directory = ownDirectory ? std::string(scratch) : keep;

    std::vector<SizeResult> results;
    for (int64_t entries : options.sizes) {
        generator::GeneratorSettings settings;
        settings.entries = entries;
        settings.seed = static_cast<uint32_t>(options.seed);
        const std::string path = directory + "/score-" + std::to_string(entries) + ".json";
        stage.Set(path, "measuring the score file");
        results.push_back(Measure(settings, bench::RunsForSize(entries, options.repeat), path));
        if (ownDirectory) unlink(path.c_str());
        fprintf(stderr, "notavo-bench-files: %" PRId64 " entries measured\n", entries);
    }
    PrintTable(results);
    stage.Set(directory, "measuring records of one owner");
    PrintOwnerTable(directory, static_cast<int>(std::max<int64_t>(options.repeat, 1)));
    if (ownDirectory) rmdir(directory.c_str());
    if (!summary.empty()) WriteSummary(summary, results);
    return cli::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    cli::ToolStage stage;
    return cli::RunGuarded("notavo-bench-files", stage, [&] { return BenchFiles(argc, argv, stage); });
}
