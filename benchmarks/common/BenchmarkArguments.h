#pragma once

#include "benchmarks/common/Quick.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace qvbench {

// Google Benchmark's arguments read, with a short minimum time per benchmark in a quick run
// (a "--benchmark_min_time" given on the command line comes later and wins); false, with the
// library's message, when an argument is unknown.
inline bool InitializeBenchmark(int* argc, char** argv) {
    static char quickTime[] = "--benchmark_min_time=0.01";
    // The library may keep pointers into the arguments: they live as long as the program.
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + *argc);
    if (Quick() && !arguments.empty()) {
        arguments.insert(arguments.begin() + 1, quickTime);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

} // namespace qvbench
