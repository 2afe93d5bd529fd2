#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/Singleton.h"
#include "core/libcommon/Time.h"
#include "core/libcommon/Timer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace location {

// The automatic mode's upload cycle: every 90 seconds both provider registries refresh, and
// once both are done every provider is read into one DataMap that goes to the server as a
// "PLS SUBMIT" ("Connection/PLSSubmit"). An upload that repeats the last accepted one waits
// an hour while the user's location has changed since; the first position read becomes the
// user's profile location. Made and ended by the location plug-in; main thread only.
//
// With no provider registered, every cycle finds nothing and sends nothing.
class LocationUploader final : public fwk::Singleton<LocationUploader>, public osx::Timer {
public:
    static constexpr int kIntervalMs = 90000;
    static constexpr std::uint32_t kMinimumSecondsBetweenAttempts = 90;
    static constexpr std::int64_t kRepeatAfterSeconds = 3600;
    static constexpr const char* kAllRefreshedEvent = "location/all_providers_refreshed";

    // mode answers the plug-in's current mode; the cycle works only in modes 2 and 3.
    explicit LocationUploader(std::function<int()> mode);
    ~LocationUploader() override;

    // Forgets the last upload and the last attempt's time, runs a cycle at once, then every
    // 90 seconds.
    void Start();
    // Stops the timer; a refresh under way still completes.
    void Stop();
    void SetLastLocationTime(const fwk::Time& time) { lastLocationTime_ = time; }

    // One cycle: starts a refresh of both registries unless one is under way or the last
    // attempt is less than 90 seconds ago.
    void Tick();
    void OnTimer() override { Tick(); }

    [[nodiscard]] const std::string& LastSent() const { return lastSent_; }
    [[nodiscard]] const fwk::Time& LastUploadTime() const { return lastUploadTime_; }
    [[nodiscard]] bool RefreshUnderWay() const { return beaconRefreshId_ != 0; }
    // For the counter's wrap: the next refresh id handed out.
    void SetRefreshCounter(std::uint64_t counter) { refreshCounter_ = counter; }
    [[nodiscard]] std::uint64_t RefreshCounter() const { return refreshCounter_; }

private:
    void OnBeaconsRefreshed();
    void OnLocationsRefreshed();
    void OnAllRefreshed();
    void Submit();

    std::function<int()> mode_;
    std::string lastSent_;
    std::uint64_t refreshCounter_ = 1;
    std::uint64_t beaconRefreshId_ = 0;
    std::uint64_t locationRefreshId_ = 0;
    fwk::Time lastRefreshTime_{0};
    fwk::Time lastUploadTime_{0};
    fwk::Time lastLocationTime_;
    bool beaconsComplete_ = true;
    bool locationsComplete_ = true;
    // Last, so that they end before what their callables use.
    api::ScopedSubscription beaconsRefreshed_;
    api::ScopedSubscription locationsRefreshed_;
};

} // namespace location
