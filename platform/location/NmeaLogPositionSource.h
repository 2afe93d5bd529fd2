#pragma once

#include "platform/location/PositionSource.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QBuffer;
class QNmeaPositionInfoSource;

namespace platform::location {

// A recorded walk for a machine without a location service: the NMEA sentences of a log,
// replayed at the pace of their time stamps, and from the start again once they ran out
// (when no fix came for the restart check's time and the log was read to its end). A fix's
// horizontal accuracy is what QtPositioning derives from its HDOP and the range error in
// metres: twice their product, so the built-in walk's HDOP of 2 gives 10 metres.
class NmeaLogPositionSource final : public PositionSource {
public:
    static constexpr double kDefaultRangeError = 2.5;
    static constexpr std::chrono::milliseconds kDefaultRestartCheck{30000};

    explicit NmeaLogPositionSource(QByteArray log, double rangeError = kDefaultRangeError,
                                   std::chrono::milliseconds restartCheck = kDefaultRestartCheck);
    ~NmeaLogPositionSource() override;

    // A log without sentences has nothing to replay.
    [[nodiscard]] bool servicesEnabled() const override { return !log_.isEmpty(); }
    // A replay is as accurate as it was recorded.
    void setDesiredAccuracy(double /*metres*/) override {}
    void startUpdates() override;
    void stopUpdates() override;
    [[nodiscard]] bool updating() const override { return updating_; }

    // How many times the replay began, the first included.
    [[nodiscard]] int replays() const { return replays_; }

private:
    void replay();
    void endReplay();
    void checkRestart();

    QByteArray log_;
    double rangeError_ = kDefaultRangeError;
    bool updating_ = false;
    int replays_ = 0;
    QTimer restart_;
    // The buffer is declared first so that the Qt source that reads it goes before it.
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QNmeaPositionInfoSource> source_;
};

// Replays one log in every source it makes.
class NmeaLogPositionSources final : public PositionSourceFactory {
public:
    // The name that stands for the walk built into the program.
    static constexpr const char* kBuiltInName = "demo";

    explicit NmeaLogPositionSources(QByteArray log) : log_(std::move(log)) {}

    [[nodiscard]] std::unique_ptr<PositionSource> create() override;

    // The log of the name: the built-in walk for kBuiltInName, else the file's bytes. Empty,
    // with the reason in error, when the file cannot be read or holds no sentence.
    [[nodiscard]] static std::optional<QByteArray> readLog(const QString& name, QString* error);
    // The walk built into the program: round a city lake at walking pace.
    [[nodiscard]] static QByteArray builtInLog();

private:
    QByteArray log_;
};

} // namespace platform::location
