// Our MD5 and Salsa20 against the system's libraries on 1 KiB and 1 MiB. After the usual
// table the program prints, for each size, our time divided by theirs.

#include "benchmarks/common/Ratios.h"
#include "core/libcommon/Md5.h"
#include "core/libcommon/Salsa20.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::array<uint8_t, 32> kKey = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                          23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
constexpr std::array<uint8_t, 8> kIv = {8, 7, 6, 5, 4, 3, 2, 1};

struct Size {
    const char* label;
    std::size_t bytes;
};
constexpr Size kSizes[] = {{"1KiB", 1024}, {"1MiB", 1024 * 1024}};

std::vector<uint8_t> input(std::size_t size) {
    std::vector<uint8_t> data(size);
    for (std::size_t n = 0; n < size; ++n) {
        data[n] = uint8_t(n * 29 + 3);
    }
    return data;
}

void md5Ours(benchmark::State& state, std::size_t size) {
    const std::vector<uint8_t> data = input(size);
    std::array<uint8_t, 16> digest{};
    for (auto _ : state) {
        MD5Digest(data.data(), int(data.size()), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void md5OpenSsl(benchmark::State& state, std::size_t size) {
    const std::vector<uint8_t> data = input(size);
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    for (auto _ : state) {
        if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) {
            state.SkipWithError("EVP_Digest failed");
            return;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void salsaOurs(benchmark::State& state, std::size_t size) {
    const std::vector<uint8_t> data = input(size);
    std::vector<uint8_t> out(size);
    Salsa20Context context;
    for (auto _ : state) {
        Salsa20_KeySetup(context, kKey.data(), 256);
        Salsa20_IVSetup(context, kIv.data());
        Salsa20_EncryptBytes(context, data.data(), out.data(), uint32_t(size));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void salsaSodium(benchmark::State& state, std::size_t size) {
    const std::vector<uint8_t> data = input(size);
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        crypto_stream_salsa20_xor(out.data(), data.data(), size, kIv.data(), kKey.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

struct Comparison {
    const char* algorithm;
    const char* theirs;
    void (*ourFunction)(benchmark::State&, std::size_t);
    void (*theirFunction)(benchmark::State&, std::size_t);
};

const Comparison kComparisons[] = {
    {"MD5", "OpenSSL", md5Ours, md5OpenSsl},
    {"Salsa20", "libsodium", salsaOurs, salsaSodium},
};

std::string name(const char* algorithm, const char* who, const Size& size) {
    return std::string(algorithm) + "/" + who + "/" + size.label;
}

std::string microseconds(double seconds) {
    char text[32] = {};
    std::snprintf(text, sizeof text, "%10.2f us", seconds * 1e6);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) {
        std::fprintf(stderr, "libsodium could not start\n");
        return 1;
    }
    for (const Comparison& c : kComparisons) {
        for (const Size& size : kSizes) {
            benchmark::RegisterBenchmark(name(c.algorithm, "ours", size).c_str(), c.ourFunction,
                                         size.bytes);
            benchmark::RegisterBenchmark(name(c.algorithm, c.theirs, size).c_str(), c.theirFunction,
                                         size.bytes);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    qvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nOurs against the system libraries (time per call; ratio = ours / theirs, "
                "below 1 means ours is faster)\n");
    for (const Comparison& c : kComparisons) {
        for (const Size& size : kSizes) {
            const auto times =
                reporter.ratio(name(c.algorithm, "ours", size), name(c.algorithm, c.theirs, size));
            std::printf("  %-8s %-5s ", c.algorithm, size.label);
            if (!times) {
                std::printf("not measured\n");
                continue;
            }
            std::printf("ours %s   %-9s %s   ratio %5.2f\n", microseconds(times->first).c_str(),
                        c.theirs, microseconds(times->second).c_str(), times->value());
        }
    }
    return 0;
}
