/*
 * Makes Salsa20 key stream for several consecutive blocks at once and XORs it into the data. Each
 * vector register holds the same state word of four or eight blocks, so one pass through the
 * rounds advances them all; the lanes differ only in their block counter. After the rounds the
 * words are transposed back into block order and stored. Each kernel takes whole groups only and
 * leaves the counter at the next unmade block, so a smaller kernel or the scalar code can go on
 * from there. On other processors the kernels do no blocks at all.
 */
#include "core/libcommon/Salsa20Kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Uses the same condition as the vector cases in KernelAvailable; the two must agree, or a kernel
// could be reported as available and still do nothing.
#define QV_SALSA20_X86 1
#endif

namespace salsa20::detail {

#if defined(QV_SALSA20_X86)

namespace {

// The 64-bit block counter of the lane'th block from now, split into its two words.
inline std::uint64_t Counter(const std::uint32_t input[16]) {
    // Joins words 8 (low) and 9 (high) so that adding a lane number carries between them.
    return std::uint64_t(input[8]) | (std::uint64_t(input[9]) << 32);
}

inline void SetCounter(std::uint32_t input[16], std::uint64_t counter) {
    input[8] = std::uint32_t(counter);
    input[9] = std::uint32_t(counter >> 32);
}

// ---- Four blocks at a time: x[i] holds word i of four consecutive blocks. ----

template <int kBits>
inline __m128i Rotate(__m128i v) {
    // SSE2 has no rotate instruction, so two shifts are joined: for 7 bits, left by 7 and right by
    // 25. The count is a template parameter because it must be a compile-time constant.
    return _mm_or_si128(_mm_slli_epi32(v, kBits), _mm_srli_epi32(v, 32 - kBits));
}

// The same four steps as the scalar quarter round, done in all lanes at once; each step needs the
// result of the one before.
inline void Quarter(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    b = _mm_xor_si128(b, Rotate<7>(_mm_add_epi32(a, d)));
    c = _mm_xor_si128(c, Rotate<9>(_mm_add_epi32(b, a)));
    d = _mm_xor_si128(d, Rotate<13>(_mm_add_epi32(c, b)));
    a = _mm_xor_si128(a, Rotate<18>(_mm_add_epi32(d, c)));
}

// Words w..w+3 of the four blocks, transposed so that each register holds one block's words,
// XORed with the input and stored.
inline void Store4(const __m128i x[16], int w, const std::uint8_t* in, std::uint8_t* out) {
    // For w = 0, t0 holds words 0 and 1 of block 0, then of block 1, and t1 holds words 2 and 3
    // likewise. Joining their low halves gives words 0-3 of block 0, and their high halves those
    // of block 1; t2 and t3 give blocks 2 and 3.
    const __m128i t0 = _mm_unpacklo_epi32(x[w], x[w + 1]);
    const __m128i t1 = _mm_unpacklo_epi32(x[w + 2], x[w + 3]);
    const __m128i t2 = _mm_unpackhi_epi32(x[w], x[w + 1]);
    const __m128i t3 = _mm_unpackhi_epi32(x[w + 2], x[w + 3]);
    const __m128i blocks[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                               _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
    for (int b = 0; b < 4; ++b) {
        // Blocks lie 64 bytes apart and words 4 bytes, so block 2 with w = 8 starts at byte 160.
        const auto* from = reinterpret_cast<const __m128i*>(in + 64 * b + 4 * w);
        auto* to = reinterpret_cast<__m128i*>(out + 64 * b + 4 * w);
        // The input is loaded before the store to the same offset, so in and out may be the same
        // buffer. The unaligned forms put no demand on the caller's pointers.
        _mm_storeu_si128(to, _mm_xor_si128(blocks[b], _mm_loadu_si128(from)));
    }
}

// ---- Eight blocks at a time with 256-bit registers. ----

template <int kBits>
__attribute__((target("avx2"))) inline __m256i Rotate8(__m256i v) {
    // AVX2 also lacks a rotate for 32-bit lanes, hence the pair of shifts.
    return _mm256_or_si256(_mm256_slli_epi32(v, kBits), _mm256_srli_epi32(v, 32 - kBits));
}

__attribute__((target("avx2"))) inline void Quarter8(__m256i& a, __m256i& b, __m256i& c,
                                                     __m256i& d) {
    b = _mm256_xor_si256(b, Rotate8<7>(_mm256_add_epi32(a, d)));
    c = _mm256_xor_si256(c, Rotate8<9>(_mm256_add_epi32(b, a)));
    d = _mm256_xor_si256(d, Rotate8<13>(_mm256_add_epi32(c, b)));
    a = _mm256_xor_si256(a, Rotate8<18>(_mm256_add_epi32(d, c)));
}

__attribute__((target("avx2,avx512f,avx512vl"))) inline void QuarterRol8(__m256i& a, __m256i& b,
                                                                         __m256i& c, __m256i& d) {
    // The rotate is a single instruction here, in place of two shifts and an OR; the results equal
    // those of Quarter8.
    b = _mm256_xor_si256(b, _mm256_rol_epi32(_mm256_add_epi32(a, d), 7));
    c = _mm256_xor_si256(c, _mm256_rol_epi32(_mm256_add_epi32(b, a), 9));
    d = _mm256_xor_si256(d, _mm256_rol_epi32(_mm256_add_epi32(c, b), 13));
    a = _mm256_xor_si256(a, _mm256_rol_epi32(_mm256_add_epi32(d, c), 18));
}

// As Store4, per 128-bit half: the low halves are blocks 0-3, the high halves blocks 4-7.
__attribute__((target("avx2"))) inline void Store8(const __m256i x[16], int w,
                                                   const std::uint8_t* in, std::uint8_t* out) {
    // The 256-bit unpack instructions work within each 128-bit half and never cross between them,
    // which is why blocks b and b + 4 end up in the same register.
    const __m256i t0 = _mm256_unpacklo_epi32(x[w], x[w + 1]);
    const __m256i t1 = _mm256_unpacklo_epi32(x[w + 2], x[w + 3]);
    const __m256i t2 = _mm256_unpackhi_epi32(x[w], x[w + 1]);
    const __m256i t3 = _mm256_unpackhi_epi32(x[w + 2], x[w + 3]);
    const __m256i blocks[4] = {_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1),
                               _mm256_unpacklo_epi64(t2, t3), _mm256_unpackhi_epi64(t2, t3)};
    for (int b = 0; b < 4; ++b) {
        const __m128i halves[2] = {_mm256_castsi256_si128(blocks[b]),
                                   _mm256_extracti128_si256(blocks[b], 1)};
        for (int h = 0; h < 2; ++h) {
            // With b = 1, h = 1 and w = 8 this is block 5, words 8-11, at byte 64 * 5 + 32 = 352.
            const std::size_t at = std::size_t(64 * (b + 4 * h) + 4 * w);
            const auto* from = reinterpret_cast<const __m128i*>(in + at);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                             _mm_xor_si128(halves[h], _mm_loadu_si128(from)));
        }
    }
}

} // namespace

