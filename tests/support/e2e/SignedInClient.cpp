/*
 * Runs the client against a chat server process on the loopback address and waits, on fake time,
 * for the connection state a test wants. SetUp puts the server's port into the settings before
 * anything starts; signIn then stores credentials, starts the session and pumps the main queue
 * until state 100.
 */
#include "tests/support/e2e/SignedInClient.h"

#include "core/api/ApiSettings.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "core/libcommon/Md5.h"

namespace connectiontest {

SignedInClient::SignedInClient(session::CoreParts parts) : SessionTest(parts) {}

void SignedInClient::SetUp() {
    ASSERT_TRUE(server.started()) << "the test chat server did not start";
    setSetting(ServerList::kSetting, "127.0.0.1:" + std::to_string(server.port()));
    // The session's server list reads the setting when the start makes it.
    if (ServerList::HasInstance()) {
        // A list made earlier has not seen the new address.
        ServerList::Instance()->Reload();
    }
}

void SignedInClient::TearDown() {
    session_.stop();
}

std::string SignedInClient::ok(const std::string& reply) {
    EXPECT_EQ(reply.substr(0, 2), "OK") << reply;
    // "OK 42" gives "42" and a bare "OK" gives an empty string. EXPECT_EQ does not leave the
    // function, so a wrong reply is cut the same way.
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

void SignedInClient::storeCredentials(const char* user, const char* password) {
    api::VX_SetSettingString("connection.user", user);
    api::VX_SetSettingString("connection.pswd", MD5HexDigest(password).c_str());
}

void SignedInClient::startClient() {
    session_.start();
}

::testing::AssertionResult SignedInClient::signIn() {
    storeCredentials("alice", "secret");
    startClient();
    return pumpUntilState(100);
}

bool SignedInClient::pumpUntil(const std::function<bool()>& done) {
    return main_.pumpUntil(done, waitLimit);
}

::testing::AssertionResult SignedInClient::pumpUntilState(int state) {
    if (pumpUntil([state] { return VexilonClient::GetConnectionState() == state; })) {
        return ::testing::AssertionSuccess();
    }
    // The server is asked for its own view of alice's session, so the message shows both ends.
    return ::testing::AssertionFailure()
           << progress() << ", wanted " << state << "; server " << server.command("SESSION alice");
}

std::string SignedInClient::progress() const {
    return "state " + std::to_string(VexilonClient::GetConnectionState());
}

void SignedInClient::passSeconds(int seconds) {
    for (int i = 0; i < seconds; ++i) {
        // One second at a time, so that work posted by one second's timers runs before the next
        // second passes.
        timers_.advance(1000);
        main_.pump();
    }
}

} // namespace connectiontest
