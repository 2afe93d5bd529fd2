/*
 * Signs in against the test chat server under different login settings and checks that the profile
 * it sends is read into contacts, groups and account data. SetUp creates everyone but alice,
 * because her login options differ from test to test. A test adds her, adjusts the server if
 * needed, signs in and then runs one shared set of expectations. This way an enciphered,
 * compressed, plain or chunked delivery has to lead to the same client state.
 */
#include "core/api/ApiGroups.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using connectiontest::ChatServerProcess;

// The first and later profiles as the test chat server sends them, read by the client over a
// real socket.
class ProfileSyncE2E : public connectiontest::SignedInClient {
protected:
    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Presence and device are given here so that they can be read back from the contact after
        // sign-in.
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob presence=1 device=7"));
        ok(server.command("ACCOUNT carol pw id=2003 nick=Carol"));
        ok(server.command("GROUP 77 bob Hikers"));
        ok(server.command("ATTRIBUTE 77 28 1"));
        ok(server.command("ATTRIBUTE 77 20 5"));
    }
    // Alice's account on the server with the given login options, and her contacts.
    void addAlice(const std::string& options) {
        // To be called after SetUp and before sign-in: the lines that follow refer to bob, carol
        // and group 77, and the first profile has to contain them.
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice status=Hiking " + options));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("CONTACT alice carol"));
        ok(server.command("BLOCK alice carol 1"));
        ok(server.command("MEMBER 77 alice 1"));
    }

    // The fatal assertions here end only this helper; the calling test carries on with its own
    // checks.
    static void expectProfile() {
        VexilonClient& client = *VexilonClient::Instance();
        EXPECT_EQ(client.OwnUserId(), 2001U);
        Q::Contact* const bob = client.GetContact(2002, false);
        ASSERT_NE(bob, nullptr);
        EXPECT_EQ(bob->nickname, "Bob");
        EXPECT_EQ(bob->username, "bob");
        EXPECT_EQ(bob->onlineStatus, 1);
        EXPECT_EQ(bob->deviceType, 7);
        Q::Contact* const carol = client.GetContact(2003, false);
        ASSERT_NE(carol, nullptr);
        // A block has to show in two places, on the contact and in the client's set of blocked
        // ids.
        EXPECT_EQ(carol->blockFlags, 1);
        EXPECT_EQ(client.BlockedIds().count(2003), 1U);

        VX_SERVICEDATA account{};
        api::VX_GetServiceInfo(client.MyService(), &account);
        EXPECT_STREQ(account.szNickName, "Alice");
        EXPECT_STREQ(account.szStatusMessage, "Hiking");

        Q::Group* const group = api::VX_GetGroup(77, false);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->name, "Hikers");
        EXPECT_EQ(group->ownerId, 2002);
        // These two come from the ATTRIBUTE commands in SetUp; the value 5 becomes the single
        // entry of the category list.
        EXPECT_TRUE(group->adminDelegation);
        EXPECT_EQ(group->categories, std::vector<int>{5});
        std::uint32_t capability = 0;
        EXPECT_TRUE(api::VX_GetGroupMemberCapability(group, bob, &capability));
        // Bob owns the group and gets 33 although no MEMBER command names him. Alice, added with
        // 1, gets just 1.
        EXPECT_EQ(capability, 33U);
        EXPECT_TRUE(
            api::VX_GetGroupMemberCapability(group, client.GetContact(2001, false), &capability));
        // The variable still held bob's 33 before the second call, so 1 shows that the call really
        // wrote it.
        EXPECT_EQ(capability, 1U);
        // Returns the reference obtained from the group lookup above.
        api::VX_ReleaseGroup(group);
    }
};

TEST_F(ProfileSyncE2E, Salsa20LoginWithEncipheredKeyAndCompressedProfile) {
    addAlice("enc=1 rk=enciphered");
    // Switched on before sign-in, so that the first profile is already sent compressed.
    ok(server.command("COMPRESS on"));
    ASSERT_TRUE(signIn());
    expectProfile();
    // The key was deciphered: 32 hexadecimal characters, as the server keeps it.
    const std::string& key = VexilonClient::Instance()->ReconnectKey();
    EXPECT_EQ(key.size(), 32U);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
}

TEST_F(ProfileSyncE2E, PlainKeyAndLaterChanges) {
    addAlice("enc=1 rk=plain");
    ASSERT_TRUE(signIn());
    expectProfile();
    // The plain key has the same length as the deciphered one in the test above.
    EXPECT_EQ(VexilonClient::Instance()->ReconnectKey().size(), 32U);

    // Presence changes arrive as incremental profiles.
    ok(server.command("PRESENCE bob 2"));
    // Waits on the contact itself, with a limit of 20 seconds, since the change arrives some time
    // after the command.
    EXPECT_TRUE(main_.pumpUntil(
        [] { return VexilonClient::Instance()->GetContact(2002, false)->onlineStatus == 2; },
        std::chrono::seconds(20)));
    // The update must come over the existing connection and leave it signed in.
    EXPECT_EQ(VexilonClient::GetConnectionState(), 100);
}

TEST_F(ProfileSyncE2E, LongProfileArrivesInChunksWithItsKey) {
    addAlice("enc=1 rk=enciphered");
    // Far beyond one 512-byte chunk.
    std::string about;
    for (int i = 0; i < 300; ++i) {
        // The pieces run "0-", "919-", "838-" and so on. 7919 shares no factor with 1000, so all
        // 300 differ and a missing or misplaced chunk alters the text. At two to four characters
        // each, the total lies between 600 and 1200.
        about += std::to_string(i * 7919 % 1000) + "-";
    }
    ok(server.command("PROFILE alice user_data.ext.about " + about));
    ASSERT_TRUE(signIn());
    expectProfile();
    EXPECT_EQ(VexilonClient::Instance()->ReconnectKey().size(), 32U);
    DataMapHandle* const userData = api::MyProfileUserData();
    ASSERT_NE(userData, nullptr);
    // Comparing the whole text shows that the chunks were joined completely and in order.
    EXPECT_EQ(userData->map->GetPathValue("ext.about"), about);
}

} // namespace
