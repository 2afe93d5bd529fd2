#include "core/connection/ReceiveBuffer.h"

#include <algorithm>
#include <cstring>

namespace fwk {

namespace {
// Below this the consumed front is left in place: moving it would cost more than it saves.
constexpr std::size_t kCompactThreshold = 4096;
} // namespace

void ReceiveBuffer::Append(std::string_view bytes) {
    if (offset_ > 0 && offset_ >= kCompactThreshold && offset_ * 2 >= data_.size()) {
        data_.erase(0, offset_);
        offset_ = 0;
    }
    data_.append(bytes);
}

void ReceiveBuffer::Clear() {
    data_.clear();
    offset_ = 0;
}

std::size_t ReceiveBuffer::FindLineFeed() const {
    const std::size_t length = size();
    if (length == 0) {
        return std::string_view::npos;
    }
    const char* start = data_.data() + offset_;
    const void* found = std::memchr(start, '\n', length);
    return found == nullptr ? std::string_view::npos
                            : static_cast<std::size_t>(static_cast<const char*>(found) - start);
}

void ReceiveBuffer::Consume(std::size_t n) {
    offset_ += std::min(n, size());
    if (offset_ == data_.size()) {
        data_.clear();
        offset_ = 0;
    }
}

} // namespace fwk
