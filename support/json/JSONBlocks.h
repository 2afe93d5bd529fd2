#pragma once

#include <cstddef>

namespace json::detail {

// The heap blocks of value trees: long strings, arrays and dictionaries. A reply is read into
// many small blocks and dropped soon after, and the next reply wants blocks of the same sizes
// again. Each thread that makes blocks keeps a few of each small size that its trees gave back
// (at most 64 KiB in all) and hands them out again before asking malloc. Every block must be
// given back with the size it was asked for (or last resized to). Any thread may give a block
// back; it goes to that thread's blocks, or to malloc.

// A block of at least `bytes`; throws std::bad_alloc when there is no memory.
[[nodiscard]] void* allocateBlock(std::size_t bytes);
// The block with its first min(oldBytes, newBytes) bytes kept, perhaps moved; a null block
// (oldBytes 0) is a new one. Throws std::bad_alloc, leaving the old block as it was.
[[nodiscard]] void* resizeBlock(void* block, std::size_t oldBytes, std::size_t newBytes);
// Gives the block back; null is allowed.
void freeBlock(void* block, std::size_t bytes) noexcept;

} // namespace json::detail
