#pragma once

// Header-only: the test executables that start a client session link the session library
// themselves; the rest of the test support does not need it.

#include "core/api/Data.h"
#include "core/api/Setting.h"
#include "session/ClientSession.h"
#include "session/SessionOptions.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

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

// A test with a client session of its own on fakes. The session is bound and its data store
// made from the start, so that the test can fill the store; the rest is started when the test
// says. The core goes with the session at the end.
class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(session::CoreParts parts = {})
        : session_(testSessionOptions(main_, timers_, clock_, folder_.path(), parts)) {
        session_.makeDataStore();
    }

    static void setSetting(const char* name, const std::string& value) {
        vexilon::Data::Instance()->GetSetting(name)->SetString(value.c_str());
    }

    // Holds the settings file, "conversations.db3" and the application folders.
    [[nodiscard]] const std::string& folder() const { return folder_.path(); }

    TempFolder folder_{"qv-session-test"};
    PumpableMainQueue main_;
    FakeClock clock_;
    FakeTimerService timers_{&clock_};
    session::ClientSession session_;
};

} // namespace qvtest
