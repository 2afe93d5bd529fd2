#pragma once

#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace connectiontest {

// The client against the test chat server over a real socket, in a client session on fakes:
// the client's timers run on a fake clock, so keep-alive and reconnect delays pass only when
// the test says so; settings, history and application folders live in a temporary folder.
// The server list names the test server; the tests add their accounts and sign in as alice.
class SignedInClient : public qvtest::SessionTest {
protected:
    // The core parts that start with the client.
    explicit SignedInClient(session::CoreParts parts = {session::CorePart::ProtocolClient});

    void SetUp() override;
    // Stops the session: the core goes in reverse start-up order, and what each part posted
    // on its way out runs before the next goes. Whatever reaches the client goes before this.
    void TearDown() override;

    // The rest of an "OK" reply from the server; anything else fails the test.
    static std::string ok(const std::string& reply);

    // Stored credentials sign in by themselves when the client is made.
    static void storeCredentials(const char* user, const char* password);
    // Starts the session, which makes the client and the other chosen parts.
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
    ChatServerProcess server;
};

} // namespace connectiontest
