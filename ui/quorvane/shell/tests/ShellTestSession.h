#pragma once

#include "platform/foundation/IdleTime.h"
#include "session/ClientSession.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"

#include <memory>

namespace shelltest {

class NoIdleTime final : public platform::IdleTimeSource {
public:
    std::int64_t idleNanoseconds() override { return 0; }
};

// A client session on fakes: a main queue the test pumps, timers on a fake clock, settings
// and folders in a temporary folder, no loggers. The data store is made at once, the rest of
// the core when it starts; all of it goes with it.
class ShellTestSession {
public:
    explicit ShellTestSession(session::CoreParts parts = {}) {
        session::SessionOptions options;
        options.mainQueue = &main;
        options.timers = &timers;
        options.clock = &clock;
        options.idleTime = &idle;
        options.settingsFile = folder.path() + "/quorvane.ini";
        options.folderRoot = folder.path();
        options.addLoggers = false;
        options.parts = parts;
        options.drainMainQueue = [this] { main.pump(); };
        session = std::make_unique<session::ClientSession>(options);
        session->makeDataStore();
    }
    ~ShellTestSession() { session.reset(); }
    ShellTestSession(const ShellTestSession&) = delete;
    ShellTestSession& operator=(const ShellTestSession&) = delete;

    qvtest::TempFolder folder{"qv-shell"};
    qvtest::PumpableMainQueue main;
    qvtest::FakeClock clock;
    qvtest::FakeTimerService timers{&clock};
    NoIdleTime idle;
    std::unique_ptr<session::ClientSession> session;
};

} // namespace shelltest
