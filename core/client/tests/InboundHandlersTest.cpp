/*
 * Checks packet by packet what the client's inbound handlers do: what they store, announce, count,
 * log and answer. A test puts the client into a state, subscribes its observers, feeds packets
 * built by hand and then looks at contacts, groups, variables, recorded messages or the log. The
 * fixtures for messages and groups do the first two steps in advance, so their recorders already
 * listen when a test body begins. The result of Feed is checked as well, since it tells a packet
 * that was dealt with from one that was refused.
 */
#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/DataMap.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/Subscriptions.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/InboundPayloads.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/InboundClientFixture.h"
#include "support/logging/VxLog.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using inboundtest::MessageRecorder;

// Counts one event and keeps its arguments.
class EventCounter final {
public:
    // Subscribes with its own address as the context, which is why copying is ruled out: a copy
    // would hold the same subscription and end it twice.
    explicit EventCounter(const char* name)
        : subscription_(api::VX_SubscribeEvent(&OnEvent, name, this, false)) {}
    ~EventCounter() { api::VX_UnsubscribeEvent(subscription_); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    std::vector<void*> arguments;

private:
    static void OnEvent(void* context, void* argument) {
        // The argument is stored as a bare pointer with no reference taken. Count these, compare
        // them or cast them to a number, but do not follow them later; MessageRecorder is the one
        // that keeps its objects alive.
        static_cast<EventCounter*>(context)->arguments.push_back(argument);
    }
    vexilon::EventSubscription* subscription_ = nullptr;
};

// A zlib stream does not carry the length of its plain content, so callers have to send that
// separately, in the os header.
std::string Compress(const std::string& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()));
    out.resize(size);
    return out;
}

std::string Map(std::initializer_list<std::pair<std::string, std::string>> entries) {
    DataMap map;
    for (const auto& [key, value] : entries) {
        map.Set(key, value);
    }
    return map.Serialise();
}

// Leaves the client's state to the tests, because what the dispatch does with a packet depends on
// it.
class InboundDispatchTest : public inboundtest::InboundClientFixture {};

TEST_F(InboundDispatchTest, UnknownCommandIsLoggedAndUnhandled) {
    EXPECT_FALSE(Feed(Packet("WHAT IS THIS")));
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "Unrecognised packet: WHAT IS THIS"));
    // Commands match exactly.
    EXPECT_FALSE(Feed(Packet("p")));
    // The lower-case letter must not be taken for the server's ping, P. The line logged for the
    // first packet does not contain this text, so it cannot satisfy the check.
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "Unrecognised packet: p"));
}

TEST_F(InboundDispatchTest, SavingDropsEveryPacket) {
    SetState(VexilonClient::kSaving);
    EventCounter pending("notifications/new");
    EXPECT_FALSE(Feed(Packet("P")));
    EXPECT_FALSE(Feed(Packet("NP")));
    // A false result alone would not show that the handlers were skipped, so their traces are
    // checked too: no notification event, and a next ping time still at zero.
    EXPECT_TRUE(pending.arguments.empty());
    EXPECT_EQ(client().NextPingTime(), fwk::Time(0));
}

TEST_F(InboundDispatchTest, CompressedBodyIsInflatedBeforeTheHandler) {
    SetState(VexilonClient::kConnected);
    const std::string body = Map({{"Sub-Id", "5"}, {"Nickname", "Zed"}});
    EXPECT_TRUE(
        Feed(Packet("SUB PROFILE QUERY RESULT",
                    {{"Compression", "1"}, {"os", std::to_string(body.size())}}, Compress(body))));
    // Looked up without creating, so a contact found here was made by the handler, from the
    // inflated body.
    ASSERT_NE(client().GetContact(5, false), nullptr);
    EXPECT_EQ(client().GetContact(5, false)->nickname, "Zed");
}

