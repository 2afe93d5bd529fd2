/*
 * Runs the client's avatar requests and callback packets against the test chat server, with
 * accounts and contacts set up before alice signs in. A picture request goes through AvatarManager
 * into the client's AvatarRequestQueue, which holds the next one back until a pause has passed. An
 * answer sets hasAvatar and fills the disk cache; a failure or a sign-out gives the contact its
 * avatar id back. Network steps are awaited by pumping the main queue, the pause by advancing the
 * test's timers.
 */
#include "core/api/ApiAvatarCache.h"
#include "core/api/Contact.h"
#include "core/client/AvatarManager.h"
#include "core/client/AvatarRequestQueue.h"
#include "core/client/CallbackQueue.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

// MD5 digests computed apart from the code under test.
constexpr const char* kAliceHash = "6384e2b2184bcbf58eccf10ca7a6563c"; // alice

// A picture long enough to come in chunks, with every byte value in it.
std::string Picture() {
    std::string bytes;
    for (int i = 0; i < 1300; ++i) {
        // 7 and 256 share no factor, so the first 256 steps already give 256 different bytes. The
        // very first is zero, so code that took the picture for a C string would lose it all.
        bytes.push_back(static_cast<char>((i * 7) & 0xff));
    }
    return bytes;
}

// Keeps a reference to the test's vector, which therefore has to outlive the registered callback.
class HeardCallback final : public con::CallbackQueue::Callback {
public:
    explicit HeardCallback(std::vector<std::string>& heard) : heard_(heard) {}
    void OnCallback(const Json::Value& root) override {
        heard_.push_back(root["value"].asString());
    }

private:
    std::vector<std::string>& heard_;
};

// Avatars and "CALLBACK" packets between the client and the test chat server.
class AvatarE2E : public connectiontest::SignedInClient {
protected:
    void SetUp() override {
        SignedInClient::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so this one has to stop by
        // itself before it uses the server.
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob icon=555"));
        ok(server.command("ACCOUNT carol pw id=2003 nick=Carol icon=9"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("CONTACT alice carol"));
        // Only bob gets a picture; carol has an icon number with nothing behind it, which makes
        // her the failing case.
        ok(server.command("AVATAR 2002 " + ChatServerProcess::escape(Picture())));
    }
    [[nodiscard]] std::string CachePath(const std::string& digest) const {
        return folder() + "/cache/quorvane/" + kAliceHash + "." + digest;
    }
};

TEST_F(AvatarE2E, APictureIsFetchedCachedAndFoundAgainAfterARestart) {
    ASSERT_TRUE(signIn());
    VexilonClient* const client = VexilonClient::Instance();
    Q::Contact* const bob = client->GetContact(2002, false);
    Q::Contact* const carol = client->GetContact(2003, false);
    ASSERT_NE(bob, nullptr);
    ASSERT_NE(carol, nullptr);
    ASSERT_EQ(bob->avatarId, 555);
    ASSERT_EQ(carol->avatarId, 9);

    AvatarManager* const manager = AvatarManager::Instance();
    ASSERT_NE(manager->RequestQuorvaneAvatar(bob, "555", 64, nullptr, nullptr), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return bob->hasAvatar; }));
    EXPECT_EQ(bob->avatarId, 555);
    const std::string asked = ok(server.command("EXPECT 5000 AVATAR"));
    // The reply is still in its escaped form, so the line end is looked for as a backslash and an
    // n. The packet asks for size 150 although the caller passed 64.
    EXPECT_NE(asked.find("id: 2002\\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("size: 150\\n"), std::string::npos) << asked;

    // The next request waits out the pause after the answer; carol's picture is unknown to
    // the server, whose failure code gives her avatar id back.
    AvatarRequestQueue& queue = client->AvatarRequests();
    ASSERT_NE(manager->RequestQuorvaneAvatar(carol, "9", 50, nullptr, nullptr), nullptr);
    EXPECT_EQ(queue.WaitingCount(), 1U);
    // The id is already 0 while the request waits, so the 9 seen after the failure was put back.
    EXPECT_EQ(carol->avatarId, 0);
    timers_.advance(AvatarRequestQueue::kPauseMs);
    EXPECT_EQ(queue.InFlightCount(), 1U);
    ASSERT_TRUE(pumpUntil([&] { return queue.InFlightCount() == 0; }));
    EXPECT_EQ(carol->avatarId, 9);
    EXPECT_FALSE(carol->hasAvatar);

    const std::string image = CachePath("4ba29b9f9e5732ed33761840f4ba6c53"); // MD5 of 2002
    EXPECT_EQ(std::filesystem::file_size(image), Picture().size());

    // A restart of the client, the manager and the store: the files are still there. The two
    // end mid-test through the session's guards, as at the end of a run.
    VexilonClient::DestroyInstance();
    AvatarManager::DestroyInstance();
    main_.pump();
    // Ten spare bytes let the returned length differ from the buffer's if the cached file had the
    // wrong size.
    std::string read(Picture().size() + 10, '\0');
    ASSERT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "2002", read.data(), read.size(), false, false),
              Picture().size());
    read.resize(Picture().size());
    EXPECT_EQ(read, Picture());
    std::string side(32, '\0');
    ASSERT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "2002", side.data(), side.size(), true, false),
              9U);
    side.resize(9);
    // "555" and "2002" with their terminators make 4 + 5 = 9 bytes. The literal is split because
    // "\02002" in one piece would be read as an octal escape.
    EXPECT_EQ(side, std::string("555\0"
                                "2002\0",
                                9));
}

TEST_F(AvatarE2E, TheEndOfTheSessionFailsWaitingRequests) {
    ASSERT_TRUE(signIn());
    VexilonClient* const client = VexilonClient::Instance();
    Q::Contact* const bob = client->GetContact(2002, false);
    Q::Contact* const carol = client->GetContact(2003, false);
    ASSERT_NE(bob, nullptr);
    ASSERT_NE(carol, nullptr);
    AvatarRequestQueue& queue = client->AvatarRequests();
    AvatarManager* const manager = AvatarManager::Instance();
    ASSERT_NE(manager->RequestQuorvaneAvatar(bob, "555", 50, nullptr, nullptr), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return bob->hasAvatar; }));
    // Paused: carol waits while the user signs out.
    ASSERT_NE(manager->RequestQuorvaneAvatar(carol, "9", 50, nullptr, nullptr), nullptr);
    ASSERT_EQ(queue.WaitingCount(), 1U);
    client->SignOut();
    // The timers are not advanced here, so it is the sign-out that empties the queue, not the end
    // of the pause.
    ASSERT_TRUE(pumpUntil([&] { return queue.WaitingCount() == 0; }));
    EXPECT_EQ(carol->avatarId, 9);
    EXPECT_FALSE(carol->hasAvatar);
}

TEST_F(AvatarE2E, ACallbackPacketReachesItsCallback) {
    ASSERT_TRUE(signIn());
    std::vector<std::string> heard;
    ASSERT_TRUE(VexilonClient::Instance()->AddCallback(
        "req-1", con::CallbackQueue::Handle(new HeardCallback(heard))));
    // The packet with the foreign id goes first, so it would be heard before "yes" if ids were not
    // compared.
    ok(server.command(R"(CALLBACK alice {"correlation_id":"other","value":"no"})"));
    ok(server.command(R"(CALLBACK alice {"correlation_id":"req-1","value":"yes"})"));
    ASSERT_TRUE(pumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"yes"});
    // The callback has left the queue after its one answer.
    EXPECT_EQ(VexilonClient::Instance()->Callbacks().Size(), 0U);
}

} // namespace
