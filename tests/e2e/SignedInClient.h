#pragma once

#include "core/connection/tests/TestConnections.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/PumpableMainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace connectiontest {

// The client against the test chat server over a real socket, with the client's timers on a
// fake clock: keep-alive and reconnect delays pass only when the test says so. The server
// list names the test server; the tests add their accounts and sign in as alice.
class SignedInClient : public SettingsTest {
protected:
    void SetUp() override;
    // Destroys the client and takes what it posted on its way out. Whatever reaches the
    // client goes before this.
    void TearDown() override;

    // The rest of an "OK" reply from the server; anything else fails the test.
    static std::string ok(const std::string& reply);

    // Stored credentials sign in by themselves when the client is made.
    static void storeCredentials(const char* user, const char* password);
    // Makes what the program makes at start-up; the client at least.
    virtual void startClient();
    // Alice's stored credentials, the start-up, and the wait for the signed-in state.
    ::testing::AssertionResult signIn();

    bool pumpUntil(const std::function<bool()>& done);
    ::testing::AssertionResult pumpUntilState(int state);
    // What a failed wait for a state reports about the client.
    [[nodiscard]] virtual std::string progress() const;
    // Fake time passes in steps, with the socket's news taken in between.
    void passSeconds(int seconds);

    // How long a wait may take before it fails.
    std::chrono::seconds waitLimit{20};
    qvtest::PumpableMainQueue main_;
    qvtest::ScopedMainQueue bindMain_{main_};
    qvtest::FakeClock clock_;
    qvtest::FakeTimerService timers_{&clock_};
    qvtest::ScopedClock bindClock_{clock_};
    qvtest::ScopedTimers bindTimers_{timers_};
    ChatServerProcess server;
};

} // namespace connectiontest
