#include "core/connection/ReceiveBuffer.h"

#include <algorithm>
#include <cstring>

namespace fwk {

namespace {
// Below this the consumed front is left in place: moving it would cost more than it saves.
constexpr std::size_t kCompactThreshold = 4096;

} // namespace

void ReceiveBuffer::Append(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (!borrowed_.empty()) {
        // A receive within a receive: the earlier bytes must outlive their caller.
        Keep();
    }
    if (offset_ > 0 && offset_ >= kCompactThreshold && offset_ * 2 >= data_.size()) {
        data_.erase(0, offset_);
        offset_ = 0;
    }
    if (borrowing_) {
        if (offset_ == data_.size()) {
            data_.clear();
            offset_ = 0;
            borrowed_ = bytes;
            return;
        }
        // Completes the line that an earlier receive began; the rest stays borrowed.
        if (const void* found = std::memchr(bytes.data(), '\n', bytes.size())) {
            const auto through =
                static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) + 1;
            data_.append(bytes.substr(0, through));
            borrowed_ = bytes.substr(through);
            return;
        }
    }
    data_.append(bytes);
}

void ReceiveBuffer::Keep() {
    if (borrowed_.empty()) {
        return;
    }
    const std::string_view bytes = borrowed_;
    borrowed_ = {};
    if (offset_ == data_.size()) {
        data_.clear();
        offset_ = 0;
    }
    data_.append(bytes);
}

void ReceiveBuffer::Clear() {
    data_.clear();
    offset_ = 0;
    borrowed_ = {};
}

std::size_t ReceiveBuffer::FindLineFeed() const {
    const std::string_view text = View();
    if (text.empty()) {
        return std::string_view::npos;
    }
    const void* found = std::memchr(text.data(), '\n', text.size());
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Everything kept, and n - (what was kept) borrowed bytes.
void ReceiveBuffer::ConsumeAll(std::size_t n) {
    const std::size_t own = data_.size() - offset_;
    data_.clear();
    offset_ = 0;
    borrowed_.remove_prefix(std::min(n - own, borrowed_.size()));
}

} // namespace fwk
