/*
 * Drives the protocol client through logon, resume, redirect, failure, ping and close without a
 * server. The tests hand packets to its handlers or report a closed link with OnClosed, then
 * compare the bytes it queued for sending, its connection state and the account record. SetUp
 * stores the server list and the account before the session starts, so the client finds them
 * there. Time stands still unless a test moves the clock or the timers, which is why planned times
 * can be compared exactly, as now plus a number of seconds.
 */
#include "core/client/VexilonClient.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Group.h"
#include "core/api/HistoryPort.h"
#include "core/api/Records.h"
#include "core/api/ShellHooks.h"
#include "core/api/Subscriptions.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/PendingRequests.h"
#include "core/connection/ConnectionController.h"
#include "core/connection/RandomSource.h"
#include "core/connection/ServerList.h"
#include "core/libcommon/Md5.h"
#include "core/libcommon/PlatformInfo.h"
#include "core/libcommon/Salsa20.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Global because the login error hook is a plain function pointer without a context argument.
// SetUp empties it, so one test's errors don't reach the next.
std::vector<std::string> loginErrors;

void recordLoginError(const char* text) {
    // Building a std::string from a null pointer is undefined, so null is recorded as a visible
    // text instead.
    loginErrors.emplace_back(text != nullptr ? text : "(null)");
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Takes two digits at a time, so "92c0" gives the bytes 0x92 and 0xc0. A single digit left
    // over at the end is ignored, and stoi throws if a pair doesn't start with a hex digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The platform's own texts of the LOGON, as the client reads them.
struct PlatformTexts {
    std::string deviceType;
    std::string osVersion;
    std::string clientVersion;
    std::string clientId;
};

PlatformTexts platformTexts() {
    PlatformTexts texts;
    char buffer[64] = {};
    GetDeviceType(buffer, 32);
    texts.deviceType = buffer;
    char os[10] = {};
    GetOSVersion(os, sizeof os);
    texts.osVersion = os;
    char version[64] = {};
    GetClientVersion(version, sizeof version);
    texts.clientVersion = version;
    char id[64] = {};
    // Without an id the text stays empty, and line() then leaves the client-id header out of the
    // expected packet.
    if (GetClientId(id, sizeof id)) {
        texts.clientId = id;
    }
    return texts;
}

// A header line as the writer puts it; nothing for an empty value.
std::string line(const std::string& name, const std::string& value) {
    return value.empty() ? std::string() : name + ": " + value + "\n";
}

// Fixture with a session that has just the protocol client part. Tests reach the client through
// the plain pointer client, which the fixture doesn't own; a test that replaces the instance has
// to set it again.
class VexilonClientTest : public qvtest::SessionTest {
protected:
    VexilonClientTest() : SessionTest({session::CorePart::ProtocolClient}) {}

    void SetUp() override {
        SetLoginErrorHook(&recordLoginError);
        loginErrors.clear();
        // Both entries have the same host and differ in the port, so CurrentPort() tells the tests
        // which entry is in use: 1 for the first, 2 for the second.
        setSetting(ServerList::kSetting, "127.0.0.1:1,127.0.0.1:2");
        // The session's server list reads the setting when the start makes it.
        if (ServerList::HasInstance()) {
            ServerList::Instance()->Reload();
        }
        VX_SERVICEDATA account{};
        // The flags name the fields that the update takes from the record. A value set without its
        // flag would not be meant for the account.
        account.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword |
                         VX_SERVICEDATA::kDesiredOnlineStatus;
        account.szUserName = "alice";
        account.szPassword = "secret";
        account.nDesiredOnlineStatus = 1;
        ServiceHandle* mine = api::VX_GetMyService();
        api::VX_UpdateService(mine, &account);
        api::VX_ReleaseService(mine);
        session_.start();
        client = VexilonClient::Instance();
    }
    void TearDown() override {
        // The hook stays in place until the session has stopped, so that an error reported during
        // the stop still goes to the list.
        session_.stop();
        SetLoginErrorHook(nullptr);
    }

    // What the client wrote since the last call (nothing leaves without a socket).
    std::string written() {
        // Returns what was added since the last call, with seen_ marking the length already handed
        // out. Tests also call it just to skip output they don't check. It relies on the buffer
        // growing: if it became shorter than seen_, substr would throw.
        const std::string& all = client->PendingOutput();
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    VX_SERVICEDATA account() const {
        // Reads the record anew on each call, so an expectation sees the account as the last
        // packet or update left it.
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(client->MyService(), &record);
        return record;
    }
    static fwk::VexilonPacket packet(const std::string& command,
                                     std::vector<std::pair<std::string, std::string>> headers,
                                     const std::string& body = {}) {
        fwk::VexilonPacket made(command);
        for (const auto& [name, value] : headers) {
            made.SetHeader(name, value);
        }
        made.body = body;
        return made;
    }

    VexilonClient* client = nullptr;

private:
    std::size_t seen_ = 0;
};

TEST_F(VexilonClientTest, LogonHeaderSet) {
    const PlatformTexts texts = platformTexts();
    const auto expected = [&](const std::string& capabilities, const std::string& redirects,
                              const std::string& subId) {
        // The headers stand in alphabetical order, and the texts of the platform are read at run
        // time, so the comparison holds on any machine. The three parameters are the parts that
        // change between the logons below.
        return "LOGON\n" + line("app-type", texts.deviceType) + line("capabilities", capabilities) +
               line("client-id", texts.clientId) + line("client-version", texts.clientVersion) +
               line("fw", texts.osVersion) +
               "last: 1\nname: alice\noperator: OSX_CLIENT\nprotocol-version: 2.0\n" +
               line("redirect-count", redirects) + line("sub-id", subId) + "\n";
    };

    client->SendPacket_Logon("alice");
    EXPECT_EQ(written(), expected("786437", "", ""));
    EXPECT_EQ(VexilonClient::GetConnectionState(), 40);

    // Known id without a key: no resume offered.
    client->SetOwnUserId(2001);
    client->SendPacket_Logon("alice");
    EXPECT_EQ(written(), expected("786437", "", ""));

    // After a redirect, with a key to resume and the spam filter on.
    fwk::VexilonPacket redirect = packet("LOGON FAILED", {{"reason", "31"}}, "127.0.0.1");
    // Reason 31 with a host in the body counts as a redirect, not as a failed login. It raises the
    // redirect count to 1, which the next LOGON reports.
    ASSERT_TRUE(VexilonClient::OnPacket_LogonFailed(client, redirect));
    client->SetReconnectKey("0123456789abcdef0123456789abcdef");
    api::VX_SetSettingInt("Connection/EnablePrimarySpamFilter", 1);
    client->SendPacket_Logon("alice");
    // The capabilities grow from 786437 to 790533, a difference of 4096, which is one more bit.
    // The id given earlier goes out as sub-id now that there is a key as well.
    EXPECT_EQ(written(), expected("790533", "1", "2001"));
}

TEST_F(VexilonClientTest, Salsa20AuthAndMidStreamRekey) {
    // Expected bytes come from the test server's own Salsa20 and login check.
    vexilon::ScopedRandomSource draws([n = 0]() mutable {
        // Replaces the random numbers by four fixed words, repeated in turn, because the expected
        // bytes depend on what the client draws. The counter n lives inside the lambda, hence
        // mutable.
        static constexpr int kNonce[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
        return kNonce[n++ % 4];
    });
    // The challenge is 24 bytes long: sixteen from 0x00 to 0x0f, then eight from 0xa0 to 0xa7.
    // Different values make a wrong offset change the result.
    std::string challenge;
    for (int i = 0; i < 16; ++i) {
        challenge.push_back(static_cast<char>(i));
    }
    for (int i = 0xa0; i < 0xa8; ++i) {
        challenge.push_back(static_cast<char>(i));
    }
    // The local clock stands at 1700000000.25 and the packet says 1700000012.75, so the server is
    // 12.5 seconds ahead. The delta is checked below as 12 seconds and 500000 microseconds.
    clock_.set(1700000000, 250000);
    fwk::VexilonPacket auth = packet(
        "AUTH", {{"Encryption-Type", "1"}, {"Word-Size", "64"}, {"Timestamp", "1700000012.750000"}},
        challenge);
    ASSERT_TRUE(VexilonClient::OnPacket_Auth(client, auth));

    EXPECT_EQ(written(),
              "AUTH\ncontent-length: 32\nencryption-type: 1\nlast: 1\nonline-status: 1\n\n" +
                  fromHex("92c07a1288f00b27b436f542f17692bb2def8530f484e0dfbf017da7131d3912"));
    // The second key took over in the middle of the stream: counter 1, same IV.
    Salsa20Context after = client->SessionCipher();
    std::string stream(16, '\0');
    // Drawing bytes moves a cipher forward, so this works on a copy and leaves the client's own
    // stream where it was.
    Salsa20_KeystreamBytes(after, reinterpret_cast<std::uint8_t*>(stream.data()), 16);
    EXPECT_EQ(stream, fromHex("cc9e392b0fa4b7f4d26100001cbf709b"));

    EXPECT_EQ(client->ServerWordSize(), 64);
    EXPECT_EQ(client->ServerTimeDelta().Seconds(), 12);
    EXPECT_EQ(client->ServerTimeDelta().Microseconds(), 500000);
}

TEST_F(VexilonClientTest, PlainAuth) {
    fwk::VexilonPacket auth = packet("AUTH", {{"Encryption-Type", "0"}});
    ASSERT_TRUE(VexilonClient::OnPacket_Auth(client, auth));
    // With type 0 the name goes into a header and the password itself is the body: "secret" has 6
    // bytes, hence the content length.
    EXPECT_EQ(written(), "AUTH\ncontent-length: 6\nencryption-type: 0\nlast: 1\nname: alice\n"
                         "online-status: 1\n\nsecret");
}

TEST_F(VexilonClientTest, TimestampThatIsNoClockKeepsTheDelta) {
    // The first stamp is the valid one and sets the delta that the others must leave alone: 1010.5
    // against 1000.0 gives 10 seconds and 5 microseconds. The digits after the dot are read as a
    // count of microseconds, not as a decimal fraction, so ".5" is 5 and not 500000. The rest have
    // no dot, two dots, or seconds outside the accepted range.
    clock_.set(1000, 0);
    // Seconds outside 1970..9999 would overflow the subtraction or make no sense as a clock.
    for (const char* stamp :
         {"1010.5", "77", "1.2.3", "9223372036854775807.999999", "-9223372036854775808.0",
          "99999999999999999999.5", "-1.0", "253402300800.0"}) {
        fwk::VexilonPacket auth = packet("AUTH", {{"Timestamp", stamp}});
        VexilonClient::OnPacket_Auth(client, auth);
        EXPECT_EQ(client->ServerTimeDelta().Seconds(), 10) << stamp;
        EXPECT_EQ(client->ServerTimeDelta().Microseconds(), 5) << stamp;
    }
    // The last second that is still accepted; one more, 253402300800, was refused in the loop. The
    // delta becomes 253402299799.
    fwk::VexilonPacket latest = packet("AUTH", {{"Timestamp", "253402300799.0"}});
    VexilonClient::OnPacket_Auth(client, latest);
    EXPECT_EQ(client->ServerTimeDelta().Seconds(), 253402300799 - 1000);
}

TEST_F(VexilonClientTest, ResumeAcceptedAndRefused) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    client->SetOwnUserId(2001);
    client->SetReconnectKey(key);
    client->SendPacket_Logon("alice");
    written();

    // 7 packets of the old session, then the offer (counted by the reader, not the session).
    client->packetsReceived = 8;
    // The offer has no Encryption-Type header, while the challenge further down has one.
    fwk::VexilonPacket offer = packet("AUTH", {}, "salty");
    ASSERT_TRUE(VexilonClient::OnPacket_Auth(client, offer));
    // The count of 8 includes the offer itself, so the reply acknowledges 8 - 1 = 7 packets of the
    // old session. The 16 bytes of the body depend on the fixed key and the offer's body, so
    // changing either needs new expected bytes.
    EXPECT_EQ(written(), "AUTH\ncontent-length: 16\nlast: 1\nps: 7\n\n" +
                             fromHex("03232cba313b06734cc2cd89fe089db8"));
    EXPECT_EQ(client->AcknowledgedSequence(), 7u);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 140);
    EXPECT_FALSE(client->IsNewSession());
    EXPECT_EQ(client->ReconnectKey(), key);

    // A LOGON starts a fresh session again.
    client->SendPacket_Logon("alice");
    written();
    EXPECT_TRUE(client->IsNewSession());

    // A challenge instead of the offer: the session ends and a full login follows at once.
    int ended = 0;
    auto* subscription =
        api::VX_SubscribeEvent([](void* context, void*) { ++*static_cast<int*>(context); },
                               "Connection/SessionEnded", &ended, false);
    client->packetsReceived = 8;
    fwk::VexilonPacket challenge = packet("AUTH", {{"Encryption-Type", "0"}});
    ASSERT_TRUE(VexilonClient::OnPacket_Auth(client, challenge));
    api::VX_UnsubscribeEvent(subscription);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(client->ReconnectKey().empty());
    // The old count of 8 is dropped and the challenge counts as the first packet of the new
    // session. Counting from 0 here would put the later acknowledgements off by one.
    EXPECT_EQ(client->packetsReceived, 1u);
    EXPECT_EQ(written().substr(0, 5), "AUTH\n");
}

TEST_F(VexilonClientTest, FailCodes) {
    // The second case has the known phrase in the middle of a longer text, so the whole reason
    // need not match. An unknown or empty reason gives 0.
    const std::pair<const char*, int> cases[] = {
        {"Login incorrect", 6},
        {"Error: Logon temporarily suspended, try later", 4},
        {"Unable to resume session", 7},
        {"HTTP/1.1 403 Forbidden", 0},
        {"", 0},
    };
    for (const auto& [reason, code] : cases) {
        EXPECT_EQ(VexilonClient::FailCodeFromReason(reason), code) << reason;
    }
}

TEST_F(VexilonClientTest, LogonFailedAndGhosted) {
    fwk::VexilonPacket retry =
        packet("LOGON FAILED", {{"reason", "Login incorrect"}, {"retry", "1"}});
    EXPECT_TRUE(VexilonClient::OnPacket_LogonFailed(client, retry));
    EXPECT_EQ(account().nFailCode, 6);
    EXPECT_STREQ(account().szFailReason, "Login incorrect");
    // With retry set to 1 the wish to be online survives the failure. The next packet has no such
    // header, and there the desired status falls to 0.
    EXPECT_EQ(account().nDesiredOnlineStatus, 1);

    fwk::VexilonPacket refused =
        packet("LOGON FAILED", {{"reason", "Logon temporarily suspended"}});
    EXPECT_TRUE(VexilonClient::OnPacket_LogonFailed(client, refused));
    EXPECT_EQ(account().nFailCode, 4);
    EXPECT_EQ(account().nDesiredOnlineStatus, 0);

    // The refusal above left the desired status at 0. It is raised to 1 again so that the 0 after
    // GHOSTED shows the effect of that packet.
    VX_SERVICEDATA online{};
    online.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
    online.nDesiredOnlineStatus = 1;
    api::VX_UpdateService(client->MyService(), &online);
    fwk::VexilonPacket ghosted("GHOSTED");
    EXPECT_TRUE(VexilonClient::OnPacket_Ghosted(client, ghosted));
    EXPECT_EQ(account().nFailCode, 1);
    EXPECT_EQ(account().nDesiredOnlineStatus, 0);

    EXPECT_EQ(loginErrors,
              (std::vector<std::string>{
                  "Login incorrect", "Logon temporarily suspended",
                  "You have been disconnected because you logged in on another device."}));
}

TEST_F(VexilonClientTest, RedirectTakesACleanHostAndWaitsForTheClose) {
    // The body is 17 bytes: one control byte, the 13 of "other.example", 0x7f, and the line end.
    // What is left after the cleaning is the bare host, and the port stays that of the current
    // list entry.
    fwk::VexilonPacket redirect =
        packet("LOGON FAILED", {{"reason", "31"}}, std::string("\x01other.example\x7f\r\n", 17));
    EXPECT_TRUE(VexilonClient::OnPacket_LogonFailed(client, redirect));
    EXPECT_EQ(ServerList::Instance()->CurrentHost(), "other.example");
    EXPECT_EQ(ServerList::Instance()->CurrentPort(), 1);
    EXPECT_EQ(client->RedirectCount(), 1);
    // The redirect doesn't connect at once. It leaves a block with the controller, which this test
    // looks at but doesn't run.
    EXPECT_TRUE(static_cast<bool>(client->Controller().reconnectBlock()));
    EXPECT_TRUE(loginErrors.empty());

    // A long host is cut to what a host name may be.
    fwk::VexilonPacket longHost =
        packet("LOGON FAILED", {{"reason", "32"}}, std::string(1000, 'h'));
    EXPECT_TRUE(VexilonClient::OnPacket_LogonFailed(client, longHost));
    EXPECT_EQ(ServerList::Instance()->CurrentHost(), std::string(255, 'h'));
    EXPECT_EQ(client->RedirectCount(), 2);

    // Without a host the redirect is a failure like any other.
    for (const char* body : {"", "\r\n"}) {
        // A body of just a line end is empty once cleaned, so it is treated like no body. The
        // reason text "32" then goes to the login error hook and the redirect count stays at 2.
        fwk::VexilonPacket empty = packet("LOGON FAILED", {{"reason", "32"}, {"retry", "1"}}, body);
        EXPECT_TRUE(VexilonClient::OnPacket_LogonFailed(client, empty));
    }
    EXPECT_EQ(client->RedirectCount(), 2);
    EXPECT_EQ(loginErrors, (std::vector<std::string>{"32", "32"}));

    // 100 zeroes the count.
    client->SetConnectionState(100);
    EXPECT_EQ(client->RedirectCount(), 0);
}

TEST_F(VexilonClientTest, RedirectReconnectWaitsForTheDelay) {
    // 32 after a drop that kept the session: the old session is given up at the close.
    client->SetReconnectKey("key");
    client->SetConnectionState(40);
    fwk::VexilonPacket redirect = packet("LOGON FAILED", {{"reason", "32"}}, "127.0.0.1");
    VexilonClient::OnPacket_LogonFailed(client, redirect);
    // The test keeps the block and runs it itself after OnClosed, so the order of close and
    // reconnect is fixed.
    const auto block = client->Controller().reconnectBlock();
    ASSERT_TRUE(static_cast<bool>(block));
    client->OnClosed();
    block();
    EXPECT_TRUE(client->ReconnectKey().empty());
    EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
    EXPECT_EQ(client->ReconnectTime(), fwk::Time(fwk::Time(), 5));

    // Even when the close itself planned no reconnect, the redirect waits the delay too.
    VX_SERVICEDATA offline{};
    // The desired status is 0 from the empty braces; the flag makes the update apply it. With no
    // wish to be online, the close goes to state 0 and it is the block that moves it to 130.
    offline.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
    api::VX_UpdateService(client->MyService(), &offline);
    client->SetConnectionState(40);
    fwk::VexilonPacket again = packet("LOGON FAILED", {{"reason", "31"}}, "127.0.0.1");
    VexilonClient::OnPacket_LogonFailed(client, again);
    const auto next = client->Controller().reconnectBlock();
    client->OnClosed();
    EXPECT_EQ(VexilonClient::GetConnectionState(), 0);
    next();
    EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
    EXPECT_EQ(client->ReconnectTime(), fwk::Time(fwk::Time(), 5));
    // Two closes and two redirects have planned reconnects by now, yet a single timer may be left,
    // or the client would connect more than once.
    EXPECT_EQ(timers_.activeCount(), 1u);
}

TEST_F(VexilonClientTest, StoredPasswordMigratesToTheEncipheredSetting) {
    // Each start of the program makes a new client: the session's goes first (through its
    // guard), then the test makes its own.
    NoHistory noHistory;
    // Declared after noHistory, so it is destroyed first and the history object outlives the
    // client that was built with it.
    std::optional<fwk::Singleton<VexilonClient>::Installed> next;
    VexilonClient::DestroyInstance();
    // Automatic sign-in is off so that a new client stays in state 0 and starts no connection
    // during the test.
    api::VX_SetSettingInt("Connection/AutoSignIn", 0);
    api::VX_SetSettingString("connection.user", "bob");
    api::VX_SetSettingString("connection.pass", "hunter2");
    client = next.emplace(std::make_unique<VexilonClient>(noHistory)).get();
    const std::string digest = MD5HexDigest("hunter2");
    char text[64] = {};
    // The fallback is "x", so an empty result means that the setting was emptied and not that the
    // fallback came back.
    api::VX_GetSettingString("connection.pass", "x", text, sizeof text);
    EXPECT_STREQ(text, "");
    api::VX_GetSettingEncrypted("connection.epwd", "", text, sizeof text);
    EXPECT_EQ(text, digest);
    EXPECT_STREQ(account().szUserName, "bob");
    EXPECT_EQ(std::string(account().md5Password), digest);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 0);

    // The next start reads the enciphered digest.
    next.reset();
    // Empties the name and the digest in the account record, which outlives the client. What the
    // next client shows must then come from the settings.
    VX_SERVICEDATA clear{};
    clear.uFlags = VX_SERVICEDATA::kPasswordDigest | VX_SERVICEDATA::kUserName;
    clear.szUserName = "";
    ServiceHandle* mine = api::VX_GetMyService();
    api::VX_UpdateService(mine, &clear);
    api::VX_ReleaseService(mine);
    // The argument is built before emplace drops the old value. Without the reset above, the new
    // client would be made while the old one still exists.
    client = next.emplace(std::make_unique<VexilonClient>(noHistory)).get();
    EXPECT_STREQ(account().szUserName, "bob");
    EXPECT_EQ(std::string(account().md5Password), digest);

    // A clear digest of the older form moves there too.
    next.reset();
    api::VX_SetSettingString("connection.pswd", MD5HexDigest("other").c_str());
    client = next.emplace(std::make_unique<VexilonClient>(noHistory)).get();
    api::VX_GetSettingString("connection.pswd", "x", text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(std::string(account().md5Password), MD5HexDigest("other"));
}

TEST_F(VexilonClientTest, GetContact) {
    // Asking without the create flag must not leave an entry behind, hence the check that the list
    // is still empty.
    EXPECT_EQ(client->GetContact(42, false), nullptr);
    EXPECT_TRUE(client->Contacts().empty());
    Q::Contact* made = client->GetContact(42, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(client->GetContact(42, false), made);
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(made, &record);
    EXPECT_EQ(record.contactId, 42);
    // A new contact starts at status 100, not 0; the same value is expected for contacts once a
    // session has ended.
    EXPECT_EQ(record.nOnlineStatus, 100);
    EXPECT_EQ(record.hService, client->MyService());
}

TEST_F(VexilonClientTest, AdaptivePingIntervalAndReconnectDelays) {
    // The cases fit a third of the idle time held between 30 and 300: 45 / 3 = 15 is raised to 30,
    // 600 / 3 = 200 stays, and 2000 / 3 = 666 is cut to 300.
    const std::pair<std::int64_t, int> intervals[] = {{0, 30}, {45, 30}, {600, 200}, {2000, 300}};
    for (const auto& [idle, interval] : intervals) {
        EXPECT_EQ(VexilonClient::AdaptivePingInterval(idle), interval) << idle;
    }
    std::vector<int> delays;
    int delay = 0;
    for (int i = 0; i < 5; ++i) {
        // Feeds each delay back in. It starts at 5 and doubles up to the limit, so 20 is followed
        // by 30 and not 40. With false as the second argument even 20 leads back to 5.
        delay = VexilonClient::NextReconnectDelay(delay, true);
        delays.push_back(delay);
    }
    EXPECT_EQ(delays, (std::vector<int>{5, 10, 20, 30, 30}));
    EXPECT_EQ(VexilonClient::NextReconnectDelay(0, true), 5);
    EXPECT_EQ(VexilonClient::NextReconnectDelay(20, false), 5);
}

TEST_F(VexilonClientTest, FailedReconnectsWaitLongerInPowerSave) {
    api::VX_SetSettingInt("advanced.powersave", 1);
    std::vector<int> delays;
    for (int i = 0; i < 5; ++i) {
        // Puts the client back to state 30 before each close, so that every round is a connection
        // attempt that failed and the delay keeps growing.
        client->SetConnectionState(30);
        client->OnClosed();
        EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
        delays.push_back(client->ReconnectDelay());
        EXPECT_EQ(client->ReconnectTime(), fwk::Time(fwk::Time(), client->ReconnectDelay()));
    }
    EXPECT_EQ(delays, (std::vector<int>{5, 10, 20, 30, 30}));
    EXPECT_EQ(timers_.activeCount(), 1u);
}

TEST_F(VexilonClientTest, AnEarlyTickWaitsOnlyForTheRestOfTheReconnectDelay) {
    client->SetConnectionState(30);
    client->OnClosed();
    ASSERT_EQ(VexilonClient::GetConnectionState(), 130);
    ASSERT_EQ(client->ReconnectTime(), fwk::Time(fwk::Time(), 5));
    // The timer's tick comes 300 ms before the clock reaches the reconnect time.
    clock_.advanceMicros(-300000);
    // The timers carry the clock along, so at the tick after 5000 ms the clock has gained just 4.7
    // seconds since the close. The client must wait for the missing 300 ms: nothing happens after
    // 299, and the next millisecond starts the connection.
    timers_.advance(5000);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
    timers_.advance(299);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
    timers_.advance(1);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 30);
    // Ends the connection attempt that the last tick began, so it doesn't run on into the
    // teardown.
    client->Disconnect();
}

TEST_F(VexilonClientTest, DropWhileOnlineKeepsTheSession) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    client->SetReconnectKey(key);
    client->SetStayConnected(60);
    VX_SERVICEDATA online{};
    online.uFlags = VX_SERVICEDATA::kOnlineStatus;
    online.nOnlineStatus = 1;
    api::VX_UpdateService(client->MyService(), &online);
    client->SetConnectionState(100);

    client->OnClosed();
    EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
    EXPECT_EQ(client->ReconnectKey(), key);
    // A stay-connected time of 60 seconds gives a key that expires after 360, so 300 seconds come
    // on top. The 361 seconds below are just past that.
    EXPECT_EQ(client->ReconnectKeyExpiry(), fwk::Time(fwk::Time(), 360));
    EXPECT_TRUE(client->WasOnline());
    EXPECT_TRUE(client->IsNewSession());
    // The same server is asked to resume.
    EXPECT_EQ(ServerList::Instance()->CurrentPort(), 1);

    // Once the key has expired, the next close ends the session.
    clock_.advanceMs(361000);
    client->SetConnectionState(30);
    client->OnClosed();
    EXPECT_TRUE(client->ReconnectKey().empty());
    EXPECT_EQ(account().nOnlineStatus, 0);
}

