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
#ifndef TOOLS_BENCH_MEASURE_H
#define TOOLS_BENCH_MEASURE_H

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

// The median of the values; 0 for none.
double Median(std::vector<double> values);

// A comma-separated list of positive sizes ("10000,100000"); empty when the
// text is not one.
std::vector<int64_t> ParseSizes(const std::string& text);

// log(later / earlier) / log(laterSize / earlierSize) as text with two
// decimals: how a measure grows with the size ("–" when either is not
// positive).
std::string GrowthExponent(double earlier, double later, double earlierSize, double laterSize);

}  // namespace bench

#endif
