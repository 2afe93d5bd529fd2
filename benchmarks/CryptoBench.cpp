// Our MD5 and Salsa20 against the system's libraries: OpenSSL's low-level MD5 calls and
// libsodium's Salsa20, side by side in alternating samples. One line per comparison.

#include "benchmarks/common/Compare.h"
#include "core/libcommon/Md5.h"
#include "core/libcommon/Salsa20.h"
#include "core/libcommon/Salsa20Kernels.h"

// The low-level digest calls are what the comparison is about, deprecated or not.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Each helper prepares its input outside the timed work, then gives qvbench::Compare two callables
// that repeat the same job n times, this program's code first and the library's second. Both sides
// read the same buffers, key and IV, and pass part of their result to Keep, since work with an
// unused result could be dropped by the compiler. PrintRatio then reports the pair under a name
// that tells the size. main has to start libsodium before the comparisons run.
constexpr std::array<uint8_t, 32> kKey = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                          23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
// crypto_stream_salsa20_xor reads 8 bytes here and 32 from kKey through bare pointers, so a
// shorter array would be read past its end.
constexpr std::array<uint8_t, 8> kIv = {8, 7, 6, 5, 4, 3, 2, 1};
constexpr std::size_t kMiB = 1024 * 1024;

std::vector<uint8_t> input(std::size_t size) {
    std::vector<uint8_t> data(size);
    for (std::size_t n = 0; n < size; ++n) {
        // The cast keeps the low eight bits: n = 9 gives 264, stored as 8. As 29 is odd, 256 bytes
        // in a row hold each value once.
        data[n] = uint8_t(n * 29 + 3);
    }
    return data;
}

// Absorbing a stream piece by piece: the digest state carries on between calls.
void md5Update(std::size_t piece) {
    const std::vector<uint8_t> data = input(piece);
    MD5Context ours;
    // Set up once and captured by reference, so a later sample goes on from the state the last one
    // left. Neither side is finalised, which keeps padding out of the figure.
    MD5Init(ours);
    MD5_CTX theirs;
    MD5_Init(&theirs);
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                MD5Update(ours, data.data(), data.size());
            }
            qvbench::Keep(ours.state[0]);
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                MD5_Update(&theirs, data.data(), data.size());
            }
            qvbench::Keep(theirs.A);
        });
    qvbench::PrintRatio("md5_update_" + std::to_string(piece) + "B", result, 0.95);
}

// A whole digest of a short message, as the login and the avatar names need.
void md5Digest(std::size_t size) {
    const std::vector<uint8_t> data = input(size);
    std::array<uint8_t, 16> digest{};
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                // A new context per round puts set-up and finalising into the measured time,
                // unlike in md5Update.
                MD5Context context;
                MD5Init(context);
                MD5Update(context, data.data(), data.size());
                MD5Final(context, digest);
                qvbench::Keep(digest);
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                MD5_CTX context;
                MD5_Init(&context);
                MD5_Update(&context, data.data(), data.size());
                MD5_Final(digest.data(), &context);
                qvbench::Keep(digest);
            }
        });
    qvbench::PrintRatio("md5_digest_" + std::to_string(size) + "B", result, 0.95);
}

// Bodies of the given size, each enciphered from a fresh IV as the packet writer does.
void salsa(const char* name, std::size_t size) {
    const std::vector<uint8_t> data = input(size);
    std::vector<uint8_t> out(size);
    Salsa20Context context;
    // 256 counts bits, the 32 bytes of kKey. This side sets its key once, untimed, while
    // libsodium's call takes the key anew each round.
    Salsa20_KeySetup(context, kKey.data(), 256);
    const qvbench::Result result = qvbench::Compare(
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                Salsa20_IVSetup(context, kIv.data());
                // The length narrows to 32 bits, so size must stay below 4 GiB. Input comes before
                // output here, the reverse of libsodium's order.
                Salsa20_EncryptBytes(context, data.data(), out.data(), uint32_t(size));
                qvbench::Keep(out[0]);
            }
        },
        [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                crypto_stream_salsa20_xor(out.data(), data.data(), size, kIv.data(), kKey.data());
                qvbench::Keep(out[0]);
            }
        });
    qvbench::PrintRatio(name, result, 1.0);
}

const char* kernelName(salsa20::Kernel kernel) {
    switch (kernel) {
    case salsa20::Kernel::Scalar:
        return "scalar";
    case salsa20::Kernel::Sse2:
        return "SSE2";
    case salsa20::Kernel::Avx2:
        return "AVX2";
    case salsa20::Kernel::Avx512:
        return "AVX-512VL";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    qvbench::ParseArguments(argc, argv);
    // A repeated start returns 1, which is no failure, hence the test for a negative value.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "libsodium could not start\n");
        return 1;
    }
    std::printf("MD5 against OpenSSL's MD5_Init/MD5_Update/MD5_Final; Salsa20 (%s kernel) against "
                "libsodium's crypto_stream_salsa20_xor\n",
                kernelName(salsa20::ChosenKernel()));
    md5Update(64);
    md5Update(kMiB);
    // Padding needs at least nine more bytes, so a 64-byte message costs two MD5 blocks.
    md5Digest(64);
    salsa("salsa20_512B", 512);
    salsa("salsa20_1MiB", kMiB);
    return 0;
}
