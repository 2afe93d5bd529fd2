#pragma once

// Header-only: the test executables that start a client session link the session library
// themselves; the rest of the test support does not need it.

#include "session/SessionOptions.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/PumpableMainQueue.h"

#include <string>

namespace qvtest {

// A session on the test's fakes: the main queue it pumps (drained after each stop step), its
// timers and clock, and every file (settings, history, application folders) under one
// temporary folder. No loggers: tests that read the log add their own.
[[nodiscard]] inline session::SessionOptions
testSessionOptions(PumpableMainQueue& main, FakeTimerService& timers, FakeClock& clock,
                   const std::string& folder, session::CoreParts parts) {
    session::SessionOptions options;
    options.mainQueue = &main;
    options.timers = &timers;
    options.clock = &clock;
    options.settingsFile = folder + "/settings.ini";
    options.folderRoot = folder;
    options.historyFolder = folder;
    options.addLoggers = false;
    options.parts = parts;
    options.drainMainQueue = [&main] { main.pump(); };
    return options;
}

} // namespace qvtest
