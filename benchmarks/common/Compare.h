#pragma once

#include "benchmarks/common/Quick.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Our code against a reference, measured side by side: the two sides run in alternating
// samples (ours, theirs, ours, theirs, ...), so that a machine that slows down or speeds up
// during the run affects both alike, and each side's median sample counts. The result is a
// speed ratio, ours over theirs: above 1 means ours is faster.
//
// Every program prints one line per comparison, "ratio NAME = X (goal >= G)", which
// scripts and people can read alike.
namespace qvbench {

// Runs the side's work the given number of times.
using Work = std::function<void(std::size_t iterations)>;

struct Options {
    int samples = 9;
    // Each sample runs about this long (iterations are calibrated per side).
    double sampleSeconds = 0.05;
    // Iterations per sample when the work has a fixed size (no calibration); 0 calibrates.
    std::size_t fixedIterations = 0;
};

struct Result {
    double oursSeconds = 0;   // per iteration, median of the samples
    double theirsSeconds = 0; // per iteration, median of the samples
    // Theirs over ours, the median of the ratios of samples taken one after the other: a pair
    // shares the machine's state of the moment, so a machine whose speed wanders (a shared
    // virtual machine) moves both of its samples alike and not the ratio.
    double pairedRatio = 0;
    [[nodiscard]] double ratio() const { return pairedRatio; }
};

namespace detail {

inline double Seconds(const Work& work, std::size_t iterations) {
    const auto start = std::chrono::steady_clock::now();
    work(iterations);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::size_t Calibrate(const Work& work, double sampleSeconds) {
    std::size_t iterations = 1;
    for (;;) {
        const double took = Seconds(work, iterations);
        if (took >= sampleSeconds / 4 || iterations >= (std::size_t{1} << 40)) {
            const double perIteration = took / static_cast<double>(iterations);
            const double wanted = perIteration > 0 ? sampleSeconds / perIteration : 1;
            return std::max<std::size_t>(1, static_cast<std::size_t>(wanted));
        }
        iterations *= 4;
    }
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// "--quick" on the command line shortens every comparison, as a quick run does.
inline bool& QuickFlag() {
    static bool quick = false;
    return quick;
}

} // namespace detail

// Reads the options this header understands ("--quick") from the command line; the others are
// left for the program.
inline void ParseArguments(int argc, char** argv) {
    for (int n = 1; n < argc; ++n) {
        if (std::string_view(argv[n]) == "--quick") {
            detail::QuickFlag() = true;
        }
    }
}

inline Result Compare(const Work& ours, const Work& theirs, Options options = {}) {
    if (detail::QuickFlag() || Quick()) {
        options.samples = std::min(options.samples, 3);
        options.sampleSeconds = std::min(options.sampleSeconds, 0.01);
    }
    // A first run of each warms caches and allocators; it is not counted.
    ours(1);
    theirs(1);
    const std::size_t oursIterations = options.fixedIterations != 0
                                           ? options.fixedIterations
                                           : detail::Calibrate(ours, options.sampleSeconds);
    const std::size_t theirsIterations = options.fixedIterations != 0
                                             ? options.fixedIterations
                                             : detail::Calibrate(theirs, options.sampleSeconds);
    std::vector<double> oursSamples;
    std::vector<double> theirsSamples;
    for (int sample = 0; sample < options.samples; ++sample) {
        // Alternate which side goes first, so neither always runs on a warmer machine.
        if (sample % 2 == 0) {
            oursSamples.push_back(detail::Seconds(ours, oursIterations) /
                                  static_cast<double>(oursIterations));
            theirsSamples.push_back(detail::Seconds(theirs, theirsIterations) /
                                    static_cast<double>(theirsIterations));
        } else {
            theirsSamples.push_back(detail::Seconds(theirs, theirsIterations) /
                                    static_cast<double>(theirsIterations));
            oursSamples.push_back(detail::Seconds(ours, oursIterations) /
                                  static_cast<double>(oursIterations));
        }
    }
    std::vector<double> ratios;
    for (std::size_t n = 0; n < oursSamples.size(); ++n) {
        if (oursSamples[n] > 0) {
            ratios.push_back(theirsSamples[n] / oursSamples[n]);
        }
    }
    return Result{detail::Median(oursSamples), detail::Median(theirsSamples),
                  detail::Median(std::move(ratios))};
}

// The one line per comparison, with both sides' times beside it.
inline void PrintRatio(const std::string& name, const Result& result, double goal,
                       const char* unit = "per iteration") {
    std::printf("ratio %s = %.2f (goal >= %.2f)   ours %.3f us, theirs %.3f us %s\n", name.c_str(),
                result.ratio(), goal, result.oursSeconds * 1e6, result.theirsSeconds * 1e6, unit);
    std::fflush(stdout);
}

// Keeps the compiler from dropping a result.
template <typename T>
inline void Keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

} // namespace qvbench
