#pragma once

#include "platform/location/PositionSource.h"

#include <QGeoPositionInfoSource>

#include <memory>
#include <optional>

class QGeoPositionInfo;

namespace platform::location {

// A position source over a QtPositioning source: the system's location service, or any
// other Qt source (a replayed log). A null Qt source stands for a device without one.
class QtPositionSource final : public PositionSource {
public:
    explicit QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source);
    ~QtPositionSource() override;

    [[nodiscard]] bool servicesEnabled() const override { return source_ != nullptr; }
    void setDesiredAccuracy(double metres) override;
    void startUpdates() override;
    void stopUpdates() override;
    [[nodiscard]] bool updating() const override { return updating_; }

    // The fix of a Qt position: its coordinate and, when it has one, its horizontal accuracy.
    [[nodiscard]] static PositionFix fixOf(const QGeoPositionInfo& info);
    // Null for what is no failure: no error, or no fix yet within the update timeout.
    [[nodiscard]] static std::optional<PositionError> errorOf(QGeoPositionInfoSource::Error error);
    // Coarse accuracies need no satellites; anything closer than a kilometre may use them.
    [[nodiscard]] static QGeoPositionInfoSource::PositioningMethods methodsFor(double metres);

    [[nodiscard]] QGeoPositionInfoSource* qtSource() const { return source_.get(); }

private:
    std::unique_ptr<QGeoPositionInfoSource> source_;
    bool updating_ = false;
};

// The system's location service: QtPositioning's default source, or a source without service
// when the system has none.
class SystemPositionSources final : public PositionSourceFactory {
public:
    [[nodiscard]] std::unique_ptr<PositionSource> create() override;
};

} // namespace platform::location
