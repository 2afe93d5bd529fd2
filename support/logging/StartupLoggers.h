#pragma once

#include <memory>
#include <string>

class LgFileLogger;

namespace logging {

// The application's logging set-up, done once at start before any other service exists: when
// the gate is open, adds the shared system-log logger and then a file logger that rolls every
// 86400 seconds and whose manager keeps at most 7 archived files. Returns that file logger, or
// nullptr when the gate is closed (messages then go to the console). An empty directory
// selects the default log folder.
std::shared_ptr<LgFileLogger> addStartupLoggers(const std::string& logsDirectory = {});

} // namespace logging
