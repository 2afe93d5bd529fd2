#pragma once

#include "core/libcommon/Salsa20.h"

#include <cstddef>
#include <cstdint>

// The ways the cipher can make its key stream: one block at a time in plain C++, or several
// blocks at once with the processor's vector instructions. All give the same bytes; the
// fastest one the processor offers is chosen once, at the first call.
namespace salsa20 {

enum class Kernel {
    Scalar, // one 64-byte block at a time
    Sse2,   // four blocks at a time
    Avx2,   // eight blocks at a time
    Avx512, // eight blocks at a time, with the rotate instruction of AVX-512VL
};

// Whether this processor (and this build) can run the kernel.
[[nodiscard]] bool KernelAvailable(Kernel kernel);
// The kernel that Salsa20_EncryptBytes uses.
[[nodiscard]] Kernel ChosenKernel();

// Salsa20_EncryptBytes with the given kernel, which must be available.
void EncryptWith(Kernel kernel, Salsa20Context& context, const std::uint8_t* in, std::uint8_t* out,
                 std::uint32_t length);

namespace detail {
// XORs whole groups of blocks (4 with SSE2, 8 with AVX2 and AVX-512) of key stream into out,
// advancing the block counter; returns how many blocks were done (a multiple of the group size, at
// most blocks).
std::size_t BlocksSse2(std::uint32_t input[16], const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks);
std::size_t BlocksAvx2(std::uint32_t input[16], const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks);
std::size_t BlocksAvx512(std::uint32_t input[16], const std::uint8_t* in, std::uint8_t* out,
                         std::size_t blocks);
} // namespace detail

} // namespace salsa20