TEST_F(VexilonClientTest, CloseWhileOfflineEndsTheSessionWithoutReconnect) {
    // The wish to be offline is what makes the close final; the tests that leave it at 1 end in
    // state 130 with a timer running.
    VX_SERVICEDATA offline{};
    offline.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
    offline.nDesiredOnlineStatus = 0;
    api::VX_UpdateService(client->MyService(), &offline);
    client->SetReconnectKey("key");
    Q::Contact* contact = client->GetContact(7, true);
    VX_CONTACTDATA online{};
    online.uFlags = VX_CONTACTDATA::kOnlineStatus;
    online.nOnlineStatus = 1;
    api::VX_UpdateContact(contact, &online, true);
    Q::Group* group = api::VX_GetGroup(77, true);
    client->BlockedIds().insert(7);
    client->AddOns()[3] = 1;
    client->packetsReceived = 12;
    // A request still waiting for its answer fails with "not sent".
    long long failedWith = -1;
    fwk::VexilonPacket request("CONTACT ADD");
    client->Pending().Add(counted_request(new PendingRequests::PendingRequestWithCallback(
        request, [](void* context, long long* code) { *static_cast<long long*>(context) = *code; },
        &failedWith)));

    client->SetConnectionState(100);
    client->OnClosed();
    EXPECT_EQ(VexilonClient::GetConnectionState(), 0);
    EXPECT_EQ(timers_.activeCount(), 0u);
    EXPECT_TRUE(client->ReconnectKey().empty());
    EXPECT_EQ(client->packetsReceived, 0u);
    EXPECT_FALSE(client->WasOnline());
    EXPECT_TRUE(client->BlockedIds().empty());
    EXPECT_TRUE(client->AddOns().empty());
    EXPECT_EQ(failedWith, 100);
    EXPECT_TRUE(client->Pending().Requests().empty());
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(contact, &record);
    EXPECT_EQ(record.nOnlineStatus, 100);
    VX_GROUPDATA groupRecord{};
    api::VX_GetGroupInfo(group, &groupRecord);
    EXPECT_EQ(groupRecord.nState, 100u);
    // GetGroup returned a handle that the caller has to release, and it is still needed for the
    // query before this.
    api::VX_ReleaseGroup(group);
}

