#pragma once

#include "platform/location/PositionSource.h"

#include <functional>
#include <memory>

namespace platform::location {

// The system's location service with a stand-in behind it: the stand-in takes over when the
// first source has no service, or fails before its first fix (no location daemon, access
// refused). A failure after a fix is the caller's to hear.
class FallbackPositionSource final : public PositionSource {
public:
    using Maker = std::function<std::unique_ptr<PositionSource>()>;

    FallbackPositionSource(std::unique_ptr<PositionSource> primary, Maker makeFallback);
    ~FallbackPositionSource() override;

    [[nodiscard]] bool servicesEnabled() const override;
    void setDesiredAccuracy(double metres) override;
    void startUpdates() override;
    void stopUpdates() override;
    [[nodiscard]] bool updating() const override { return updating_; }

    [[nodiscard]] bool usingFallback() const { return fallback_ != nullptr; }

private:
    [[nodiscard]] PositionSource* active() const;
    void wire(PositionSource& source, bool primary);
    void takeOver();

    std::unique_ptr<PositionSource> primary_;
    Maker makeFallback_;
    // Made when it takes over; the primary stays (stopped), as it may be the one calling.
    std::unique_ptr<PositionSource> fallback_;
    bool primaryDelivered_ = false;
    bool updating_ = false;
    double desiredAccuracy_ = kAccuracyBest;
    bool accuracySet_ = false;
};

// Makes the first factory's sources with the second's behind each.
class FallbackPositionSources final : public PositionSourceFactory {
public:
    // Both factories must outlive this one.
    FallbackPositionSources(PositionSourceFactory& primary, PositionSourceFactory& fallback)
        : primary_(primary), fallback_(fallback) {}

    [[nodiscard]] std::unique_ptr<PositionSource> create() override;

private:
    PositionSourceFactory& primary_;
    PositionSourceFactory& fallback_;
};

} // namespace platform::location