std::size_t BlocksSse2(std::uint32_t input[16], const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks) {
    std::size_t done = 0;
    __m128i start[16];
    for (int i = 0; i < 16; ++i) {
        // Every lane gets the same word; words 8 and 9 are replaced for each group below.
        start[i] = _mm_set1_epi32(int(input[i]));
    }
    // done never passes blocks, so the unsigned subtraction cannot wrap. Seven blocks give one
    // group and a return value of 4.
    for (; blocks - done >= 4; done += 4) {
        const std::uint64_t counter = Counter(input);
        std::uint32_t low[4];
        std::uint32_t high[4];
        for (int lane = 0; lane < 4; ++lane) {
            // The sum is made in 64 bits before it is split, so a carry reaches the right lanes:
            // from 0xFFFFFFFE the low words are 0xFFFFFFFE, 0xFFFFFFFF, 0, 1 and the high words 0,
            // 0, 1, 1.
            low[lane] = std::uint32_t(counter + std::uint64_t(lane));
            high[lane] = std::uint32_t((counter + std::uint64_t(lane)) >> 32);
        }
        start[8] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
        start[9] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
        __m128i x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = start[i];
        }
        for (int round = 0; round < 20; round += 2) {
            // The first four calls mix the columns and the next four the rows. The order of the
            // indexes must match the scalar block function, or the kernels would give different
            // bytes.
            Quarter(x[0], x[4], x[8], x[12]);
            Quarter(x[5], x[9], x[13], x[1]);
            Quarter(x[10], x[14], x[2], x[6]);
            Quarter(x[15], x[3], x[7], x[11]);
            Quarter(x[0], x[1], x[2], x[3]);
            Quarter(x[5], x[6], x[7], x[4]);
            Quarter(x[10], x[11], x[8], x[9]);
            Quarter(x[15], x[12], x[13], x[14]);
        }
        for (int i = 0; i < 16; ++i) {
            // Adds start and not input, because start holds each lane's own counter.
            x[i] = _mm_add_epi32(x[i], start[i]);
        }
        for (int w = 0; w < 16; w += 4) {
            Store4(x, w, in + 64 * done, out + 64 * done);
        }
        // Written back after each group, since the next group and the caller's following kernel
        // both read the counter from input.
        SetCounter(input, counter + 4);
    }
    return done;
}

