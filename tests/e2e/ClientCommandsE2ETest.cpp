/*
 * Sends client commands through the API and checks both ends: the codes or state the client gets
 * back, and what the server reports having received. Each test queues its accounts' data on the
 * server, signs in, issues a command and then pumps the main queue, since replies are handled
 * there. Callback results gather in the fixture's codes_, and server-side facts are read over the
 * control channel after the client has seen its answer.
 */
#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/VexilonClient.h"
#include "core/quorvane/MapTileManager.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

// Client commands against the test chat server over a real socket, signed in as alice.
class ClientCommandsE2E : public connectiontest::SignedInClient {
protected:
    ClientCommandsE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the commands below would go to a server that may not be running.
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("ACCOUNT carol pw id=2003 nick=Carol"));
    }

    // The stored account signs in as the client is made; the link comes up only as the
    // main queue runs.
    void startClient() override {
        storeCredentials("alice", "secret");
        SignedInClient::startClient();
    }

    // The parameter type depends on Command and cannot be deduced, so callers name the command
    // explicitly.
    template <class Command>
    static std::size_t CallService(typename Command::Passing::Argument argument) {
        return api::call<Command>(VexilonClient::Instance()->MyService(), argument);
    }

    // The count is a total since the test began, because codes_ is not cleared. Using >= lets a
    // surplus code end the wait, and the test's comparison of the whole vector then exposes it.
    bool pumpUntilCodes(std::size_t count) {
        return main_.pumpUntil([&] { return codes_.size() >= count; }, std::chrono::seconds(20));
    }

    // The callback is a plain function with a context pointer, so it is static and the requests
    // pass the fixture as context.
    static void Record(void* context, long long* code) {
        static_cast<ClientCommandsE2E*>(context)->codes_.push_back(*code);
    }

    std::vector<long long> codes_;
};

TEST_F(ClientCommandsE2E, AddingAContactIsAnsweredAndTheRequestWaitsForTheOtherUser) {
    ASSERT_TRUE(signIn());
    ConnectionAPI::AddContactRequest byName{40, "bob", "Hello there", &Record, this};
    EXPECT_EQ(CallService<api::commands::AddContact>(byName), 1u);
    ConnectionAPI::AddContactRequest unknown{40, "nobody", "", &Record, this};
    EXPECT_EQ(CallService<api::commands::AddContact>(unknown), 1u);
    ASSERT_TRUE(pumpUntilCodes(2));
    // The order is part of the check: 0 answers the request to bob, 2 the one to the unknown name.
    EXPECT_EQ(codes_, (std::vector<long long>{0, 2}));
    EXPECT_EQ(ok(server.command("ASKED bob")), "alice:Hello\\x20there");
}

TEST_F(ClientCommandsE2E, AcceptingAWaitingRequestPutsBothOnTheirLists) {
    // Placed before sign-in, so carol's request is already waiting when alice connects.
    ok(server.command("ASKCONTACT carol alice let\\x20me\\x20in"));
    ASSERT_TRUE(signIn());
    AwaitingContactRequests& awaiting = VexilonClient::Instance()->AwaitingContacts();
    ASSERT_TRUE(main_.pumpUntil([&] { return awaiting.requests().count(2003) == 1; },
                                std::chrono::seconds(20)));

    ConnectionAPI::AcceptContactRequest accept{2003, true};
    EXPECT_EQ(CallService<api::commands::AcceptContact>(accept), 1u);
    EXPECT_TRUE(
        main_.pumpUntil([&] { return awaiting.requests().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(ok(server.command("CONTACTS alice")), "carol");
    EXPECT_EQ(ok(server.command("ASKED alice")), "");
    // The new contact joins the contact list during the session, not only at the next sign-in.
    Q::Group* const contactList = api::VX_GetGroup(0, true);
    // EXPECT rather than ASSERT keeps the test going after a timeout, so the group is still
    // released below. The contact may be unknown at first, hence the null check.
    EXPECT_TRUE(main_.pumpUntil(
        [&] {
            const Q::Contact* const carol = VexilonClient::Instance()->GetContact(2003, false);
            return carol != nullptr && api::VX_IsGroupMember(contactList, carol);
        },
        std::chrono::seconds(20)));
    api::VX_ReleaseGroup(contactList);
}

TEST_F(ClientCommandsE2E, LocationReportGoesOutOnlyOverALink) {
    DataMapHandle* const report = DataMap_Create();
    DataMap_SetString(report, "lat", "1.5");
    startClient();
    EXPECT_EQ(VexilonClient::GetConnectionState(), 30);
    // The queue has not been pumped yet, so there is no link and the call returns 0. The same
    // report returns 1 once signed in.
    EXPECT_EQ(api::call<api::commands::PLSLoc>(report), 0u);

    ASSERT_TRUE(signIn());
    EXPECT_EQ(api::call<api::commands::PLSLoc>(report), 1u);
    DataMap_Release(report);
    const std::string received = ok(server.command("EXPECT 20000 PLS LOC"));
    // The reply has a leading word before the packet, so everything up to the first space is
    // dropped before unescaping.
    const std::string text = ChatServerProcess::unescape(received.substr(received.find(' ') + 1));
    fwk::VexilonPacket packet;
    ASSERT_EQ(packet.Parse(text, false), 0) << text;
    EXPECT_EQ(packet.command, "PLS LOC");
    // The length is explicit because the body contains NUL bytes: 3 letters, 3 control bytes and 3
    // characters make 9. The literal is split so that the 1 of 1.5 is not read as another hex
    // digit of \x03.
    EXPECT_EQ(packet.body, std::string("lat\0\0\x03"
                                       "1.5",
                                       9));
    EXPECT_NE(packet.GetHeaderInt64("Mesg-Id"), 0u);
}

// The tile cache's requests over the chat connection: sent one at a time, the newest waiting
// tile first, each accepted by the server's "RESPONSE".
class MapTilesE2E : public ClientCommandsE2E {
protected:
    // Installed before the test signs in, and removed in the destructor before the base fixture is
    // destroyed.
    MapTilesE2E() { cache_.emplace(std::make_unique<fwk::MapTileManager>()); }
    ~MapTilesE2E() override { cache_.reset(); }

    std::optional<fwk::MapTileManager::Installed> cache_;
};

TEST_F(MapTilesE2E, TileRequestsGoOutOneAtATimeAndAreAccepted) {
    ASSERT_TRUE(signIn());
    fwk::MapTileManager& tiles = **cache_;
    (void)tiles.getTile(1, 2, 3, "3-1-2");
    (void)tiles.getTile(0, 0, 3, "3-0-0");
    (void)tiles.getTile(5, 5, 3, "3-5-5");
    ASSERT_TRUE(
        main_.pumpUntil([&] { return tiles.accepted().size() == 3; }, std::chrono::seconds(20)));
    EXPECT_FALSE(tiles.inFlight());
    EXPECT_TRUE(tiles.queue().empty());
    // The first tile goes out at once while the other two wait. When it is accepted, the newest
    // one, 3-5-5, overtakes 3-0-0.
    EXPECT_EQ(ok(server.command("TILESEEN")), "3-1-2 3-5-5 3-0-0");
}

} // namespace
