/*
 * Counts the users of a cached map tile and notes when the last one let go, which the cache needs
 * to pick what to evict.
 */
#include "core/quorvane/MapTile.h"

#include "platform/foundation/Clock.h"

namespace fwk {

MapTile::MapTile() : lastUsed_(platform::clock().now().seconds) {}

MapTile::~MapTile() = default;

MapTile* MapTile::retain() {
    ++useCount_;
    return this;
}

std::uint32_t MapTile::release() {
    // At 0 a further release changes neither the count nor the time.
    if (useCount_ > 0) {
        --useCount_;
        if (useCount_ == 0) {
            lastUsed_ = platform::clock().now().seconds;
        }
    }
    return useCount_;
}

std::uint32_t MapTile::getUseCount() const {
    return useCount_;
}

std::int64_t MapTile::getLastUsed() const {
    return lastUsed_;
}

void MapTile::setNotices(const std::string& notices) {
    notices_.clear();
    if (notices.empty()) {
        return;
    }
    std::size_t start = 0;
    while (notices_.size() < kMaxNotices) {
        const std::size_t comma = notices.find(',', start);
        // Without another comma the count reaches past the end and substr takes the rest; "a,,b"
        // gives "a", "" and "b".
        notices_.push_back(notices.substr(start, comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
}

} // namespace fwk
