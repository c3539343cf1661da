/*
 * Counts every allocation made through the global operator new and delete, and supplies the small
 * measuring helpers the benchmark programs share. The replaced operators go to malloc and free,
 * and they keep two counters in step: live bytes and the peak of live bytes. Only CountedAllocate,
 * CountedRelease and ResetHeapPeak change those counters. The bench functions read them, read the
 * process CPU clock, take medians, parse the size options and turn two timings into a growth
 * exponent.
 */
#include "tools/bench/bench_measure.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "cli/command_line.h"

namespace {
// Both counters are in malloc_usable_size bytes, not requested bytes, so a release subtracts
// exactly what its allocation added and live bytes return to their starting value once everything
// is freed.
size_t g_liveBytes = 0;
size_t g_peakBytes = 0;

void* CountedAllocate(size_t size) {
    // A zero-byte request still gets a real block, so operator new never answers null for size 0.
    void* block = malloc(size == 0 ? 1 : size);
    // Failure is reported the way operator new must report it, by throwing, so callers never see a
    // null block.
    if (block == nullptr) throw std::bad_alloc();
    // The usable size can exceed the request (a 10-byte new may count more), so the counts show
    // what the heap really holds rather than what was asked for.
    g_liveBytes += malloc_usable_size(block);
    g_peakBytes = std::max(g_peakBytes, g_liveBytes);
    return block;
}

void CountedRelease(void* block) {
    // Deleting a null pointer must leave the count untouched, because there is no block whose
    // usable size could be read.
    if (block == nullptr) return;
    g_liveBytes -= malloc_usable_size(block);
    free(block);
}
}  // namespace

// Default visibility, so that a program built with ENABLE_EXPORTS hands these
// to the plug-ins it loads.
__attribute__((visibility("default"))) void* operator new(size_t size) { return CountedAllocate(size); }
__attribute__((visibility("default"))) void* operator new[](size_t size) { return CountedAllocate(size); }
__attribute__((visibility("default"))) void operator delete(void* block) noexcept { CountedRelease(block); }
__attribute__((visibility("default"))) void operator delete[](void* block) noexcept { CountedRelease(block); }
// The sized forms ignore the size argument and subtract the block's usable size, the same figure
// its allocation added.
__attribute__((visibility("default"))) void operator delete(void* block, size_t) noexcept { CountedRelease(block); }
__attribute__((visibility("default"))) void operator delete[](void* block, size_t) noexcept { CountedRelease(block); }

namespace bench {

size_t LiveHeapBytes() { return g_liveBytes; }
size_t PeakHeapBytes() { return g_peakBytes; }
// Starting the peak from the bytes held now means PeakHeapBytes() minus LiveHeapBytes() read at
// this moment is the most a later stretch of work added on top.
void ResetHeapPeak() { g_peakBytes = g_liveBytes; }

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Takes the values by copy, so sorting does not reorder the caller's vector; {3,1,2} gives 2, and
// {4,1,3,2} gives (2+3)/2 = 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<int64_t> ParseSizes(const std::string& text) {
    std::vector<int64_t> sizes;
    size_t start = 0;
    // The loop runs while start is at or before the end, so text ending in a comma still hands its
    // empty last part to ParseNumber; "10,20" is read as the parts "10" and "20".
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int64_t value = 0;
        // One part that is refused or below 1 discards the parts already read and answers empty,
        // which callers take as an invalid list.
        if (!cli::ParseNumber(part, 1, std::numeric_limits<int64_t>::max(), value)) return {};
        sizes.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return sizes;
}

OptionRead ReadSizeOption(int argc, char** argv, int& index, SizeOptions& options) {
    const std::string option = argv[index];
    const bool known = option == "--sizes" || option == "--repeat" || option == "--seed";
    // A known option with no following argument is Refused and leaves index where it was. Any
    // other argument is NotOurs, so the caller can treat it as a positional argument.
    if (!known || index + 1 >= argc) return known ? OptionRead::Refused : OptionRead::NotOurs;
    const std::string value = argv[++index];
    bool valid = true;
    if (option == "--sizes") {
        options.sizes = ParseSizes(value);
        valid = !options.sizes.empty();
    } else if (option == "--repeat") {
        valid = cli::ParseNumber(value, 1, 1000000, options.repeat);
    } else {
        // The seed is bounded to 32 bits because the caller narrows it to uint32_t for the
        // generator.
        valid = cli::ParseNumber(value, 0, 0xFFFFFFFFll, options.seed);
    }
    return valid ? OptionRead::Read : OptionRead::Refused;
}

int RunsForSize(int64_t entries, int64_t repeat) {
    // This is a ceiling division, so sizes must be positive (ParseSizes allows only 1 and up). For
    // 10000 entries it gives 100 runs, which outweighs a repeat of 3. For 1000000 entries it gives
    // 1, so the repeat of 3 wins. The 1000000 cap keeps the int cast in range.
    const int64_t runsForAMillion = (1000000 + entries - 1) / entries;
    return static_cast<int>(std::min<int64_t>(std::max(repeat, runsForAMillion), 1000000));
}

std::string GrowthExponent(double earlier, double later, double earlierSize, double laterSize) {
    // Equal sizes would divide by log(1) = 0, and non-positive values have no logarithm, so all of
    // these cases show a dash.
    if (earlier <= 0 || later <= 0 || earlierSize <= 0 || laterSize <= 0 || earlierSize == laterSize) return "–";
    char text[32];
    // For example, 1 s at 10000 entries and 10 s at 100000 entries give log(10)/log(10) = "1.00",
    // which is linear growth.
    snprintf(text, sizeof text, "%.2f", std::log(later / earlier) / std::log(laterSize / earlierSize));
    return text;
}

}  // namespace bench
