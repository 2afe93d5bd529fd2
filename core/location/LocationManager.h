#pragma once

#include "core/libcommon/Timer.h"
#include "platform/location/PositionSource.h"

#include <memory>

namespace location {

// The automatic mode's position reporter: it keeps the device's location service running,
// remembers the latest fix, and every 90 seconds, the first time 10 seconds after it starts,
// reports it to the server ("PLS LOC" through api::VX_SendLocation), which also makes it the
// user's profile location. A report is skipped, not queued, while the client is not
// connected or no fix has come. The bridge below makes the one that runs; main thread only.
class LocationManager final {
public:
    static constexpr int kFirstReportMs = 10000;
    static constexpr int kReportIntervalMs = 90000;
    static constexpr double kDistanceFilterMetres = 15.0;

    explicit LocationManager(std::unique_ptr<platform::location::PositionSource> source);
    // Stops first.
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Starts the updates and the reports, the first 10 seconds from now. Nothing at all when
    // the device has no location service.
    void start();
    // Ends the updates and the pending report.
    void stop();

    // The report: sent when a fix exists and the client is connected; the next one is due in
    // 90 seconds in every case.
    void sendUpdate();
    // A fix from the location service: its position and the class of its accuracy.
    void didUpdateToLocation(const platform::location::PositionFix& fix);

    [[nodiscard]] float latitude() const { return latitude_; }
    [[nodiscard]] float longitude() const { return longitude_; }
    [[nodiscard]] float accuracy() const { return accuracy_; }
    // A position of exactly (0, 0) counts as none.
    [[nodiscard]] bool hasFix() const { return latitude_ != 0.0F || longitude_ != 0.0F; }

    // The reported accuracy of a fix's horizontal accuracy: 5 for "best", 100, 1000 or 10 for
    // exactly those accuracies, 3000 for any other value.
    [[nodiscard]] static float AccuracyClass(double horizontalAccuracy);

    [[nodiscard]] platform::location::PositionSource& source() const { return *mgr_; }

private:
    // The pending report: one timer, restarted for each.
    class ReportTimer final : public osx::Timer {
    public:
        explicit ReportTimer(LocationManager& owner) : owner_(owner) {}
        void OnTimer() override { owner_.sendUpdate(); }

    private:
        LocationManager& owner_;
    };

    std::unique_ptr<platform::location::PositionSource> mgr_;
    float latitude_ = 0;
    float longitude_ = 0;
    float accuracy_ = 0;
    ReportTimer report_{*this};
};

// The bridge through which the plug-in runs the position reporter without knowing it: at most
// one exists. Start makes and starts one from the bound position sources
// (platform::location::positionSources()), and leaves one that runs already as it is, so that
// no second reporter ever runs beside it; Stop stops and ends it.
void LocationManagerStart();
void LocationManagerStop();
// The running reporter's position; 0 without one.
[[nodiscard]] double LocationManagerLatitude();
[[nodiscard]] double LocationManagerLongitude();
// The running reporter, or null.
[[nodiscard]] LocationManager* LocationManagerRunning();

} // namespace location
