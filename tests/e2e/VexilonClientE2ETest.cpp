#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Group.h"
#include "core/api/HistoryPort.h"
#include "core/api/Records.h"
#include "core/api/ShellHooks.h"
#include "core/api/Subscriptions.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/core/TestConnections.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

std::vector<std::string> loginErrors;

void recordLoginError(const char* text) {
    loginErrors.emplace_back(text != nullptr ? text : "(null)");
}

// The protocol client's sign-in, failures, keep-alive and resume, with every state it passes
// through recorded.
class VexilonClientE2E : public connectiontest::SignedInClient {
protected:
    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        SetLoginErrorHook(&recordLoginError);
        loginErrors.clear();
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("GROUP 77 bob Hikers"));
        ok(server.command("MEMBER 77 alice 0"));
        states_ = api::VX_SubscribeVariable(&recordState, "connection.state", this);
    }
    void TearDown() override {
        SignedInClient::TearDown();
        api::VX_UnsubscribeVariable(states_);
        SetLoginErrorHook(nullptr);
    }

    static void recordState(void* context, void* /*argument*/) {
        auto* self = static_cast<VexilonClientE2E*>(context);
        const int state = api::VX_GetVariableInt("connection.state");
        self->states.push_back(state);
        if (state == 30) {
            self->dialled.push_back(ServerList::Instance()->CurrentHost());
        }
    }

    std::string target() const { return "127.0.0.1:" + std::to_string(server.port()); }
    void useServers(const std::vector<std::string>& entries) {
        std::string list;
        for (const std::string& entry : entries) {
            list += (list.empty() ? "" : ",") + entry;
        }
        setSetting(ServerList::kSetting, list);
        // The session's server list reads the setting when the start makes it.
        if (ServerList::HasInstance()) {
            ServerList::Instance()->Reload();
        }
    }
    [[nodiscard]] std::string progress() const override {
        return "states so far " + ::testing::PrintToString(states);
    }
    VX_SERVICEDATA account() const {
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(VexilonClient::Instance()->MyService(), &record);
        return record;
    }
    std::vector<int> takeStates() {
        std::vector<int> taken;
        taken.swap(states);
        return taken;
    }

    vexilon::Subscription* states_ = nullptr;
    std::vector<int> states;
    std::vector<std::string> dialled;
};

TEST_F(VexilonClientE2E, SignInCutAndResume) {
    // A message waits for alice, so the login fetches stored messages too.
    ok(server.command("SAY bob alice text/plain hello"));
    storeCredentials("alice", "secret");
    states.push_back(VexilonClient::GetConnectionState());
    startClient();
    VexilonClient* client = VexilonClient::Instance();
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(takeStates(), (std::vector<int>{0, 30, 40, 50, 60, 70, 100}));
    ASSERT_EQ(ok(server.command("WAITLOGIN 5000 alice")), "1");

    // Contacts and groups of the profile are in the data store.
    EXPECT_EQ(client->OwnUserId(), 2001u);
    Q::Contact* bob = client->GetContact(2002, false);
    ASSERT_NE(bob, nullptr);
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(bob, &record);
    EXPECT_STREQ(record.szNickname, "Bob");
    Q::Group* hikers = api::VX_GetGroup(77, false);
    ASSERT_NE(hikers, nullptr);
    VX_GROUPDATA group{};
    api::VX_GetGroupInfo(hikers, &group);
    EXPECT_STREQ(group.szName, "Hikers");
    EXPECT_TRUE(api::VX_IsGroupMember(hikers, bob));
    api::VX_ReleaseGroup(hikers);
    EXPECT_FALSE(client->ReconnectKey().empty());
    EXPECT_TRUE(client->IsNewSession());

    // The server cuts the link: a reconnect after the delay resumes the session.
    ok(server.command("CUT alice"));
    ASSERT_TRUE(pumpUntilState(130));
    EXPECT_EQ(client->ReconnectDelay(), 5);
    passSeconds(4);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
    passSeconds(1);
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(takeStates(), (std::vector<int>{0, 130, 30, 40, 140, 100}));
    EXPECT_FALSE(client->IsNewSession());
    EXPECT_EQ(ok(server.command("WAITLOGIN 5000 alice 1")).empty(), false);
    // The resumed session is the same one: the group and contacts stayed.
    EXPECT_NE(client->GetContact(2002, false), nullptr);
}

