#pragma once

#include "platform/location/PositionSource.h"

#include <memory>
#include <optional>

namespace platform::location {

// One device, one position: every source made here follows a single source of the wrapped
// factory, so a window that starts following the device later (the sharing sheet) gets the
// place the program already knows at once and then the same fixes as everyone else, instead
// of a fresh source that finds the device again (or a replayed walk that starts over). The
// shared source runs while any of the sources runs. Main thread only.
class SharedPositionSources final : public PositionSourceFactory {
public:
    // The wrapped factory must outlive every source made here.
    explicit SharedPositionSources(PositionSourceFactory& sources);
    ~SharedPositionSources() override;
    SharedPositionSources(const SharedPositionSources&) = delete;
    SharedPositionSources& operator=(const SharedPositionSources&) = delete;

    [[nodiscard]] std::unique_ptr<PositionSource> create() override;

    // The newest fix of the shared source; none before its first.
    [[nodiscard]] std::optional<PositionFix> lastFix() const;

    class Hub;

private:
    std::shared_ptr<Hub> hub_;
};

} // namespace platform::location
