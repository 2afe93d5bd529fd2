/*
 * Calls the client's commands by their registered names and checks the packet text, the result and
 * the callback codes they give. The fixture keeps arguments ready, so that a table can run through
 * the commands on an offline client. Later tests set a client state, make a call, take the written
 * bytes and compare them with a text whose {id} stands for the message id; where a request is
 * tracked, a fed response ends it.
 */
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/client/AvatarRequestQueue.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/CommandsFixture.h"
#include "support/logging/VxLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

class ConnectionCommandsTest : public commandstest::CommandsFixture {
protected:
    // Every command's name, as the registry makes it, with an argument that each accepts
    // on an offline client, and the result it gives there.
    struct Row {
        std::string name;
        // A function, so the argument's address or pointer is taken when the row runs and not when
        // the table is made.
        std::function<void*()> argument;
        std::size_t offlineResult;
    };

    // A result of 1 does not tell by itself that a request was sent: GetTile gives 1 on an offline
    // client and reports its failure through the callback. A new command needs a row here and a
    // new count in the first test.
    std::vector<Row> AllCommands() {
        const auto none = [] { return static_cast<void*>(nullptr); };
        return {
            {"Connection/SendBye", none, 1},
            {"Connection/RequestServerTimeDelta", [this] { return &delta_; }, 1},
            {"Connection/RequestMessageHistory", [this] { return &history_; }, 1},
            {"Connection/BalanceQuery", none, 1},
            {"Connection/AdvertAction", [this] { return &noAdvert_; }, 0},
            {"Connection/PLSSubmit", [this] { return map_; }, 0},
            {"Connection/PLSLoc", [this] { return map_; }, 0},
            {"Connection/GetQuorvaneAvatar", [this] { return &avatar_; }, 1},
            {"Connection/GetTile", [this] { return &tile_; }, 1},
            {"Connection/SendSubProfileUpdate", none, 1},
            {ServiceName("RequestProfile"), [this] { return &userId_; }, 0},
            {ServiceName("SetIgnore"), [this] { return &ignore_; }, 0},
            {ServiceName("SetIdentity"), [this] { return &identity_; }, 0},
            {ServiceName("SetAvatar"), [this] { return &avatarBytes_; }, 0},
            {ServiceName("SetPresenceStatus"), [this] { return &offline_; }, 1},
            {ServiceName("SetNotifications"), [] { return reinterpret_cast<void*>(1); }, 1},
            {ServiceName("AcceptContact"), [this] { return &accept_; }, 1},
            {ServiceName("DeleteContact"), [this] { return &contact_; }, 1},
            {ServiceName("AdminContact"), [this] { return &admin_; }, 1},
            {ServiceName("AddContact"), [this] { return &addContact_; }, 1},
            {ServiceName("GetMyHandle"), none, 0},
            {ServiceName("GetContactHandle"), [this] { return &handle_; }, 1},
            {ServiceName("GetBlockedContacts"), [this] { return &blocked_; }, 1},
            {ServiceName("GroupUpdate"), [this] { return &groupUpdate_; }, 1},
            {ServiceName("GroupSubscribe"), [this] { return &subscribe_; }, 1},
            {ServiceName("LeaveGroup"), [this] { return group_; }, 1},
            {ServiceName("CreateGroup"), [this] { return &create_; }, 1},
            // Without a request the registration refuses; it would connect otherwise.
            {api::ServiceTypeFunctionName(client().MyService(), "Register"), none, 0},
        };
    }

    // Completes the arguments that need the client: the contact and the group can be made once the
    // base fixture has set it up. The history and tile requests get Record with this as context,
    // so their codes land in codes_.
    ConnectionCommandsTest() {
        contact_ = client().GetContact(2001, true);
        group_ = StoreGroup(77);
        history_.hTarget = contact_;
        history_.callback = &Record;
        history_.context = this;
        tile_.callback = &Record;
        tile_.context = this;
        admin_ = {contact_, group_, 1};
        addContact_.target = "bob";
        addContact_.message = "hi";
        subscribe_.name = "Hikers";
        create_.name = "Club";
        groupUpdate_.groupId = 77;
        DataMap_SetString(map_, "lat", "1.5");
    }
    ~ConnectionCommandsTest() override { DataMap_Release(map_); }

    std::int32_t delta_ = -1;
    ConnectionAPI::MessageHistoryRequest history_;
    ConnectionAPI::AdAction noAdvert_;
    DataMapHandle* map_ = DataMap_Create();
    ConnectionAPI::AvatarFetchRequest avatar_;
    ConnectionAPI::TileRequest tile_;
    std::uint64_t userId_ = 2001;
    ConnectionAPI::IgnoreRequest ignore_{2001, 1, false};
    ConnectionAPI::IdentityRequest identity_{"Al", "here"};
    ConnectionAPI::SetAvatarRequest avatarBytes_{"GIF", 3, nullptr};
    std::int32_t offline_ = 0;
    ConnectionAPI::AcceptContactRequest accept_{2002, true};
    Q::Contact* contact_ = nullptr;
    Q::Group* group_ = nullptr;
    ConnectionAPI::AdminContactRequest admin_;
    ConnectionAPI::AddContactRequest addContact_;
    ConnectionAPI::ContactHandleRequest handle_;
    ConnectionAPI::BlockedContactsRequest blocked_;
    ConnectionAPI::GroupUpdateRequest groupUpdate_;
    ConnectionAPI::GroupSubscribeRequest subscribe_;
    ConnectionAPI::CreateGroupRequest create_;
};

