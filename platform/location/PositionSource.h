#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace platform::location {

// Accuracies as the device's location service names them, in metres; "best" is a marker, not
// a distance. A fix's horizontal accuracy equals one of these only when the service rounded
// it so.
inline constexpr double kAccuracyBest = -1.0;
inline constexpr double kAccuracyNearestTenMeters = 10.0;
inline constexpr double kAccuracyHundredMeters = 100.0;
inline constexpr double kAccuracyKilometer = 1000.0;
inline constexpr double kAccuracyThreeKilometers = 3000.0;

// One position of the device.
struct PositionFix {
    // Degrees.
    double latitude = 0;
    double longitude = 0;
    // Metres; NaN when the service gave none.
    double horizontalAccuracy = std::numeric_limits<double>::quiet_NaN();
};

// Why a source stopped delivering.
enum class PositionError {
    // The user or the system refused access to the location service.
    AccessDenied,
    // The service went away (its daemon stopped, the log ended for good).
    Closed,
    Unknown,
};

// The device's position, delivered on the main thread while updates run. The program uses
// the system's location service (QtPositioning) or a replayed log; tests use a fake. A
// source starts stopped; destroying it stops it. Main thread only.
class PositionSource {
public:
    using UpdateHandler = std::function<void(const PositionFix&)>;
    using ErrorHandler = std::function<void(PositionError)>;

    virtual ~PositionSource() = default;
    PositionSource(const PositionSource&) = delete;
    PositionSource& operator=(const PositionSource&) = delete;

    // Whether the device has a location service to ask at all. A source without one never
    // delivers.
    [[nodiscard]] virtual bool servicesEnabled() const = 0;
    // How close the caller wants the fixes, in metres (the kAccuracy... values); the source
    // picks its positioning methods by it.
    virtual void setDesiredAccuracy(double metres) = 0;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;
    [[nodiscard]] virtual bool updating() const = 0;

    // A fix closer than this to the last one delivered is not delivered; 0 delivers every
    // fix.
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    [[nodiscard]] double distanceFilter() const { return distanceFilter_; }

    void setUpdateHandler(UpdateHandler handler) { onUpdate_ = std::move(handler); }
    void setErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }

protected:
    PositionSource() = default;

    // Hands a fix to the update handler unless the distance filter holds it back.
    void deliver(const PositionFix& fix);
    void fail(PositionError error);

private:
    double distanceFilter_ = 0;
    bool delivered_ = false;
    PositionFix last_;
    UpdateHandler onUpdate_;
    ErrorHandler onError_;
};

// Makes position sources, each with its own updates.
class PositionSourceFactory {
public:
    virtual ~PositionSourceFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<PositionSource> create() = 0;

protected:
    PositionSourceFactory() = default;
    PositionSourceFactory(const PositionSourceFactory&) = default;
    PositionSourceFactory& operator=(const PositionSourceFactory&) = default;
};

// The bound factory, or the system's location service while none is bound.
PositionSourceFactory& positionSources();

// Binds the factory; nullptr returns to the system's. The caller keeps ownership and must
// unbind before the factory dies.
void bindPositionSources(PositionSourceFactory* factory);

// Metres between two points given in degrees, along the earth's surface.
[[nodiscard]] double distanceMetres(double latitude1, double longitude1, double latitude2,
                                    double longitude2);

} // namespace platform::location
