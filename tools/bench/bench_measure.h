// The benchmarks' room (tools/bench/, namespace bench).
//
// What the benchmark programs measure with: the heap of the whole process,
// the process's CPU clock, medians of repeated runs, and the list of score
// sizes given on their command lines.
//
// Heap accounting: bench_measure.cpp replaces the global operator new and
// delete of the program that links it, so that every allocation made through
// them is counted, a plug-in's included when the program exports the
// operators (ENABLE_EXPORTS): live bytes (as malloc_usable_size reports
// them) and their peak since the last ResetHeapPeak. Allocations made with
// malloc directly are not counted. Linux only (malloc_usable_size); not
// thread-safe, as the benchmarks run on one thread.
#ifndef TOOLS_BENCH_BENCH_MEASURE_H
#define TOOLS_BENCH_BENCH_MEASURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr double kMiB = 1024.0 * 1024.0;

// Bytes of the heap held now through operator new.
size_t LiveHeapBytes();
// The highest LiveHeapBytes since the last ResetHeapPeak (or the start).
size_t PeakHeapBytes();
// Starts a new peak from the bytes held now.
void ResetHeapPeak();

// CPU seconds the process has used (all threads).
double CpuSeconds();

// part / whole; 0 where there is no whole to compare with.
inline double Ratio(double part, double whole) { return whole > 0 ? part / whole : 0; }

// The median of the values; 0 for none.
double Median(std::vector<double> values);

// A comma-separated list of positive sizes ("10000,100000"); empty when the
// text is not one.
std::vector<int64_t> ParseSizes(const std::string& text);

// The options every benchmark takes: the sizes of the generated scores, the
// least number of runs per size, and the generator's seed.
struct SizeOptions {
    std::vector<int64_t> sizes{10000, 100000, 1000000};
    int64_t repeat = 3;
    int64_t seed = 1;
};
enum class OptionRead { NotOurs, Read, Refused };
// Reads argv[index] and its value when it is --sizes, --repeat or --seed
// (index then moves to the value): Read, or Refused for a value out of range.
// NotOurs, index unchanged, for anything else.
OptionRead ReadSizeOption(int argc, char** argv, int& index, SizeOptions& options);

// How many runs to measure a size with: at least `repeat`, and at least as
// many as make a million entries in all, since a single run over a small
// score lasts a few milliseconds and one disturbed run would move the median
// of three.
int RunsForSize(int64_t entries, int64_t repeat);

// log(later / earlier) / log(laterSize / earlierSize) as text with two
// decimals: how a measure grows with the size ("–" when either is not
// positive).
std::string GrowthExponent(double earlier, double later, double earlierSize, double laterSize);

}  // namespace bench

#endif
