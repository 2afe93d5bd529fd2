#include "support/json/JSONBlocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace json::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Blocks kept for reuse would hide a use after free from the address sanitizer.
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif

// Sizes are kept in steps of 16 bytes up to 512: a dictionary of up to fifteen members, an
// array of up to 31 elements, a string of up to 490 bytes.
constexpr std::size_t kStep = 16;
constexpr std::size_t kLargestKept = 512;
constexpr std::size_t kSizes = kLargestKept / kStep;
constexpr std::size_t kBlocksPerSize = 64;
constexpr std::size_t kKeptBytesLimit = 64 * 1024;

constexpr std::size_t sizeIndex(std::size_t bytes) {
    return (bytes + kStep - 1) / kStep - 1;
}

constexpr std::size_t sizeOfIndex(std::size_t index) {
    return (index + 1) * kStep;
}

struct KeptBlocks {
    std::array<std::array<void*, kBlocksPerSize>, kSizes> blocks{};
    std::array<std::uint8_t, kSizes> counts{};
    std::size_t bytes = 0;

    KeptBlocks() = default;
    KeptBlocks(const KeptBlocks&) = delete;
    KeptBlocks& operator=(const KeptBlocks&) = delete;
    ~KeptBlocks() {
        for (std::size_t index = 0; index < kSizes; ++index) {
            for (std::size_t n = 0; n < counts[index]; ++n) {
                std::free(blocks[index][n]);
            }
        }
    }
};

// Plain thread-local words, which stay readable while the thread's other objects go: a tree
// let go of by a later destructor then goes straight to malloc.
thread_local KeptBlocks* threadBlocks = nullptr;
thread_local bool threadEnded = false;

// Gives the thread's blocks back when the thread ends.
struct ThreadEnd {
    bool armed = false;
    ThreadEnd() = default;
    ThreadEnd(const ThreadEnd&) = delete;
    ThreadEnd& operator=(const ThreadEnd&) = delete;
    ~ThreadEnd() {
        delete threadBlocks;
        threadBlocks = nullptr;
        threadEnded = true;
    }
};
thread_local ThreadEnd threadEnd;

KeptBlocks* keptBlocks() {
    if (threadBlocks == nullptr && !threadEnded) {
        threadBlocks = new (std::nothrow) KeptBlocks();
        // Touching it makes the thread call its destructor at its end.
        threadEnd.armed = true;
    }
    return threadBlocks;
}

} // namespace

void* allocateBlock(std::size_t bytes) {
    if (kKeepBlocks && bytes != 0 && bytes <= kLargestKept) {
        const std::size_t index = sizeIndex(bytes);
        if (KeptBlocks* const kept = keptBlocks(); kept != nullptr && kept->counts[index] != 0) {
            kept->bytes -= sizeOfIndex(index);
            return kept->blocks[index][--kept->counts[index]];
        }
        // Made at the size of its step, so that it serves any size of the step when it is
        // given back.
        bytes = sizeOfIndex(index);
    }
    void* const block = std::malloc(bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* resizeBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (block == nullptr) {
        return allocateBlock(newBytes);
    }
    if (!kKeepBlocks || (oldBytes > kLargestKept && newBytes > kLargestKept)) {
        void* const grown = std::realloc(block, newBytes);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        return grown;
    }
    if (oldBytes <= kLargestKept && newBytes <= kLargestKept && oldBytes != 0 && newBytes != 0 &&
        sizeIndex(oldBytes) == sizeIndex(newBytes)) {
        return block;
    }
    void* const moved = allocateBlock(newBytes);
    std::memcpy(moved, block, std::min(oldBytes, newBytes));
    freeBlock(block, oldBytes);
    return moved;
}

void freeBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (kKeepBlocks && bytes != 0 && bytes <= kLargestKept) {
        const std::size_t index = sizeIndex(bytes);
        KeptBlocks* const kept = threadBlocks;
        if (kept != nullptr && kept->counts[index] < kBlocksPerSize &&
            kept->bytes + sizeOfIndex(index) <= kKeptBytesLimit) {
            kept->blocks[index][kept->counts[index]++] = block;
            kept->bytes += sizeOfIndex(index);
            return;
        }
    }
    std::free(block);
}

} // namespace json::detail
