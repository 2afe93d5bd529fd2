#pragma once

#include "core/libcommon/Singleton.h"

#include <cstdint>

namespace Q {

// Counters of the domain model for leak hunting: objects alive, and references taken
// (a birth counts as one) that have not been released yet.
class Debug final : public fwk::Singleton<Debug> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    Debug() = default;
    [[nodiscard]] std::uint64_t LiveObjects() const { return liveObjects_; }
    [[nodiscard]] std::uint64_t OutstandingRetains() const { return outstandingRetains_; }

    void ObjectMade() {
        ++liveObjects_;
        ++outstandingRetains_;
    }
    void ObjectFreed() { --liveObjects_; }
    void Retained() { ++outstandingRetains_; }
    void Released() { --outstandingRetains_; }

private:
    std::uint64_t liveObjects_ = 0;
    std::uint64_t outstandingRetains_ = 0;
};

} // namespace Q