TEST_F(ConnectionCommandsTest, EveryCommandIsRegisteredUntilTheRegistryGoes) {
    const std::vector<Row> rows = AllCommands();
    // Guards the table itself: ten Connection names, 17 of the service and one of the service
    // type.
    ASSERT_EQ(rows.size(), 28u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        api::VX_Function function = nullptr;
        // Starts as a non-null value, so the check below proves that the lookup stored null in it.
        void* context = this;
        EXPECT_TRUE(api::VX_FunctionExists(row.name.c_str(), &function, &context));
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(Call(row.name, row.argument()), row.offlineResult);
    }

    // The command table ends mid-test (through the session's guard) to show that its names go
    // with it.
    ConnectionAPI::DestroyInstance();
    // The names were built earlier and stay in the rows. Some commands give 0 offline too, so the
    // result alone would not prove that a name is gone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(api::VX_FunctionExists(row.name.c_str(), nullptr, nullptr));
        EXPECT_EQ(Call(row.name, row.argument()), 0u);
    }
    EXPECT_TRUE(LoggedContaining(logging::kLogError,
                                 "Function " + ServiceName("SetIgnore") + " does not exist!"));
}

TEST_F(ConnectionCommandsTest, UntrackedPacketsAreWrittenWhateverTheState) {
    struct Case {
        std::string name;
        void* argument;
        std::string expected;
    };
    ConnectionAPI::AdAction advert{"imp-9"};
    // Headers come out sorted by name. The map's body is lat, three bytes and 1.5, so 3 + 3 + 3 =
    // 9. The s suffix keeps the zero bytes, and the literal is split because \x03 followed by 1
    // would be read as one longer escape.
    const std::vector<Case> cases = {
        {"Connection/BalanceQuery", nullptr, "BALANCE QUERY\nlast: 1\nmesg-id: {id}\n\n"},
        {"Connection/AdvertAction", &advert,
         "AD_ACTION\nimp-id: imp-9\nlast: 1\nmesg-id: {id}\n\n"},
        {"Connection/SendSubProfileUpdate", map_,
         "SUB PROFILE UPDATE\ncontent-length: 9\nlast: 1\nmesg-id: {id}\n\nlat\0\0\x03"
         "1.5"s},
    };
    // Tracked requests fail while the client is offline; these packets wait for no answer and are
    // written in both states.
    for (const int state : {0, 100}) {
        SetState(state);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " in state " + std::to_string(state));
            EXPECT_EQ(Call(c.name, c.argument), 1u);
            const std::string written = TakeOutput();
            EXPECT_EQ(written, WithMesgId(c.expected, written));
        }
    }
}

