#pragma once

#include "platform/location/FallbackPositionSource.h"
#include "platform/location/NmeaLogPositionSource.h"
#include "platform/location/QtPositionSource.h"
#include "platform/location/SharedPositionSources.h"

#include <QByteArray>

namespace app {

// Where the program's position comes from: the system's location service, and a replayed
// NMEA log in its place where the system has none (or refuses), when the user gave one. All
// the program's sources share one of them, so each window sees the device where it is now.
// Bound as the process's position sources while it lives.
class ProgramPositionSources final {
public:
    explicit ProgramPositionSources(QByteArray log);
    ~ProgramPositionSources();
    ProgramPositionSources(const ProgramPositionSources&) = delete;
    ProgramPositionSources& operator=(const ProgramPositionSources&) = delete;

private:
    platform::location::SystemPositionSources system_;
    platform::location::NmeaLogPositionSources log_;
    platform::location::FallbackPositionSources fallback_{system_, log_};
    platform::location::SharedPositionSources sources_{fallback_};
};

} // namespace app
