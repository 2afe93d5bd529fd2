/*
 * Adapts a QtPositioning source to the PositionSource interface. Qt's signals become plain fixes
 * through fixOf() and errors through errorOf(), then go to deliver() and fail(); accuracy requests
 * travel the other way through methodsFor(). The object owns the Qt source, and with a null one
 * its start, stop and accuracy calls do nothing.
 */
#include "platform/location/QtPositionSource.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>

#include <utility>

namespace platform::location {

QtPositionSource::QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source)
    : source_(std::move(source)) {
    if (source_ == nullptr) {
        return;
    }
    // The Qt source is also the context object, so both connections end when it is destroyed.
    QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, source_.get(),
                     [this](const QGeoPositionInfo& info) {
                         // Drops a position that arrives after stopUpdates(); errors have no such
                         // check.
                         if (updating_ && info.isValid()) {
                             deliver(fixOf(info));
                         }
                     });
    QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, source_.get(),
                     [this](QGeoPositionInfoSource::Error error) {
                         if (const std::optional<PositionError> failure = errorOf(error)) {
                             fail(*failure);
                         }
                     });
}

QtPositionSource::~QtPositionSource() {
    stopUpdates();
}

void QtPositionSource::setDesiredAccuracy(double metres) {
    if (source_ != nullptr) {
        source_->setPreferredPositioningMethods(methodsFor(metres));
    }
}

void QtPositionSource::startUpdates() {
    if (source_ == nullptr || updating_) {
        return;
    }
    // Set before the Qt call, so that a position emitted from inside it passes the updating_
    // check.
    updating_ = true;
    source_->startUpdates();
}

void QtPositionSource::stopUpdates() {
    if (source_ == nullptr || !updating_) {
        return;
    }
    updating_ = false;
    source_->stopUpdates();
}

PositionFix QtPositionSource::fixOf(const QGeoPositionInfo& info) {
    PositionFix fix;
    fix.latitude = info.coordinate().latitude();
    fix.longitude = info.coordinate().longitude();
    // Without the attribute the accuracy keeps its default NaN, for which any <, > or == test is
    // false.
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        fix.horizontalAccuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    }
    return fix;
}

std::optional<PositionError> QtPositionSource::errorOf(QGeoPositionInfoSource::Error error) {
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return PositionError::AccessDenied;
    case QGeoPositionInfoSource::ClosedError:
        return PositionError::Closed;
    case QGeoPositionInfoSource::UnknownSourceError:
        return PositionError::Unknown;
    case QGeoPositionInfoSource::NoError:
    case QGeoPositionInfoSource::UpdateTimeoutError:
        break;
    }
    return std::nullopt;
}

QGeoPositionInfoSource::PositioningMethods QtPositionSource::methodsFor(double metres) {
    // 1000 and 3000 metres rule out satellites; 100 does not, nor does kAccuracyBest, whose -1
    // falls below the limit.
    if (metres >= kAccuracyKilometer) {
        return QGeoPositionInfoSource::NonSatellitePositioningMethods;
    }
    return QGeoPositionInfoSource::AllPositioningMethods;
}

std::unique_ptr<PositionSource> SystemPositionSources::create() {
    // createDefaultSource() returns null when the system offers no source. The null parent leaves
    // the unique_ptr as sole owner.
    return std::make_unique<QtPositionSource>(std::unique_ptr<QGeoPositionInfoSource>(
        QGeoPositionInfoSource::createDefaultSource(nullptr)));
}

} // namespace platform::location
