/*
 * Feeds a recorded NMEA log to Qt's simulating source and loops it while updates run. replay()
 * builds a fresh buffer and Qt source and arms the restart timer; incoming positions push that
 * timer back, and when it fires checkRestart() either waits on or calls replay() again. Stopping
 * tears both objects down, so the next start begins at the top of the log. The static readers
 * supply the log's bytes, from a file or a Qt resource.
 */
#include "platform/location/NmeaLogPositionSource.h"

#include "platform/location/QtPositionSource.h"

#include <QBuffer>
#include <QFile>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>

#include <utility>

namespace platform::location {

namespace {

// Far more than a day's walk at one fix a second.
constexpr qint64 kMaxLogBytes = 16 * 1024 * 1024;

} // namespace

NmeaLogPositionSource::NmeaLogPositionSource(QByteArray log, double rangeError,
                                             std::chrono::milliseconds restartCheck)
    : log_(std::move(log)), rangeError_(rangeError) {
    restart_.setSingleShot(true);
    restart_.setInterval(restartCheck);
    QObject::connect(&restart_, &QTimer::timeout, [this] { checkRestart(); });
}

NmeaLogPositionSource::~NmeaLogPositionSource() {
    stopUpdates();
}

void NmeaLogPositionSource::startUpdates() {
    if (updating_ || log_.isEmpty()) {
        return;
    }
    updating_ = true;
    replay();
}

void NmeaLogPositionSource::stopUpdates() {
    if (!updating_) {
        return;
    }
    updating_ = false;
    restart_.stop();
    endReplay();
}

void NmeaLogPositionSource::replay() {
    endReplay();
    ++replays_;
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(log_);
    buffer_->open(QIODevice::ReadOnly);
    source_ = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
    // Without a range error Qt derives no accuracy from the HDOP, and the fixes would carry NaN.
    source_->setUserEquivalentRangeError(rangeError_);
    source_->setDevice(buffer_.get());
    QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, source_.get(),
                     [this](const QGeoPositionInfo& info) {
                         // An invalid position also shows that the log is still being read, so it
                         // too pushes the check back.
                         restart_.start();
                         if (info.isValid()) {
                             deliver(QtPositionSource::fixOf(info));
                         }
                     });
    // Armed here as well, so that a log that yields no position at all still reaches
    // checkRestart().
    restart_.start();
    source_->startUpdates();
}

void NmeaLogPositionSource::endReplay() {
    if (source_ != nullptr) {
        source_->stopUpdates();
    }
    // The Qt source reads through a raw pointer to the buffer, so it has to go first.
    source_.reset();
    buffer_.reset();
}

void NmeaLogPositionSource::checkRestart() {
    if (!updating_) {
        return;
    }
    // With the default 30 seconds and a 45-second gap in the log, the check fires once in the gap,
    // finds bytes unread and waits again; the fix at 45 seconds then resets it.
    if (buffer_ != nullptr && !buffer_->atEnd()) {
        // A long pause in the recording, not its end.
        restart_.start();
        return;
    }
    replay();
}

std::unique_ptr<PositionSource> NmeaLogPositionSources::create() {
    return std::make_unique<NmeaLogPositionSource>(log_);
}

std::optional<QByteArray> NmeaLogPositionSources::readLog(const QString& name, QString* error) {
    const auto failed = [error](const QString& reason) -> std::optional<QByteArray> {
        if (error != nullptr) {
            *error = reason;
        }
        return std::nullopt;
    };
    // Tested before the file system, so a file called demo needs a path such as ./demo.
    if (name == QLatin1String(kBuiltInName)) {
        return builtInLog();
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        return failed(
            QStringLiteral("cannot read the position log %1: %2").arg(name, file.errorString()));
    }
    if (file.size() > kMaxLogBytes) {
        return failed(QStringLiteral("the position log %1 is larger than %2 bytes")
                          .arg(name)
                          .arg(kMaxLogBytes));
    }
    // The limit is repeated because a pipe or device may report a size of 0.
    QByteArray log = file.read(kMaxLogBytes);
    if (!log.contains('$')) {
        return failed(QStringLiteral("the position log %1 holds no NMEA sentence").arg(name));
    }
    return log;
}

QByteArray NmeaLogPositionSources::builtInLog() {
    QFile file(QStringLiteral(":/location/demo-walk.nmea"));
    if (!file.open(QIODevice::ReadOnly)) {
        // An empty log makes servicesEnabled() false and startUpdates() do nothing.
        return {};
    }
    return file.readAll();
}

} // namespace platform::location
