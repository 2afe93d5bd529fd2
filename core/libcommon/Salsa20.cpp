/*
 * Enciphers byte buffers with Salsa20: the setup functions fill the sixteen-word state, and the
 * data is XORed with key stream made from it. Key setup and IV setup write separate words, so
 * either can run first or be repeated alone. Encryption hands the data to the chosen vector
 * kernel, then to the scalar code for what is left over. The context is the only state carried
 * between calls, and its block counter tells the next step where the stream goes on.
 */
#include "core/libcommon/Salsa20.h"

#include "core/libcommon/ByteOrder.h"
#include "core/libcommon/Salsa20Kernels.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr char kSigma[] = "expand 32-byte k";
constexpr char kTau[] = "expand 16-byte k";

// Each line uses the word that the line before it has just changed, so the four steps must stay in
// this order.
inline void quarter(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
    b ^= fwk::RotateLeft32(a + d, 7);
    c ^= fwk::RotateLeft32(b + a, 9);
    d ^= fwk::RotateLeft32(c + b, 13);
    a ^= fwk::RotateLeft32(d + c, 18);
}

// One 64-byte block of key stream for the current counter.
void block(const uint32_t input[16], uint8_t output[64]) {
    uint32_t x[16];
    // The rounds work on a copy because the unchanged input is added back at the end.
    std::memcpy(x, input, sizeof x);
    // Ten passes of one column round and one row round make the twenty rounds.
    for (int round = 0; round < 20; round += 2) {
        // Columns.
        quarter(x[0], x[4], x[8], x[12]);
        quarter(x[5], x[9], x[13], x[1]);
        quarter(x[10], x[14], x[2], x[6]);
        quarter(x[15], x[3], x[7], x[11]);
        // Rows.
        quarter(x[0], x[1], x[2], x[3]);
        quarter(x[5], x[6], x[7], x[4]);
        quarter(x[10], x[11], x[8], x[9]);
        quarter(x[15], x[12], x[13], x[14]);
    }
    for (int n = 0; n < 16; ++n) {
        // Adding the input stops the rounds from being run backwards from the key stream to the
        // key.
        fwk::StoreLittleEndian32(output + 4 * n, x[n] + input[n]);
    }
}

void advanceCounter(uint32_t input[16]) {
    // Carries into the high word: after block 0xFFFFFFFF the low word wraps to 0 and word 9 goes
    // up by one.
    if (++input[8] == 0) {
        ++input[9];
    }
}

} // namespace

void Salsa20_KeySetup(Salsa20Context& context, const uint8_t* key, uint32_t keyBits) {
    uint32_t* input = context.input;
    const char* constants = kTau;
    const uint8_t* secondHalf = key;
    if (keyBits == 256) {
        constants = kSigma;
        secondHalf = key + 16;
    }
    for (int n = 0; n < 4; ++n) {
        input[1 + n] = fwk::LoadLittleEndian32(key + 4 * n);
        input[11 + n] = fwk::LoadLittleEndian32(secondHalf + 4 * n);
    }
    input[0] = fwk::LoadLittleEndian32(constants);
    input[5] = fwk::LoadLittleEndian32(constants + 4);
    input[10] = fwk::LoadLittleEndian32(constants + 8);
    input[15] = fwk::LoadLittleEndian32(constants + 12);
}

void Salsa20_IVSetup(Salsa20Context& context, const uint8_t* iv) {
    context.input[6] = fwk::LoadLittleEndian32(iv);
    context.input[7] = fwk::LoadLittleEndian32(iv + 4);
    context.input[8] = 0;
    context.input[9] = 0;
}

namespace salsa20 {

bool KernelAvailable(Kernel kernel) {
    switch (kernel) {
    case Kernel::Scalar:
        return true;
#if defined(__x86_64__) || defined(__i386__)
    case Kernel::Sse2:
        return __builtin_cpu_supports("sse2");
    case Kernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
        // AVX2 is tested too because this kernel also uses plain 256-bit AVX2 integer
        // instructions.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512vl");
#endif
    // On other processors the vector cases are compiled out and end here, which leaves Scalar as
    // the choice.
    default:
        return false;
    }
}

Kernel ChosenKernel() {
    static const Kernel chosen = KernelAvailable(Kernel::Avx512) ? Kernel::Avx512
                                 : KernelAvailable(Kernel::Avx2) ? Kernel::Avx2
                                 : KernelAvailable(Kernel::Sse2) ? Kernel::Sse2
                                                                 : Kernel::Scalar;
    return chosen;
}

void EncryptWith(Kernel kernel, Salsa20Context& context, const uint8_t* in, uint8_t* out,
                 uint32_t length) {
    // Whole groups of blocks go to the vector kernels; the blocks left over, and a last
    // partial block, are made one at a time.
    std::size_t done = 0;
    // With 1000 bytes and AVX2, blocks is 15: eight go to AVX2, four to SSE2, and the loop below
    // makes three whole blocks and one of 40 bytes.
    const std::size_t blocks = length / 64;
    if (kernel == Kernel::Avx512) {
        done += detail::BlocksAvx512(context.input, in, out, blocks);
    } else if (kernel == Kernel::Avx2) {
        done += detail::BlocksAvx2(context.input, in, out, blocks);
    }
    // The AVX kernels leave at most seven blocks, so this adds at most one group of four after
    // them.
    if (kernel != Kernel::Scalar) {
        done += detail::BlocksSse2(context.input, in + 64 * done, out + 64 * done, blocks - done);
    }
    in += 64 * done;
    out += 64 * done;
    // done never exceeds length / 64, so the product fits in 32 bits and the subtraction cannot
    // wrap.
    length -= uint32_t(64 * done);
    uint8_t stream[64];
    while (length > 0) {
        block(context.input, stream);
        advanceCounter(context.input);
        const uint32_t count = length < 64 ? length : 64;
        for (uint32_t n = 0; n < count; ++n) {
            out[n] = in[n] ^ stream[n];
        }
        in += count;
        out += count;
        length -= count;
    }
}

} // namespace salsa20

void Salsa20_EncryptBytes(Salsa20Context& context, const uint8_t* in, uint8_t* out,
                          uint32_t length) {
    salsa20::EncryptWith(salsa20::ChosenKernel(), context, in, out, length);
}

void Salsa20_DecryptBytes(Salsa20Context& context, const uint8_t* in, uint8_t* out,
                          uint32_t length) {
    // XORing the same key stream twice restores the data, provided the context starts with the
    // same key, IV and counter.
    Salsa20_EncryptBytes(context, in, out, length);
}

void Salsa20_KeystreamBytes(Salsa20Context& context, uint8_t* out, uint32_t length) {
    std::memset(out, 0, length);
    Salsa20_EncryptBytes(context, out, out, length);
}