TEST_F(VexilonClientE2E, SilentServerIsDeclaredDeadAndTheSessionResumes) {
    storeCredentials("alice", "secret");
    startClient();
    VexilonClient* client = VexilonClient::Instance();
    ASSERT_TRUE(pumpUntilState(100));
    ok(server.command("PINGS off"));
    takeStates();

    // A ping from the server asks for one back in 30 s; it goes, and nothing answers.
    ok(server.command("SEND 1 plain P\\n\\n"));
    ASSERT_TRUE(pumpUntil([&] { return client->NextPingTime() != fwk::Time(0); }));
    passSeconds(30);
    const std::string ping = ok(server.command("EXPECT 5000 P"));
    EXPECT_NE(ping.find("ps: "), std::string::npos) << ping;
    EXPECT_EQ(VexilonClient::GetConnectionState(), 100);

    // Ping interval and grace later, the link is given up.
    passSeconds(59);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 100);
    passSeconds(1);
    ASSERT_TRUE(pumpUntilState(130));
    passSeconds(5);
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(takeStates(), (std::vector<int>{0, 130, 30, 40, 140, 100}));
}

TEST_F(VexilonClientE2E, ByeWithStayConnectedKeepsTheSessionForAResume) {
    storeCredentials("alice", "secret");
    startClient();
    VexilonClient* client = VexilonClient::Instance();
    ASSERT_TRUE(pumpUntilState(100));
    takeStates();

    client->SetStayConnected(600);
    client->SignOut();
    const std::string bye = ok(server.command("EXPECT 5000 BYE"));
    EXPECT_NE(bye.find("stay-connected: 600"), std::string::npos) << bye;
    EXPECT_NE(bye.find("ps: "), std::string::npos) << bye;
    ASSERT_TRUE(pumpUntilState(130));
    // The close of a link that was online adds the usual kept-session time.
    EXPECT_EQ(client->ReconnectKeyExpiry(), fwk::Time(fwk::Time(), 900));
    passSeconds(5);
    ASSERT_TRUE(pumpUntilState(100));
    // Signing out (110) until the "BYE" has left.
    EXPECT_EQ(takeStates(), (std::vector<int>{110, 0, 130, 30, 40, 140, 100}));
    EXPECT_FALSE(client->IsNewSession());
}

TEST_F(VexilonClientE2E, LogonFailedReachesTheHookAndStopsReconnecting) {
    ok(server.command("FAILLOGON - - Login\\x20incorrect"));
    storeCredentials("alice", "secret");
    startClient();
    ASSERT_TRUE(pumpUntil([] { return !loginErrors.empty(); }));
    EXPECT_EQ(loginErrors, std::vector<std::string>{"Login incorrect"});
    EXPECT_EQ(account().nFailCode, 6);
    EXPECT_EQ(account().nDesiredOnlineStatus, 0);
    // The server closes the link; nothing dials again.
    ASSERT_TRUE(pumpUntilState(0));
    passSeconds(10);
    EXPECT_EQ(takeStates(), (std::vector<int>{30, 40, 0}));
}