TEST_F(InboundDispatchTest, BadCompressionIsLoggedAndDropped) {
    SetState(VexilonClient::kConnected);
    EventCounter pending("notifications/new");
    struct Case {
        const char* name;
        std::string os;
        std::string body;
    };
    const std::string good = Compress("hello");
    // Each row breaks one thing. "hello" has 5 bytes, so a size of 4 contradicts a good stream;
    // the next two sizes are out of range whatever the stream holds. The last row loses 2 bytes of
    // the 4-byte checksum at the end of a zlib stream, so the stream must be seen to finish, not
    // just to yield 5 bytes.
    const Case cases[] = {
        {"not a stream", "5", "garbage"},
        {"wrong size", "4", good},
        {"size beyond the limit", "999999999", good},
        {"negative size", "-5", good},
        {"truncated stream", "5", good.substr(0, good.size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Feed(Packet("NP", {{"Compression", "1"}, {"os", c.os}}, c.body)));
    }
    EXPECT_TRUE(pending.arguments.empty());
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "Dropping NP"));
    // The link is alive all the same.
    EXPECT_NE(client().DeadLinkDeadline(), fwk::Time(0));
}

TEST_F(InboundDispatchTest, AutoreleasePoolIsDrainedAfterEveryPacket) {
    // One handled and one unknown command, because the pool has to be emptied on either way out.
    for (const char* command : {"TILE", "NO SUCH COMMAND"}) {
        SCOPED_TRACE(command);
        auto* contact = new Q::Contact();
        // This extra reference keeps the contact alive through the drain, so that its count can
        // still be read. The drain takes the count from 2 to 1, and the release at the end of the
        // round gives back the last one.
        contact->retain();
        contact->autorelease();
        ASSERT_EQ(Q::AutoreleasePool::Instance()->size(), 1U);
        (void)Feed(Packet(command));
        EXPECT_EQ(Q::AutoreleasePool::Instance()->size(), 0U);
        EXPECT_EQ(contact->refCount(), 1);
        contact->release();
    }
}

TEST_F(InboundDispatchTest, MoreThan250UnacknowledgedPacketsSendAPingAtOnce) {
    SetState(VexilonClient::kConnected);
    // Exactly 250 is still within the limit and 251 is the first count beyond it. The counter is
    // set by hand and OnPacket does not add to it, as the ping reports 251 although another packet
    // was fed.
    client().packetsReceived = 250;
    EXPECT_TRUE(Feed(Packet("TILE")));
    EXPECT_TRUE(Written().empty());

    client().packetsReceived = 251;
    EXPECT_TRUE(Feed(Packet("TILE")));
    // The ping leaves once the history's sync, on its worker, has answered.
    ASSERT_TRUE(main_.pumpUntil([] { return !client().Acknowledgements().Waiting(); }));
    const auto written = Written();
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].command, "P");
    EXPECT_EQ(written[0].GetHeader("PS"), "251");
    EXPECT_FALSE(written[0].HasHeader("I"));
    // Sending the ping also records 251 as acknowledged.
    EXPECT_EQ(client().AcknowledgedSequence(), 251U);
}

TEST_F(InboundDispatchTest, ServerPingSchedulesTheNextPing) {
    SetState(VexilonClient::kConnected);
    // Taken before the packet and compared for equality afterwards, which works because the
    // session's clock is a fake one and does not run on by itself.
    const fwk::Time now;
    EXPECT_TRUE(Feed(Packet("P")));
    EXPECT_EQ(client().NextPingTime(), fwk::Time(now, client().PingInterval()));
    EXPECT_EQ(client().DeadLinkDeadline(),
              fwk::Time(now, client().PingInterval() + VexilonClient::kPingGrace));
}

TEST_F(InboundDispatchTest, ProgressOfLongPacketsIsPublished) {
    // A total of 512 is not yet a long packet and leaves the variables alone; 513 is the smallest
    // total that is published.
    client().OnPacketProgress(100, 512);
    EXPECT_EQ(api::VX_GetVariableInt("Connection/PacketProgress/Total"), 0);
    client().OnPacketProgress(100, 513);
    EXPECT_EQ(api::VX_GetVariableInt("Connection/PacketProgress/Done"), 100);
    EXPECT_EQ(api::VX_GetVariableInt("Connection/PacketProgress/Total"), 513);
    EXPECT_NE(client().DeadLinkDeadline(), fwk::Time(0));
}