TEST_F(VexilonClientTest, DeadRedirectTargetIsGivenUp) {
    client->SetReconnectKey("key");
    VX_SERVICEDATA online{};
    online.uFlags = VX_SERVICEDATA::kOnlineStatus;
    online.nOnlineStatus = 1;
    api::VX_UpdateService(client->MyService(), &online);
    client->SetConnectionState(100);
    client->OnClosed();
    ASSERT_EQ(client->ReconnectKey(), "key");

    fwk::VexilonPacket redirect = packet("LOGON FAILED", {{"reason", "31"}}, "127.0.0.2");
    VexilonClient::OnPacket_LogonFailed(client, redirect);
    ASSERT_EQ(ServerList::Instance()->CurrentHost(), "127.0.0.2");
    // The link to the redirect target never came up.
    client->SetConnectionState(30);
    client->OnClosed();
    EXPECT_EQ(client->RedirectCount(), 0);
    // Giving up the redirect doesn't go back to the first entry, which had sent the client there,
    // but on to the second.
    EXPECT_EQ(ServerList::Instance()->CurrentPort(), 2);
    EXPECT_EQ(VexilonClient::GetConnectionState(), 130);
}

TEST_F(VexilonClientTest, PingsAcknowledgeAndTheDeadlineOnlyWhenNoPingIsDue) {
    // The server's ping asks for one in a ping interval.
    fwk::VexilonPacket serverPing("P");
    client->packetsReceived = 3;
    // Handing over a packet doesn't change the count, which the reader keeps. That is why all
    // pings below report 3, although several packets are passed in.
    client->OnPacket(serverPing);
    EXPECT_EQ(client->NextPingTime(), fwk::Time(fwk::Time(), 30));
    timers_.advance(30000);
    EXPECT_EQ(written(), "P\nlast: 1\nps: 3\n\n");
    EXPECT_EQ(client->AcknowledgedSequence(), 3u);
    EXPECT_EQ(client->DeadLinkDeadline(), fwk::Time(fwk::Time(), 60));

    // With the deadline passed and a ping due, the ping goes and the link stays.
    client->OnPacket(serverPing);
    clock_.advanceMs(100000);
    // Moving the clock alone fires no timer, so the tick is given by hand. At this moment the 60
    // second deadline and the 30 second ping have both passed, and the ping has to win and push
    // the deadline on.
    client->OnTimer();
    EXPECT_EQ(written(), "P\nlast: 1\nps: 3\n\n");
    EXPECT_GT(client->DeadLinkDeadline(), fwk::Time());

    // Power-save: the ping carries its interval, here the longest since no message came.
    api::VX_SetSettingInt("advanced.powersave", 1);
    client->OnPacket(serverPing);
    timers_.advance(30000);
    EXPECT_EQ(written(), "P\ni: 300\nlast: 1\nps: 3\n\n");
    // The 300 is the new interval after this ping; the ping itself still went out 30 seconds after
    // the server's.
    EXPECT_EQ(client->PingInterval(), 300);
}

