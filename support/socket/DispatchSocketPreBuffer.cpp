/*
 * Keeps read_ at or below write_ and write_ within the storage by clamping each advance, and
 * rewinds both to zero once all written bytes are read.
 */
#include "support/socket/DispatchSocketPreBuffer.h"

#include <algorithm>

namespace socketlib {

DispatchSocketPreBuffer::DispatchSocketPreBuffer(std::size_t capacity) : storage_(capacity) {}

void DispatchSocketPreBuffer::ensureCapacityForWrite(std::size_t n) {
    const std::size_t space = availableSpace();
    if (space < n) {
        // Resizing may move the storage, so pointers fetched earlier become invalid.
        storage_.resize(storage_.size() + (n - space));
    }
}

void DispatchSocketPreBuffer::didWrite(std::size_t n) {
    write_ = std::min(write_ + n, storage_.size());
}

void DispatchSocketPreBuffer::didRead(std::size_t n) {
    read_ = std::min(read_ + n, write_);
    if (read_ == write_) {
        reset();
    }
}

void DispatchSocketPreBuffer::reset() noexcept {
    read_ = 0;
    write_ = 0;
}

} // namespace socketlib