__attribute__((target("avx2"))) std::size_t
BlocksAvx2(std::uint32_t input[16], const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    std::size_t done = 0;
    __m256i start[16];
    for (int i = 0; i < 16; ++i) {
        start[i] = _mm256_set1_epi32(int(input[i]));
    }
    // Up to seven blocks may be left over: 15 blocks give one group and a return value of 8.
    for (; blocks - done >= 8; done += 8) {
        const std::uint64_t counter = Counter(input);
        std::uint32_t low[8];
        std::uint32_t high[8];
        for (int lane = 0; lane < 8; ++lane) {
            // Eight consecutive counters, one for each lane, with the carry worked out separately
            // for each.
            low[lane] = std::uint32_t(counter + std::uint64_t(lane));
            high[lane] = std::uint32_t((counter + std::uint64_t(lane)) >> 32);
        }
        start[8] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low));
        start[9] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high));
        __m256i x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = start[i];
        }
        for (int round = 0; round < 20; round += 2) {
            Quarter8(x[0], x[4], x[8], x[12]);
            Quarter8(x[5], x[9], x[13], x[1]);
            Quarter8(x[10], x[14], x[2], x[6]);
            Quarter8(x[15], x[3], x[7], x[11]);
            Quarter8(x[0], x[1], x[2], x[3]);
            Quarter8(x[5], x[6], x[7], x[4]);
            Quarter8(x[10], x[11], x[8], x[9]);
            Quarter8(x[15], x[12], x[13], x[14]);
        }
        for (int i = 0; i < 16; ++i) {
            x[i] = _mm256_add_epi32(x[i], start[i]);
        }
        // Each call stores sixteen bytes of all eight blocks, so four calls complete the 512 bytes
        // of the group.
        for (int w = 0; w < 16; w += 4) {
            Store8(x, w, in + 64 * done, out + 64 * done);
        }
        SetCounter(input, counter + 8);
    }
    return done;
}

// The same with the processor's rotate instruction and twice the registers.
__attribute__((target("avx2,avx512f,avx512vl"))) std::size_t BlocksAvx512(std::uint32_t input[16],
                                                                          const std::uint8_t* in,
                                                                          std::uint8_t* out,
                                                                          std::size_t blocks) {
    std::size_t done = 0;
    __m256i start[16];
    for (int i = 0; i < 16; ++i) {
        start[i] = _mm256_set1_epi32(int(input[i]));
    }
    // The registers are 256 bits wide here too, so the group stays at eight blocks and Store8
    // serves both kernels.
    for (; blocks - done >= 8; done += 8) {
        const std::uint64_t counter = Counter(input);
        std::uint32_t low[8];
        std::uint32_t high[8];
        for (int lane = 0; lane < 8; ++lane) {
            low[lane] = std::uint32_t(counter + std::uint64_t(lane));
            high[lane] = std::uint32_t((counter + std::uint64_t(lane)) >> 32);
        }
        start[8] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low));
        start[9] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high));
        __m256i x[16];
        for (int i = 0; i < 16; ++i) {
            x[i] = start[i];
        }
        for (int round = 0; round < 20; round += 2) {
            // Index order as in BlocksAvx2; a change to one round schedule must be made in all of
            // them.
            QuarterRol8(x[0], x[4], x[8], x[12]);
            QuarterRol8(x[5], x[9], x[13], x[1]);
            QuarterRol8(x[10], x[14], x[2], x[6]);
            QuarterRol8(x[15], x[3], x[7], x[11]);
            QuarterRol8(x[0], x[1], x[2], x[3]);
            QuarterRol8(x[5], x[6], x[7], x[4]);
            QuarterRol8(x[10], x[11], x[8], x[9]);
            QuarterRol8(x[15], x[12], x[13], x[14]);
        }
        for (int i = 0; i < 16; ++i) {
            x[i] = _mm256_add_epi32(x[i], start[i]);
        }
        for (int w = 0; w < 16; w += 4) {
            Store8(x, w, in + 64 * done, out + 64 * done);
        }
        // Moves past the eight blocks just stored; key stream for a counter value must not be used
        // twice.
        SetCounter(input, counter + 8);
    }
    return done;
}

#else

// Reporting no blocks done leaves the counter and buffers alone, so EncryptWith makes the whole
// text with its scalar loop.
std::size_t BlocksSse2(std::uint32_t* /*input*/, const std::uint8_t* /*in*/, std::uint8_t* /*out*/,
                       std::size_t /*blocks*/) {
    return 0;
}

std::size_t BlocksAvx2(std::uint32_t* /*input*/, const std::uint8_t* /*in*/, std::uint8_t* /*out*/,
                       std::size_t /*blocks*/) {
    return 0;
}

// These stand-alone versions keep the calls in EncryptWith linking on processors without the x86
// instructions.
std::size_t BlocksAvx512(std::uint32_t* /*input*/, const std::uint8_t* /*in*/,
                         std::uint8_t* /*out*/, std::size_t /*blocks*/) {
    return 0;
}

#endif

} // namespace salsa20::detail
