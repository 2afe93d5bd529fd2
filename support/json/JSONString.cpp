/*
 * Keeps texts of more than 15 bytes in one shared heap block, made of a holder count, the bytes
 * and a closing zero, which is freed when its last holder lets go.
 */
#include "support/json/JSONString.h"

#include "support/json/JSONBlocks.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace json {

namespace detail {

void throwTooLong() {
    throw std::length_error("JSON text too long");
}

} // namespace detail

void JSONString::constructHeap(const char* text, std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        detail::throwTooLong();
    }
    // With a four-byte count, a 20-byte text takes 4 + 20 + 1 = 25 bytes; releaseHeap() must
    // arrive at the same sum.
    auto* block = static_cast<char*>(detail::allocateBlock(kHeapHeader + size + 1));
    new (block) std::atomic<std::uint32_t>(1);
    char* const copy = block + kHeapHeader;
    std::memcpy(copy, text, size);
    copy[size] = 0;
    const auto size32 = static_cast<std::uint32_t>(size);
    std::memcpy(bytes_, &copy, sizeof copy);
    std::memcpy(bytes_ + sizeof block, &size32, sizeof size32);
    bytes_[detail::kTagOffset] = static_cast<char>(detail::kHeapStringTag);
}

void JSONString::releaseHeap() noexcept {
    // fetch_sub() returns the count before the subtraction, so 1 means the last holder.
    // Acquire-release ordering finishes the other holders' reads before the block goes.
    if (holders().fetch_sub(1, std::memory_order_acq_rel) == 1) {
        detail::freeBlock(const_cast<char*>(heapData()) - kHeapHeader,
                          kHeapHeader + heapSize() + 1);
    }
}

void JSONString::assign(std::string_view text) {
    // The text may be part of this string: build the new one before letting the old one go.
    JSONString replacement(text);
    *this = std::move(replacement);
}

std::ostream& operator<<(std::ostream& out, const JSONString& text) {
    return out << text.view();
}

} // namespace json