TEST_F(ConnectionCommandsTest, NothingToSendIsNotSent) {
    SetState(100);
    // Without an imp-id there is nothing to report, and the result is 0. An empty or null map
    // gives 1 instead, though nothing is written for it either.
    ConnectionAPI::AdAction advert;
    EXPECT_EQ(Call("Connection/AdvertAction", &advert), 0u);
    DataMapHandle* const empty = DataMap_Create();
    EXPECT_EQ(Call("Connection/SendSubProfileUpdate", empty), 1u);
    EXPECT_EQ(Call("Connection/SendSubProfileUpdate", nullptr), 1u);
    DataMap_Release(empty);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ConnectionCommandsTest, LocationReportsNeedAConnection) {
    // Connected or not is the socket's state, not "connection.state".
    SetState(100);
    EXPECT_EQ(Call("Connection/PLSSubmit", map_), 0u);
    EXPECT_EQ(Call("Connection/PLSLoc", map_), 0u);
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ConnectionCommandsTest, HistoryRequestNamesItsTargetAndStart) {
    SetState(100);
    struct Case {
        bool group;
        std::int32_t skip;
        std::int64_t seconds;
        std::int32_t micro;
        std::string expected;
    };
    // The header after count says whether the target is a contact (from-private) or a group
    // (from-group). skip is written when it is not 0. In the last case 0x100000001 keeps its low
    // 32 bits, which is 1.
    const std::vector<Case> cases = {
        {false, 0, 12, 5,
         "MESG HIST\ncount: 25\nfrom-private: 12.5\nlast: 1\nmesg-id: {id}\nsource-id: 2001\n\n"},
        {false, 20, 30, 0,
         "MESG HIST\ncount: 25\nfrom-private: 30.0\nlast: 1\nmesg-id: {id}\nskip: 20\nsource-id: "
         "2001\n\n"},
        {true, 0, 30, 250000,
         "MESG HIST\ncount: 25\nfrom-group: 30.250000\nlast: 1\nmesg-id: {id}\nsource-id: 77\n\n"},
        // Seconds travel as a signed 32-bit number.
        {false, 0, 0x100000001LL, -3,
         "MESG HIST\ncount: 25\nfrom-private: 1.-3\nlast: 1\nmesg-id: {id}\nsource-id: 2001\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ConnectionAPI::MessageHistoryRequest request = history_;
        request.count = 25;
        request.skip = c.skip;
        request.targetIsGroup = c.group;
        // The cast gives both branches a common type; Contact and Group pointers have none of
        // their own.
        request.hTarget = c.group ? static_cast<Q::Contactable*>(group_) : contact_;
        request.fromTime.seconds = c.seconds;
        request.fromTime.microseconds = c.micro;
        EXPECT_EQ(Call("Connection/RequestMessageHistory", &request), 1u);
        const std::string written = TakeOutput();
        EXPECT_EQ(written, WithMesgId(c.expected, written));
    }
    // Nothing has answered yet, so the requests stay pending and the callbacks have not run.
    EXPECT_EQ(client().Pending().Requests().size(), cases.size());
    EXPECT_TRUE(codes_.empty());
}

TEST_F(ConnectionCommandsTest, TrackedRequestsReachTheCallerThroughTheirResponse) {
    SetState(100);
    tile_.x = 3;
    tile_.y = -4;
    tile_.z = 12;
    EXPECT_EQ(Call("Connection/GetTile", &tile_), 1u);
    const std::string tile = TakeOutput();
    EXPECT_EQ(tile, WithMesgId("TILE\nlast: 1\nmesg-id: {id}\nx: 3\ny: -4\nz: 12\n\n", tile));

    EXPECT_EQ(Call("Connection/RequestMessageHistory", &history_), 1u);
    const std::string history = TakeOutput();

    // Parsed back to learn the message id, which the client chose.
    fwk::VexilonPacket packet;
    (void)packet.Parse(tile, true);
    EXPECT_TRUE(Respond(packet.GetHeaderInt64("Mesg-Id"), 1));
    (void)packet.Parse(history, true);
    const std::uint64_t historyId = packet.GetHeaderInt64("Mesg-Id");
    // Code 0 reaches the callback but leaves the request pending; that is why 8 can still be
    // delivered to the same id. Code 8 then ends it.
    EXPECT_TRUE(Respond(historyId, 0));
    EXPECT_TRUE(Respond(historyId, 8));
    EXPECT_EQ(codes_, (std::vector<long long>{1, 0, 8}));
    EXPECT_TRUE(client().Pending().Requests().empty());
}

TEST_F(ConnectionCommandsTest, TrackedRequestsOfAnOfflineClientFailAtOnce) {
    // The state is left as the fixture made it, which is offline. The callback runs with 100
    // inside the call, nothing is written, and the result is 1 all the same.
    EXPECT_EQ(Call("Connection/GetTile", &tile_), 1u);
    EXPECT_EQ(Call("Connection/RequestMessageHistory", &history_), 1u);
    EXPECT_EQ(codes_, (std::vector<long long>{100, 100}));
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ConnectionCommandsTest, ServerTimeDeltaOfAClientThatNeverLoggedIn) {
    // Any value other than 0 will do, so that the 0 below is known to be written by the command.
    delta_ = 99;
    EXPECT_EQ(Call("Connection/RequestServerTimeDelta", &delta_), 1u);
    EXPECT_EQ(delta_, 0);
}

TEST_F(ConnectionCommandsTest, ByeWithALingerTimeKeepsItAndWithoutClearsIt) {
    // Set first to 120, so that the 0 after the second call shows a null argument clearing it.
    std::uint32_t seconds = 120;
    EXPECT_EQ(Call("Connection/SendBye", &seconds), 1u);
    EXPECT_EQ(client().StayConnected(), 120);
    EXPECT_EQ(Call("Connection/SendBye", nullptr), 1u);
    EXPECT_EQ(client().StayConnected(), 0);
    // Not connected: the orderly disconnect has no link to say "BYE" on.
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(ConnectionCommandsTest, AvatarFetchGoesToTheAvatarManager) {
    // The manager refuses a subject without an avatar, and says so: the request reached it.
    contact_->avatarId = 0;
    ConnectionAPI::AvatarFetchRequest fetch{contact_, 5, 77};
    // The result is 1 although the manager refuses, so the log line is what shows the refusal, and
    // nothing is left waiting in the queue.
    EXPECT_EQ(Call("Connection/GetQuorvaneAvatar", &fetch), 1u);
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "avatar id is 0"));
    EXPECT_EQ(client().AvatarRequests().WaitingCount(), 0u);
}

} // namespace
