#include "core/libcommon/OSVersion.h"

#include <utility>

namespace fwk {

namespace {

// The version numbers gate the system-log and log-file writers. Linux has syslog and
// writable log folders wherever this program runs, so the platform probe reports the
// first version at which the gate opens.
OSVersion platformProbe() {
    return logging::kLoggingFacilitiesVersion;
}

OSVersionProbe& currentProbe() {
    static OSVersionProbe probe;
    return probe;
}

OSVersion probeVersion() {
    const OSVersionProbe& probe = currentProbe();
    return probe ? probe() : platformProbe();
}

} // namespace

void SetOSVersionProbe(OSVersionProbe probe) {
    currentProbe() = std::move(probe);
    logging::setOsVersionProbe(currentProbe() ? &probeVersion : nullptr);
}

bool HasLoggingFacilities() {
    return logging::hasLoggingFacilities(probeVersion());
}

} // namespace fwk

float GetOSMajorVersion() {
    return fwk::probeVersion().major;
}

float GetOSMinorVersion() {
    return fwk::probeVersion().minor;
}
