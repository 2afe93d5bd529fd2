/*
 * Holds what the position sources have in common: the filtered hand-over of fixes, the report of
 * errors, the choice of factory and the distance formula. deliver() measures a fix with
 * distanceMetres() against the last one let through, then calls the handler. positionSources()
 * returns the factory set by bindPositionSources(), or a built-in one.
 */
#include "platform/location/PositionSource.h"

#include "platform/location/QtPositionSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform::location {

namespace {

std::atomic<PositionSourceFactory*> bound{nullptr};

constexpr double kEarthRadiusMetres = 6371000.0;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

} // namespace

void PositionSource::deliver(const PositionFix& fix) {
    // The first fix always passes. With a filter of 10 and fixes at 0, 6 and 12 metres along a
    // line, 6 is dropped and 12, measured from 0, is delivered.
    if (delivered_ && distanceFilter_ > 0 &&
        distanceMetres(last_.latitude, last_.longitude, fix.latitude, fix.longitude) <
            distanceFilter_) {
        return;
    }
    delivered_ = true;
    last_ = fix;
    if (onUpdate_) {
        // A copy: the handler may replace itself or destroy this source's owner's state.
        const UpdateHandler handler = onUpdate_;
        handler(fix);
    }
}

void PositionSource::fail(PositionError error) {
    if (onError_) {
        const ErrorHandler handler = onError_;
        handler(error);
    }
}

PositionSourceFactory& positionSources() {
    if (PositionSourceFactory* const factory = bound.load(std::memory_order_acquire)) {
        return *factory;
    }
    // Built on the first call that finds nothing bound.
    static SystemPositionSources system;
    return system;
}

void bindPositionSources(PositionSourceFactory* factory) {
    bound.store(factory, std::memory_order_release);
}

double distanceMetres(double latitude1, double longitude1, double latitude2, double longitude2) {
    const double lat1 = latitude1 * kRadiansPerDegree;
    const double lat2 = latitude2 * kRadiansPerDegree;
    const double deltaLat = lat2 - lat1;
    // No wrap at 180 degrees is needed: from 179.9 to -179.9 the difference is -359.8, and the
    // squared sine of its half equals that of 0.1 degrees.
    const double deltaLng = (longitude2 - longitude1) * kRadiansPerDegree;
    const double sinLat = std::sin(deltaLat / 2.0);
    const double sinLng = std::sin(deltaLng / 2.0);
    double a = sinLat * sinLat + std::cos(lat1) * std::cos(lat2) * sinLng * sinLng;
    // Rounding may carry a past 1 near the antipodes.
    a = std::min(std::max(a, 0.0), 1.0);
    return 2.0 * kEarthRadiusMetres * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
}

} // namespace platform::location
