#include "core/libcommon/HeaderMap.h"

#include <algorithm>
#include <utility>

namespace fwk {

HeaderMap::HeaderMap(const HeaderMap& other)
    : entries_(other.begin(), other.end()), size_(other.size_) {}

HeaderMap& HeaderMap::operator=(const HeaderMap& other) {
    if (this != &other) {
        entries_.assign(other.begin(), other.end());
        size_ = other.size_;
    }
    return *this;
}

HeaderMap::HeaderMap(HeaderMap&& other) noexcept
    : entries_(std::move(other.entries_)), size_(std::exchange(other.size_, 0)) {}

HeaderMap& HeaderMap::operator=(HeaderMap&& other) noexcept {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        size_ = std::exchange(other.size_, 0);
        other.entries_.clear();
    }
    return *this;
}

std::size_t HeaderMap::LowerBound(std::string_view name) const {
    const auto it = std::lower_bound(
        begin(), end(), name, [](const Entry& e, std::string_view n) { return e.first < n; });
    return static_cast<std::size_t>(it - entries_.begin());
}

const std::string* HeaderMap::Find(std::string_view name) const {
    const std::size_t at = LowerBound(name);
    if (at < size_ && entries_[at].first == name) {
        return &entries_[at].second;
    }
    return nullptr;
}

void HeaderMap::Set(std::string_view name, std::string_view value) {
    const std::size_t at = LowerBound(name);
    if (at < size_ && entries_[at].first == name) {
        entries_[at].second.assign(value);
        return;
    }
    if (size_ < entries_.size()) {
        entries_[size_].first.assign(name);
        entries_[size_].second.assign(value);
    } else {
        entries_.emplace_back(name, value);
    }
    const auto first = entries_.begin();
    // Moves the new entry from the end of the live range into its place; strings swap, so
    // nothing is copied.
    std::rotate(first + static_cast<std::ptrdiff_t>(at), first + static_cast<std::ptrdiff_t>(size_),
                first + static_cast<std::ptrdiff_t>(size_ + 1));
    ++size_;
}

bool HeaderMap::Erase(std::string_view name) {
    const std::size_t at = LowerBound(name);
    if (at >= size_ || entries_[at].first != name) {
        return false;
    }
    const auto first = entries_.begin();
    std::rotate(first + static_cast<std::ptrdiff_t>(at),
                first + static_cast<std::ptrdiff_t>(at + 1),
                first + static_cast<std::ptrdiff_t>(size_));
    --size_;
    return true;
}

bool operator==(const HeaderMap& a, const HeaderMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace fwk
