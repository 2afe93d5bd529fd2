/*
 * Feeds fixes from a position source into a reporter that sends the latest one on a timer. Fixes
 * only overwrite the stored position; sending is left to the timer, so many fixes between two
 * reports cost one message. The free functions at the end own the single shared reporter and are
 * how other code starts, stops and reads it.
 */
#include "core/location/LocationManager.h"

#include "core/api/ApiLocation.h"
#include "core/api/ApiVariables.h"
#include "support/logging/VxLog.h"

#include <utility>

namespace location {

namespace {

// Compared with the variable "connection.state"; any other value makes sendUpdate skip the report.
constexpr int kConnected = 100;

// The one reporter that runs, if any.
std::unique_ptr<LocationManager>& shared() {
    static std::unique_ptr<LocationManager> manager;
    return manager;
}

} // namespace

LocationManager::LocationManager(std::unique_ptr<platform::location::PositionSource> source)
    : mgr_(std::move(source)) {
    // The handler captures this, so it must not outlive the object; the destructor takes it back.
    mgr_->setUpdateHandler(
        [this](const platform::location::PositionFix& fix) { didUpdateToLocation(fix); });
    mgr_->setDesiredAccuracy(platform::location::kAccuracyKilometer);
    mgr_->setDistanceFilter(kDistanceFilterMetres);
}

LocationManager::~LocationManager() {
    // Updates end before the handler is removed, so the source is idle when it loses its receiver.
    stop();
    mgr_->setUpdateHandler(nullptr);
}

void LocationManager::start() {
    if (!mgr_->servicesEnabled()) {
        return;
    }
    mgr_->startUpdates();
    report_.Start(kFirstReportMs);
}

void LocationManager::stop() {
    report_.Stop();
    mgr_->stopUpdates();
}

void LocationManager::sendUpdate() {
    // A skipped report is not kept: the next firing sends whatever position is stored by then.
    if (hasFix() && api::VX_GetVariableInt("connection.state") == kConnected) {
        // A fix without accuracy still goes out as a valid report.
        api::VX_SendLocation(latitude_, longitude_, accuracy_ == 0.0F ? 1.0F : accuracy_);
    }
    VX_LOG(logging::kLogVerbose, "Reporting location : %f x %f (acc %f), mac: %s",
           static_cast<double>(latitude_), static_cast<double>(longitude_),
           static_cast<double>(accuracy_), "N/A");
    // Restarting replaces the timer's interval. Without this the timer would keep repeating at the
    // first, shorter one of 10 seconds.
    report_.Start(kReportIntervalMs);
}

void LocationManager::didUpdateToLocation(const platform::location::PositionFix& fix) {
    accuracy_ = AccuracyClass(fix.horizontalAccuracy);
    latitude_ = static_cast<float>(fix.latitude);
    longitude_ = static_cast<float>(fix.longitude);
}

float LocationManager::AccuracyClass(double horizontalAccuracy) {
    using namespace platform::location;
    // The comparisons are exact, so only the named constants match; a measured value between two
    // of them is not rounded to the nearer one but falls through to 3000.
    if (horizontalAccuracy == kAccuracyBest) {
        return 5.0F;
    }
    if (horizontalAccuracy == kAccuracyHundredMeters) {
        return 100.0F;
    }
    if (horizontalAccuracy == kAccuracyKilometer) {
        return 1000.0F;
    }
    if (horizontalAccuracy == kAccuracyNearestTenMeters) {
        return 10.0F;
    }
    return 3000.0F;
}

void LocationManagerStart() {
    std::unique_ptr<LocationManager>& manager = shared();
    if (manager != nullptr) {
        return;
    }
    manager = std::make_unique<LocationManager>(platform::location::positionSources().create());
    // The reporter is already in the shared slot here, so code that runs during start can find it.
    manager->start();
}

void LocationManagerStop() {
    // Out of the shared slot first: stopping may run code that asks for the reporter.
    const std::unique_ptr<LocationManager> manager = std::move(shared());
    if (manager != nullptr) {
        // The destructor stops once more when this local goes out of scope, so stop has to bear
        // being called twice.
        manager->stop();
    }
}

double LocationManagerLatitude() {
    const LocationManager* const manager = shared().get();
    return manager != nullptr ? manager->latitude() : 0.0;
}

double LocationManagerLongitude() {
    const LocationManager* const manager = shared().get();
    return manager != nullptr ? manager->longitude() : 0.0;
}

LocationManager* LocationManagerRunning() {
    return shared().get();
}

} // namespace location