TEST_F(InboundDispatchTest, QueueOnlyPacketsAreHandled) {
    SetState(VexilonClient::kConnected);
    EventCounter pending("notifications/new");
    for (const char* command :
         {"TILE", "THROTTLE", "URL", "AVATAR", "GET IMAGE RESP", "COMMAND RESP", "NP"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(Feed(Packet(command, {{"Mesg-Id", "4"}}, "x")));
    }
    // Seven packets are fed but a single notification event comes of them, and it carries no
    // argument.
    ASSERT_EQ(pending.arguments.size(), 1U);
    EXPECT_EQ(pending.arguments[0], nullptr);
}

class MesgTest : public inboundtest::InboundClientFixture {
protected:
    MesgTest() {
        // The recorders are members, so they are subscribed before this body runs, on a session
        // the base class has already started. They are also destroyed before the base class stops
        // it.
        SetState(VexilonClient::kConnected);
        // A private message names no target, so the client needs its own id to fill one in.
        SetOwnId(kMyId);
    }
    MessageRecorder created_{"messages.new"};
    MessageRecorder completed_{"messages.new.complete"};
};

TEST_F(MesgTest, PrivateMessageIsAnnouncedCountedAndAcknowledgedSoon) {
    EXPECT_TRUE(Feed(Packet("MESG",
                            {{"Mesg-Id", "31"},
                             {"Source-Id", "5"},
                             {"Content-Type", "text/plain"},
                             {"Timestamp", "1700000000.250000"},
                             {"Caption", "cap"},
                             {"IMP-ID", "imp"},
                             {"Advert-URL", "http://ad"},
                             {"Last", "1"}},
                            "hello")));
    // The sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(created_.messages().size(), 1U);
    ASSERT_EQ(completed_.messages().size(), 1U);
    Q::Message* const message = completed_.messages()[0];
    // A single block marked Last is complete at once, so both events bring the same message
    // object.
    EXPECT_EQ(message, created_.messages()[0]);
    EXPECT_EQ(message->correlationId, 31);
    EXPECT_EQ(message->type, "text/plain");
    EXPECT_EQ(message->payload, "hello");
    EXPECT_EQ(message->caption, "cap");
    EXPECT_EQ(message->advertUid, "imp");
    EXPECT_EQ(message->advertUrl, "http://ad");
    // The delivery type depends on how a message came: 1 while connected, 2 while messages are
    // being synchronised, and 3 for history.
    EXPECT_EQ(message->deliveryType, 1);
    EXPECT_TRUE(message->isComplete);
    EXPECT_EQ(message->sender(), client().GetContact(5, false));
    EXPECT_EQ(message->target(), client().GetContact(static_cast<long long>(kMyId), false));
    // The header's "1700000000.250000" is split at the dot into seconds and microseconds.
    EXPECT_EQ(message->serverTime.Seconds(), 1700000000);
    EXPECT_EQ(message->serverTime.Microseconds(), 250000);
    // A private message counts as unread for its sender's contact; the false says that the pointer
    // is a contact and not a group.
    EXPECT_EQ(api::VX_GetUnreadCount(client().GetContact(5, false), false), 1);
    // The acknowledgement is marked as due and not yet checked as sent.
    EXPECT_TRUE(client().AckDue());
}

TEST_F(MesgTest, FirstBlockWaitsForItsContinuations) {
    EXPECT_TRUE(Feed(Packet("MESG",
                            {{"Mesg-Id", "40"},
                             {"Source-Id", "5"},
                             {"Content-Type", "audio/x-speex"},
                             {"Total-Length", "9"}},
                            "abc")));
    ASSERT_EQ(created_.messages().size(), 1U);
    EXPECT_TRUE(completed_.messages().empty());
    // The announced 9 bytes are the sum of three blocks of 3. The first block has no Last header,
    // so the message is announced as new but waits among the partial ones.
    EXPECT_EQ(created_.messages()[0]->size, 9U);
    EXPECT_EQ(client().PartialMessages().size(), 1U);

    EXPECT_TRUE(Feed(
        Packet("MESG", {{"Mesg-Id", "41"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}}, "def")));
    EXPECT_TRUE(completed_.messages().empty());
    // Continuations have message ids of their own and point back to the first block with
    // Correlation-Id 40. Last ends the message: "abc", "def" and "ghi" are joined in the order
    // they came, and the entry for the partial message goes away.
    EXPECT_TRUE(Feed(Packet(
        "MESG", {{"Mesg-Id", "42"}, {"Correlation-Id", "40"}, {"Source-Id", "5"}, {"Last", "1"}},
        "ghi")));
    ASSERT_EQ(completed_.messages().size(), 1U);
    EXPECT_EQ(completed_.messages()[0]->payload, "abcdefghi");
    EXPECT_EQ(client().PartialMessages().size(), 0U);
}

TEST_F(MesgTest, GroupMessagesNeedAKnownGroup) {
    EXPECT_TRUE(Feed(
        Packet("MESG", {{"Mesg-Id", "1"}, {"Source-Id", "5"}, {"Target-Id", "9"}, {"Last", "1"}},
               "lost")));
    // The packet counts as handled although its message is lost: nothing is announced and no
    // acknowledgement becomes due.
    EXPECT_TRUE(created_.messages().empty());
    EXPECT_FALSE(client().AckDue());

    Q::Group* const group = StoreGroup(9);
    EXPECT_TRUE(Feed(
        Packet("MESG", {{"Mesg-Id", "2"}, {"Source-Id", "5"}, {"Target-Id", "9"}, {"Last", "1"}},
               "found")));
    ASSERT_EQ(completed_.messages().size(), 1U);
    EXPECT_EQ(completed_.messages()[0]->target(), group);
    EXPECT_EQ(api::VX_GetUnreadCount(group, true), 1);
}

TEST_F(MesgTest, OwnHistoryMessageGoesToTheHistoryPeer) {
    // In history the user's own messages name the user as their source, which does not tell whose
    // conversation they belong to. The peer set here supplies the target.
    client().SetHistoryPeerId(8);
    EXPECT_TRUE(Feed(Packet(
        "MESG",
        {{"Mesg-Id", "3"}, {"Source-Id", std::to_string(kMyId)}, {"Hist", "1"}, {"Last", "1"}},
        "old")));
    ASSERT_EQ(completed_.messages().size(), 1U);
    Q::Message* const message = completed_.messages()[0];
    EXPECT_EQ(message->target(), client().GetContact(8, false));
    EXPECT_EQ(message->deliveryType, 3);
    // History is never counted as unread.
    EXPECT_EQ(
        api::VX_GetUnreadCount(client().GetContact(static_cast<long long>(kMyId), false), false),
        0);
}

TEST_F(MesgTest, StoredMessagesAndNameChanges) {
    SetState(VexilonClient::kSyncMessages);
    EventCounter changed("contact.changed");
    EXPECT_TRUE(Feed(Packet(
        "MESG", {{"Mesg-Id", "4"}, {"Source-Id", "5"}, {"name", "Eve"}, {"Last", "1"}}, "x")));
    ASSERT_EQ(completed_.messages().size(), 1U);
    // The synchronising state is what makes this 2; the packet itself has no header that says so.
    EXPECT_EQ(completed_.messages()[0]->deliveryType, 2);
    EXPECT_EQ(client().GetContact(5, false)->nickname, "Eve");
    EXPECT_FALSE(changed.arguments.empty());
    // The same name again changes nothing.
    changed.arguments.clear();
    // The name is compared with the nickname already held, so a sender who repeats it in each
    // message does not cause a change event each time.
    EXPECT_TRUE(Feed(Packet(
        "MESG", {{"Mesg-Id", "5"}, {"Source-Id", "5"}, {"name", "Eve"}, {"Last", "1"}}, "y")));
    EXPECT_TRUE(changed.arguments.empty());
}

class ResponseTest : public inboundtest::InboundClientFixture {
protected:
    static void Record(void* context, long long* code) {
        // The code comes by pointer and is copied out, so the list does not depend on it after the
        // callback returns.
        static_cast<std::vector<long long>*>(context)->push_back(*code);
    }
};

TEST_F(ResponseTest, PendingRequestGetsTheCode) {
    SetState(VexilonClient::kConnected);
    std::vector<long long> codes;
    // The Mesg-Id is what ties a response to its request, so it has to be set before the request
    // is added.
    fwk::VexilonPacket request("CONTACT ADD");
    request.SetHeader("Mesg-Id", "77");
    client().Pending().Add(
        counted_request(new PendingRequests::PendingRequestWithCallback(request, &Record, &codes)));
    // The code is read with the high byte first, here from 4 bytes. The s suffix is needed: as a
    // plain literal the text would end at its first zero byte and the body would be empty.
    EXPECT_TRUE(Feed(Packet("RESPONSE", {{"Mesg-Id", "77"}, {"timestamp", "1.5"}}, "\0\0\0\x04"s)));
    EXPECT_EQ(codes, std::vector<long long>{4});
    // An answered request leaves the list, so a second response with this id would find nothing
    // waiting.
    EXPECT_TRUE(client().Pending().Requests().empty());
    EXPECT_TRUE(Logged(logging::kLogError).empty());
}

TEST_F(ResponseTest, UnclaimedResponseIsLogged) {
    // The same number format in 8 bytes: the last byte, 0x0d, gives the 13 in the log line.
    EXPECT_TRUE(Feed(Packet("RESPONSE", {{"Mesg-Id", "78"}}, "\0\0\0\0\0\0\0\x0d"s)));
    EXPECT_TRUE(LoggedContaining(logging::kLogError,
                                 "RESPONSE for not tracked mesg-id: 78\nResponse Code: 13"));
}

class GroupHandlersTest : public inboundtest::InboundClientFixture {
protected:
    GroupHandlersTest() {
        SetState(VexilonClient::kConnected);
        SetOwnId(kMyId);
        // A borrowed pointer. Tests in which the group gets deleted look it up by id afterwards
        // and do not go through this member.
        group_ = StoreGroup(9);
    }

    [[nodiscard]] std::uint32_t Capability(long long id) const {
        std::uint32_t capability = 0;
        if (!api::VX_GetGroupMemberCapability(group_, client().GetContact(id, false),
                                              &capability)) {
            // Stands for "not a member", which differs from a member with capability 0; none of
            // the capabilities used here has this value.
            return 999;
        }
        return capability;
    }

    bool Update(std::initializer_list<std::pair<std::string, std::string>> entries) {
        return Feed(Packet("GROUP UPDATE", {}, Map(entries)));
    }

    Q::Group* group_ = nullptr;
    MessageRecorder created_{"messages.new"};
    MessageRecorder completed_{"messages.new.complete"};
};

TEST_F(GroupHandlersTest, AdminActionSetsTheCapabilityAndPostsAnAdminMessage) {
    // The contact is made in advance so that it has a name, which the admin message has to
    // contain.
    Q::Contact* const target = client().GetContact(5, true);
    target->nickname = "Bob";
    EXPECT_TRUE(
        Feed(Packet("GROUP ADMIN",
                    {{"Group-ID", "9"}, {"Target-ID", "5"}, {"Source-ID", "6"}, {"Action", "1"}})));
    EXPECT_EQ(Capability(5), 1U);
    ASSERT_EQ(completed_.messages().size(), 1U);
    ASSERT_EQ(created_.messages().size(), 1U);
    Q::Message* const message = completed_.messages()[0];
    EXPECT_EQ(message->type, "quorvane/x-admin");
    // The payload is the action in 4 bytes, the target's id in 8 bytes, both low byte first, and
    // then the target's name without a terminator: 4 + 8 + 3 = 15 bytes for "Bob". Response codes,
    // in contrast, put the high byte first.
    EXPECT_EQ(message->payload, "\x01\0\0\0\x05\0\0\0\0\0\0\0Bob"s);
    EXPECT_EQ(message->sender(), client().GetContact(6, false));
    EXPECT_EQ(message->target(), group_);
    EXPECT_EQ(message->deliveryType, 1);
    EXPECT_EQ(message->size, message->payload.size());
    EXPECT_EQ(api::VX_GetUnreadCount(group_, true), 1);

    // The custom nickname is the one shown.
    target->customNickname = "Bobby";
    EXPECT_TRUE(
        Feed(Packet("GROUP ADMIN",
                    {{"Group-ID", "9"}, {"Target-ID", "5"}, {"Source-ID", "6"}, {"Action", "8"}})));
    ASSERT_EQ(completed_.messages().size(), 2U);
    // Action 8 changes the first byte, and the 5-letter custom nickname takes the place of "Bob",
    // which the contact still has.
    EXPECT_EQ(completed_.messages()[1]->payload, "\x08\0\0\0\x05\0\0\0\0\0\0\0Bobby"s);
}

TEST_F(GroupHandlersTest, KickOfTheUserDeletesTheGroupAndFailsPartialMessages) {
    // Without a Last header the message stays partial, which gives the group something unfinished
    // when it is deleted.
    EXPECT_TRUE(Feed(Packet(
        "MESG", {{"Mesg-Id", "50"}, {"Source-Id", std::to_string(kMyId)}, {"Target-Id", "9"}},
        "part")));
    ASSERT_EQ(client().PartialMessages().size(), 1U);
    // The action aims at the user's own id, and that is what makes the client drop the whole group
    // instead of changing one member.
    EXPECT_TRUE(Feed(Packet("GROUP ADMIN", {{"Group-ID", "9"},
                                            {"Target-ID", std::to_string(kMyId)},
                                            {"Source-ID", "6"},
                                            {"Action", "16"}})));
    EXPECT_EQ(api::VX_GetGroup(9, false), nullptr);
    EXPECT_EQ(client().PartialMessages().size(), 0U);
    // The recorder still holds a reference, so the message can be read although the client no
    // longer lists it. Being marked as failed is how its holders learn that no more blocks will
    // come.
    EXPECT_TRUE(created_.messages()[0]->isFailed);
}

TEST_F(GroupHandlersTest, UnknownGroupIsDroppedQuietly) {
    EXPECT_TRUE(
        Feed(Packet("GROUP ADMIN", {{"Group-ID", "10"}, {"Target-ID", "5"}, {"Action", "1"}})));
    EXPECT_TRUE(Update({{"Group-Id", "10"}, {"Type", "0"}, {"Contact-Id", "5"}}));
    EXPECT_TRUE(created_.messages().empty());
    // The group is looked up before the contact is made, so a packet for an unknown group leaves
    // no stray contact behind.
    EXPECT_EQ(client().GetContact(5, false), nullptr);
}

TEST_F(GroupHandlersTest, JoinsAndLeavesPostGroupTraffic) {
    // Type 0 is a join and type 1 a leave. A join without a State gives capability 0; otherwise
    // the State is taken over as the capability.
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "0"}, {"Contact-Id", "5"}}));
    EXPECT_EQ(Capability(5), 0U);
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "0"}, {"Contact-Id", "6"}, {"State", "4"}}));
    EXPECT_EQ(Capability(6), 4U);
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "1"}, {"Contact-Id", "5"}}));
    EXPECT_EQ(Capability(5), 999U);

    ASSERT_EQ(completed_.messages().size(), 3U);
    // What is posted is not the packet's type as it stands: a plain join gives 0, a join with
    // State 4 gives 2, and a leave gives 1, each in 4 bytes with the low byte first.
    const std::string expected[] = {"\0\0\0\0"s, "\x02\0\0\0"s, "\x01\0\0\0"s};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(completed_.messages()[i]->type, "quorvane/x-group");
        EXPECT_EQ(completed_.messages()[i]->payload, expected[i]);
        EXPECT_EQ(completed_.messages()[i]->target(), group_);
    }
    // Traffic is sent in the name of the member it is about.
    EXPECT_EQ(completed_.messages()[0]->sender(), client().GetContact(5, false));
}