TEST_F(VexilonClientTest, ByeAndCollation) {
    client->packetsReceived = 9;
    client->SendPacket_Bye();
    EXPECT_EQ(written(), "BYE\nlast: 1\nps: 9\n\n");
    client->SetStayConnected(600);
    client->SendPacket_Bye();
    // The stay-connected header appears once a time is set; the first BYE had none.
    EXPECT_EQ(written(), "BYE\nlast: 1\nps: 9\nstay-connected: 600\n\n");
    EXPECT_EQ(client->AcknowledgedSequence(), 9u);

    client->setCollationInterval(0);
    // An interval of 0 is not sent as it is but as 5, while 12 goes through unchanged.
    EXPECT_EQ(written(), "P\ncollate-interval: 5\nlast: 1\nps: 9\n\n");
    client->setCollationInterval(12);
    EXPECT_EQ(written(), "P\ncollate-interval: 12\nlast: 1\nps: 9\n\n");
}

TEST_F(VexilonClientTest, StateSideEffectsAndOutgoingHelpers) {
    client->SetConnectionState(140);
    EXPECT_FALSE(client->IsNewSession());
    client->SetConnectionState(40);
    EXPECT_TRUE(client->IsNewSession());

    VX_SERVICEDATA detail{};
    // The flags decide which headers are written: the status and the notify mark here, the status
    // alone in the next packet.
    detail.uFlags = VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kNotify;
    detail.nOnlineStatus = 2;
    detail.bNotify = true;
    const std::uint64_t id = client->SendPacket_ContactDetail(&detail);
    EXPECT_EQ(written(), "CONTACT DETAIL\nlast: 1\nmesg-id: " + std::to_string(id) +
                             "\nnotify: 1\nonline-status: 2\n\n");
    // A status of 0 is still written as a header, since going offline must reach the server. The
    // returned id is the one in the packet, and it is higher than the one before.
    const std::uint64_t next = client->SendMyStatus(0);
    EXPECT_GT(next, id);
    EXPECT_EQ(written(), "CONTACT DETAIL\nlast: 1\nmesg-id: " + std::to_string(next) +
                             "\nonline-status: 0\n\n");
    client->SendPacket_Debug("hello");
    EXPECT_EQ(written(), "DBG\ncontent-length: 5\nlast: 1\n\nhello");

    // The client follows the application through these events, so the test needs no call on the
    // client itself.
    api::VX_EmitEvent("system/AppActivated", nullptr);
    EXPECT_TRUE(client->IsAppActive());
    api::VX_EmitEvent("system/AppDeactivated", nullptr);
    EXPECT_FALSE(client->IsAppActive());
}

} // namespace
