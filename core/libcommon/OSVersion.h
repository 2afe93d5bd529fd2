#pragma once

#include "support/logging/VxLog.h"

#include <functional>

namespace fwk {

// The operating-system version as the logging gate and the start-up judge it; 0 in a field
// means the platform could not tell.
using OSVersion = logging::OsVersion;
using OSVersionProbe = std::function<OSVersion()>;

// Replaces the platform probe (tests inject a failing or an old system) and hands the same
// probe to the logging library's gate; an empty probe restores the platform's in both.
// Main thread only.
void SetOSVersionProbe(OSVersionProbe probe);

// Whether the probe reports at least 10.7, major and minor compared as a pair (so 11.0
// passes); a failed probe does not.
[[nodiscard]] bool HasLoggingFacilities();

} // namespace fwk

// The probe's major and minor version; 0 when the platform cannot tell.
[[nodiscard]] float GetOSMajorVersion();
[[nodiscard]] float GetOSMinorVersion();