TEST_F(GroupHandlersTest, BannedMemberStaysAndPostsNothing) {
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "0"}, {"Contact-Id", "6"}, {"State", "4"}}));
    // The join has already posted one message, so the leave is measured against this count and not
    // against zero.
    const std::size_t before = completed_.messages().size();
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "1"}, {"Contact-Id", "6"}}));
    // The entry has to outlast the leave, since removing it would lose the ban along with the
    // membership.
    EXPECT_EQ(Capability(6), 4U);
    EXPECT_EQ(completed_.messages().size(), before);
}

TEST_F(GroupHandlersTest, WithoutGroupTrafficMembershipStillChanges) {
    // The setting governs the posted messages alone; the member list has to follow the packets
    // either way.
    api::VX_SetSettingInt("Display/GroupTraffic", 0);
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "0"}, {"Contact-Id", "5"}}));
    EXPECT_EQ(Capability(5), 0U);
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "1"}, {"Contact-Id", "5"}}));
    EXPECT_EQ(Capability(5), 999U);
    EXPECT_TRUE(completed_.messages().empty());
}

TEST_F(GroupHandlersTest, FieldsUpdateAndTheUserLeaving) {
    // There is no Type here, so the fields change and no one joins or leaves.
    EXPECT_TRUE(Update({{"Group-Id", "9"},
                        {"Name", "Chess"},
                        {"Desc", "Knights"},
                        {"Owner", "5"},
                        {"icon-id", "12"}}));
    EXPECT_EQ(group_->name, "Chess");
    EXPECT_EQ(group_->description, "Knights");
    EXPECT_EQ(group_->ownerId, 5);
    EXPECT_EQ(group_->avatarId, 12);

    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "0"}, {"Contact-Id", std::to_string(kMyId)}}));
    // The user's own joining is no traffic to show.
    EXPECT_TRUE(completed_.messages().empty());
    // When the user leaves, the group itself goes, just as after a kick, so group_ is not used
    // beyond this line.
    EXPECT_TRUE(Update({{"Group-Id", "9"}, {"Type", "1"}, {"Contact-Id", std::to_string(kMyId)}}));
    EXPECT_EQ(api::VX_GetGroup(9, false), nullptr);
    EXPECT_TRUE(completed_.messages().empty());
}

