#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A quick run of a benchmark program: a few iterations of everything, to show that it can
// still run (its set-up works and every side gives a figure), not how fast it is. Asked for
// with QV_BENCH_QUICK=1 in the environment (the "bench" tests and scripts/bench --quick set
// it), so that programs with their own arguments need no new one.
namespace qvbench {

[[nodiscard]] inline bool Quick() {
    const char* value = std::getenv("QV_BENCH_QUICK");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// The full run's count, or the quick run's.
template <typename T>
[[nodiscard]] T FullOrQuick(T full, T quick) {
    return Quick() ? quick : full;
}

// A set-up that failed: the program cannot give its figures. Said on stderr in one line that
// names the program, and the program ends with status 1.
[[noreturn]] inline void SetupFailed(const char* program, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: set-up failed: %s\n", program, what.c_str());
    std::exit(1);
}

} // namespace qvbench
