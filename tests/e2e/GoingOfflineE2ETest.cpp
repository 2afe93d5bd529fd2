#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "core/api/Subscriptions.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Nothing listens there: every connect is refused.
constexpr const char* kUnreachableServer = "127.0.0.1:1";

// The user goes offline through the presence command (the presence menu's and the status
// menu's Offline) at each stage of a link that is not up, and signs in again afterwards.
class GoingOfflineE2E : public connectiontest::SignedInClient {
protected:
    GoingOfflineE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        states_ = api::VX_SubscribeVariable(&recordState, "connection.state", this);
    }
    void TearDown() override {
        SignedInClient::TearDown();
        api::VX_UnsubscribeVariable(states_);
    }

    static void recordState(void* context, void* /*argument*/) {
        static_cast<GoingOfflineE2E*>(context)->states.push_back(
            api::VX_GetVariableInt("connection.state"));
    }
    [[nodiscard]] std::string progress() const override {
        return "states so far " + ::testing::PrintToString(states);
    }

    static std::size_t presence(std::int32_t status) {
        ServiceHandle* const mine = api::VX_GetMyService();
        const std::size_t result = api::call<api::commands::SetPresenceStatus>(mine, status);
        api::VX_ReleaseService(mine);
        return result;
    }
    static VX_SERVICEDATA account() {
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(VexilonClient::Instance()->MyService(), &record);
        return record;
    }
    void useServer(const std::string& entry) {
        setSetting(ServerList::kSetting, entry);
        // Before the client starts, the server list reads the setting when it is made.
        if (ServerList::HasInstance()) {
            ServerList::Instance()->Reload();
        }
    }
    std::vector<int> takeStates() {
        std::vector<int> taken;
        taken.swap(states);
        return taken;
    }

    vexilon::Subscription* states_ = nullptr;
    std::vector<int> states;
};

TEST_F(GoingOfflineE2E, OfflineWhileAReconnectIsPendingAndSigningInAgain) {
    ASSERT_TRUE(signIn());
    VexilonClient* client = VexilonClient::Instance();
    ASSERT_FALSE(client->ReconnectKey().empty());
    takeStates();

    // The link drops; the client waits to reconnect and keeps the session for a resume.
    ok(server.command("CUT alice"));
    ASSERT_TRUE(pumpUntilState(130));

    EXPECT_EQ(presence(0), 1u);
    ASSERT_EQ(VexilonClient::GetConnectionState(), 0);
    EXPECT_EQ(account().nOnlineStatus, 0);
    EXPECT_EQ(account().nDesiredOnlineStatus, 0);
    EXPECT_TRUE(client->ReconnectKey().empty());
    // The reconnect's time passes and nothing dials.
    passSeconds(10);
    EXPECT_EQ(takeStates(), (std::vector<int>{0, 130, 0}));

    // The presence menu's Online signs in afresh.
    EXPECT_EQ(presence(1), 1u);
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(takeStates(), (std::vector<int>{30, 40, 50, 60, 70, 100}));
    EXPECT_TRUE(client->IsNewSession());
}

TEST_F(GoingOfflineE2E, OfflineWhileTheServerCannotBeReached) {
    useServer(kUnreachableServer);
    storeCredentials("alice", "secret");
    startClient();
    ASSERT_EQ(VexilonClient::GetConnectionState(), 30);

    // Going offline while the connect is under way: its close settles the state.
    EXPECT_EQ(presence(0), 1u);
    ASSERT_TRUE(pumpUntilState(0));
    passSeconds(10);
    EXPECT_EQ(takeStates(), (std::vector<int>{30, 0}));

    // Going offline while the next attempt is awaited.
    EXPECT_EQ(presence(1), 1u);
    ASSERT_TRUE(pumpUntilState(130));
    passSeconds(5);
    ASSERT_TRUE(pumpUntilState(130));
    EXPECT_EQ(presence(0), 1u);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 0);
    passSeconds(10);
    EXPECT_EQ(takeStates(), (std::vector<int>{30, 0, 130, 30, 0, 130, 0}));

    // The server can be reached again: the user signs in.
    useServer("127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(presence(1), 1u);
    ASSERT_TRUE(pumpUntilState(100));
}

} // namespace