TEST_F(GroupHandlersTest, DamagedUpdateIsLoggedAndDropped) {
    std::string body = Map({{"Group-Id", "9"}, {"Type", "0"}, {"Contact-Id", "5"}});
    // One missing byte makes the body unreadable as a map. It is refused before its fields are
    // acted on, which is why contact 5 does not exist afterwards. The result is false here, while
    // a readable update for an unknown group gives true.
    body.resize(body.size() - 1);
    EXPECT_FALSE(Feed(Packet("GROUP UPDATE", {}, body)));
    EXPECT_EQ(client().GetContact(5, false), nullptr);
    EXPECT_TRUE(completed_.messages().empty());
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "Dropping a GROUP UPDATE"));
}

class BalanceTest : public inboundtest::InboundClientFixture {
protected:
    static void Count(void* context, void* /*argument*/) { ++*static_cast<int*>(context); }
};

TEST_F(BalanceTest, QueryResultAlwaysTellsTheSubscribers) {
    int heard = 0;
    auto* subscription = api::VX_SubscribeVariable(&Count, "credits/balance", &heard);
    EXPECT_TRUE(Feed(Packet("BALANCE QUERY RESULT", {{"BALANCE", "250"}})));
    EXPECT_EQ(api::VX_GetVariableInt("credits/balance"), 250);
    // The count is 2 after the first result. The same balance again adds one more although the
    // value stays at 250, and a packet without the header adds none.
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(Feed(Packet("BALANCE QUERY RESULT", {{"BALANCE", "250"}})));
    EXPECT_EQ(heard, 3);
    EXPECT_TRUE(Feed(Packet("BALANCE QUERY RESULT")));
    EXPECT_EQ(heard, 3);
    // The subscription holds the address of a local variable, so it has to end before the test
    // returns.
    api::VX_UnsubscribeVariable(subscription);
}

TEST_F(BalanceTest, ChangeSetsTheVariableAndEmitsTheBalance) {
    EventCounter change("credits/balancechange");
    EXPECT_TRUE(Feed(Packet("BALANCE CHANGED", {{"BALANCE", "75"}})));
    EXPECT_EQ(api::VX_GetVariableInt("credits/balance"), 75);
    ASSERT_EQ(change.arguments.size(), 1U);
    // The pointer is the balance itself and not the address of one, so it is cast back to a number
    // and must not be followed.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(change.arguments[0]), 75);
    // With no BALANCE header there is no event at all, and not one with a balance of 0.
    EXPECT_TRUE(Feed(Packet("BALANCE CHANGED")));
    EXPECT_EQ(change.arguments.size(), 1U);
}

} // namespace
