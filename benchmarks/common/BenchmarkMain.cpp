// The main of the programs made of registered benchmarks alone: the library's own, but one
// that honours a quick run (QV_BENCH_QUICK) and fails when a benchmark stopped with an error.
#include "benchmarks/common/BenchmarkArguments.h"
#include "benchmarks/common/Ratios.h"

int main(int argc, char** argv) {
    if (!qvbench::InitializeBenchmark(&argc, argv)) {
        return 1;
    }
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.exitOnFailures(argv[0]);
    return 0;
}
