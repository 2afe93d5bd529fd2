#pragma once

#include "platform/location/FallbackPositionSource.h"
#include "platform/location/NmeaLogPositionSource.h"
#include "platform/location/QtPositionSource.h"

#include <QByteArray>

namespace app {

// Where the program's position comes from: the system's location service, and a replayed
// NMEA log in its place where the system has none (or refuses), when the user gave one. Bound
// as the process's position sources while it lives.
class ProgramPositionSources final {
public:
    explicit ProgramPositionSources(QByteArray log);
    ~ProgramPositionSources();
    ProgramPositionSources(const ProgramPositionSources&) = delete;
    ProgramPositionSources& operator=(const ProgramPositionSources&) = delete;

private:
    platform::location::SystemPositionSources system_;
    platform::location::NmeaLogPositionSources log_;
    platform::location::FallbackPositionSources sources_{system_, log_};
};

} // namespace app