TEST_F(VexilonClientE2E, GhostedByASecondLogin) {
    ok(server.command("ACCOUNT carol pw3 id=2003 enc=0"));
    // A plain login needs the clear password, which stored credentials never hold.
    api::VX_SetSettingInt("Connection/AutoSignIn", 0);
    startClient();
    VexilonClient* client = VexilonClient::Instance();
    VX_SERVICEDATA carol{};
    carol.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword |
                   VX_SERVICEDATA::kDesiredOnlineStatus;
    carol.szUserName = "carol";
    carol.szPassword = "pw3";
    carol.nDesiredOnlineStatus = 1;
    api::VX_UpdateService(client->MyService(), &carol);
    client->connect();
    ASSERT_TRUE(pumpUntilState(100));

    // carol signs in elsewhere.
    std::vector<std::string> log;
    connectiontest::Probe other(log);
    other.ConnectTo("127.0.0.1", server.port());
    ASSERT_TRUE(pumpUntil([&] { return other.IsConnected(); }));
    // The other device signs in as a client does.
    fwk::VexilonPacket logon("LOGON");
    logon.SetHeader("Protocol-Version", "2.0");
    logon.SetHeader("App-Type", "other");
    logon.SetHeader("Name", "carol");
    logon.SetHeader("Operator", "OSX_CLIENT");
    logon.SetHeaderInt("Capabilities", 786437);
    other.SendPacket(logon, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !other.packets.empty(); }));
    ASSERT_EQ(other.packets[0].command, "AUTH");
    fwk::VexilonPacket answer("AUTH");
    answer.SetHeader("Encryption-Type", "0");
    answer.SetHeaderInt("Online-Status", 1);
    answer.SetHeader("Name", "carol");
    answer.body = "pw3";
    other.SendPacket(answer, nullptr);

    ASSERT_TRUE(pumpUntil([] { return !loginErrors.empty(); }));
    EXPECT_EQ(loginErrors,
              std::vector<std::string>{
                  "You have been disconnected because you logged in on another device."});
    EXPECT_EQ(account().nFailCode, 1);
    ASSERT_TRUE(pumpUntilState(0));
    passSeconds(10);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 0);
    other.Disconnect();
    pumpUntil([&] { return !other.IsConnected(); });
}

TEST_F(VexilonClientE2E, DeadRedirectHostIsTriedOnce) {
    useServers({target(), target()});
    // The redirect keeps the port and names a loopback address that nothing listens on.
    ok(server.command("FAILLOGON - 127.0.0.2 31"));
    storeCredentials("alice", "secret");
    startClient();
    VexilonClient* client = VexilonClient::Instance();
    ASSERT_TRUE(pumpUntilState(130));
    EXPECT_EQ(client->RedirectCount(), 1);
    passSeconds(5);
    // The dead host refuses; the next server of the list is next.
    ASSERT_TRUE(pumpUntil([&] { return client->RedirectCount() == 0 && states.back() == 130; }));
    passSeconds(5);
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(dialled, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "127.0.0.1"}));
    EXPECT_TRUE(loginErrors.empty());
}

TEST_F(VexilonClientE2E, SignInThroughTheProxyAndARefusingProxy) {
    const std::string port = ok(server.command("PROXY"));
    api::VX_SetSettingInt("Connection/Proxy/Type", 1);
    api::VX_SetSettingString("Connection/Proxy/Host", "127.0.0.1");
    api::VX_SetSettingInt("Connection/Proxy/Port", std::stoi(port));
    storeCredentials("alice", "secret");
    startClient();
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(takeStates(), (std::vector<int>{30, 35, 40, 50, 60, 100}));
    // The session's client ends here, as at the end of a run; a new one follows below.
    VexilonClient::DestroyInstance();
    main_.pump();
    // The old client left with its link; nobody heard its close.
    api::VX_SetVariableInt("connection.state", 0);
    takeStates();

    // A proxy that wants credentials: its status line is the failure, and no retry follows.
    const std::string guarded = ok(server.command("PROXY user:pass"));
    api::VX_SetSettingInt("Connection/Proxy/Port", std::stoi(guarded));
    NoHistory noHistory;
    const fwk::Singleton<VexilonClient>::Installed next(std::make_unique<VexilonClient>(noHistory));
    ASSERT_TRUE(pumpUntil([this] { return account().nDesiredOnlineStatus == 0; }));
    EXPECT_EQ(std::string(account().szFailReason).substr(8, 5), " 407 ");
    EXPECT_EQ(account().nFailCode, 0);
    ASSERT_TRUE(pumpUntilState(0));
    passSeconds(10);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 0);
}

} // namespace
