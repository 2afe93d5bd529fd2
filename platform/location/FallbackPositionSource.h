#pragma once

#include "platform/foundation/TimerService.h"
#include "platform/location/PositionSource.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform::location {

// The system's location service with a fallback source behind it: the fallback takes over
// when the first source has no service, fails before its first fix (access refused), or
// gives no fix within the first-fix time of starting (a location service that is installed
// but has no daemon to ask stays silent). A failure after a fix is the caller's to hear.
class FallbackPositionSource final : public PositionSource {
public:
    using Maker = std::function<std::unique_ptr<PositionSource>()>;
    static constexpr std::chrono::milliseconds kDefaultFirstFix{5000};

    FallbackPositionSource(std::unique_ptr<PositionSource> primary, Maker makeFallback,
                           std::chrono::milliseconds firstFix = kDefaultFirstFix);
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
    void cancelFirstFixWait();

    std::unique_ptr<PositionSource> primary_;
    Maker makeFallback_;
    // Made when it takes over; the primary stays (stopped), as it may be the one calling.
    std::unique_ptr<PositionSource> fallback_;
    bool primaryDelivered_ = false;
    bool updating_ = false;
    double desiredAccuracy_ = kAccuracyBest;
    bool accuracySet_ = false;
    std::chrono::milliseconds firstFix_;
    platform::TimerId firstFixWait_ = 0;
};

// Makes the first factory's sources with the second's behind each.
class FallbackPositionSources final : public PositionSourceFactory {
public:
    // Both factories must outlive this one.
    FallbackPositionSources(
        PositionSourceFactory& primary, PositionSourceFactory& fallback,
        std::chrono::milliseconds firstFix = FallbackPositionSource::kDefaultFirstFix)
        : primary_(primary), fallback_(fallback), firstFix_(firstFix) {}

    [[nodiscard]] std::unique_ptr<PositionSource> create() override;

private:
    PositionSourceFactory& primary_;
    PositionSourceFactory& fallback_;
    std::chrono::milliseconds firstFix_;
};

} // namespace platform::location
