/*
 * Tests the account, contact and group commands by calling them by name on a client in a chosen
 * state. The tests compare the packet text that was written, then the account, contact, group or
 * pending-request data the command should have changed. The fixture supplies the client, its
 * output, timers and answers. Tracked commands are followed further: a request waits in the
 * client's pending list until the test answers it by id.
 */
#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/Subscriptions.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/CommandsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string Text(const char* text) {
    return text != nullptr ? text : "(null)";
}

// Gives the tests one known contact, 2001, and one stored group, 77; these ids turn up again in
// the expected packets.
class AccountCommandsTest : public commandstest::CommandsFixture {
protected:
    AccountCommandsTest() {
        contact_ = client().GetContact(2001, true);
        group_ = StoreGroup(77);
    }

    // Fetches the account anew on each call, so a check made after a command sees its effect. The
    // struct starts zeroed.
    static VX_SERVICEDATA Account() {
        VX_SERVICEDATA account{};
        api::VX_GetServiceInfo(client().MyService(), &account);
        return account;
    }

    // Calls the command and compares what it wrote with expected, "{id}" standing for the
    // packet's Mesg-Id.
    void ExpectPacket(const char* command, void* argument, const std::string& expected) {
        SCOPED_TRACE(command);
        EXPECT_EQ(CallService(command, argument), 1u);
        const std::string written = TakeOutput();
        // The message id is taken from the written packet itself, so the tests need not predict
        // it. An empty expectation checks that the command succeeded without sending anything.
        EXPECT_EQ(written, WithMesgId(expected, written));
    }

    Q::Contact* contact_ = nullptr;
    Q::Group* group_ = nullptr;
};

// Runs the commands in five states other than 100. They must return 0, write nothing and leave no
// trace in the account or the pending list.
TEST_F(AccountCommandsTest, OnlineOnlyCommandsRefuseInEveryOtherState) {
    std::uint64_t userId = 2001;
    ConnectionAPI::IgnoreRequest ignore{2001, 1, false};
    ConnectionAPI::IdentityRequest identity{"Al", "here"};
    ConnectionAPI::SetAvatarRequest avatar{"GIF", 3, nullptr};
    std::int32_t away = 2;
    // Copied into a string, so the comparison at the end does not depend on a pointer into the
    // account's data.
    const std::string nickname = Text(Account().szNickName);
    for (const int state : {0, 40, 70, 130, 140}) {
        SCOPED_TRACE(state);
        SetState(state);
        EXPECT_EQ(CallService("RequestProfile", &userId), 0u);
        EXPECT_EQ(CallService("SetIgnore", &ignore), 0u);
        EXPECT_EQ(CallService("SetIdentity", &identity), 0u);
        EXPECT_EQ(CallService("SetAvatar", &avatar), 0u);
        // Presence is left out in state 0 because offline it is a case of its own, which depends
        // on the user name and is tested further down.
        if (state != 0) {
            EXPECT_EQ(CallService("SetPresenceStatus", &away), 0u);
        }
        EXPECT_EQ(TakeOutput(), "");
    }
    // The refused calls asked for status 2 and the nickname "Al"; neither may have reached the
    // account.
    EXPECT_EQ(Account().nDesiredOnlineStatus, 1);
    EXPECT_TRUE(client().Pending().Requests().empty());
    EXPECT_EQ(Text(Account().szNickName), nickname);
}

TEST_F(AccountCommandsTest, PacketsOfTheOnlineClient) {
    SetState(100);
    std::uint64_t userId = 2001;
    // The body is 13 bytes: 6 for the name, 3 for the bytes after it and 4 for the value. The
    // suffix s keeps the zero bytes in the string. The literal is split after \x04 because the
    // digits of "2001" would otherwise be read as part of the escape.
    ExpectPacket("RequestProfile", &userId,
                 "SUB PROFILE QUERY\ncontent-length: 13\nlast: 1\nmesg-id: {id}\n\nSub-Id\0\0\x04"
                 "2001"s);

    // The second field works as bits: 3 writes both "group: T" and "private: T", while the 2 in
    // the next record writes the group header alone. The last field adds "remove: T".
    ConnectionAPI::IgnoreRequest block{2001, 3, false};
    ExpectPacket("SetIgnore", &block,
                 "IGNORE\ngroup: T\nlast: 1\nmesg-id: {id}\nprivate: T\ntarget-id: 2001\n\n");
    ConnectionAPI::IgnoreRequest unblock{2001, 2, true};
    ExpectPacket("SetIgnore", &unblock,
                 "IGNORE\ngroup: T\nlast: 1\nmesg-id: {id}\nremove: T\ntarget-id: 2001\n\n");

    // Without a group the picture is the user's own; with one, the same command adds a "group-id"
    // header. The length given in the record becomes the content length.
    ConnectionAPI::SetAvatarRequest own{"GIF89a", 6, nullptr};
    ExpectPacket("SetAvatar", &own, "ICON\ncontent-length: 6\nlast: 1\nmesg-id: {id}\n\nGIF89a");
    ConnectionAPI::SetAvatarRequest ofGroup{"GIF", 3, group_};
    ExpectPacket("SetAvatar", &ofGroup,
                 "ICON\ncontent-length: 3\ngroup-id: 77\nlast: 1\nmesg-id: {id}\n\nGIF");

    // The action number is written out as it is given, here 16.
    ConnectionAPI::AdminContactRequest admin{contact_, group_, 16};
    ExpectPacket(
        "AdminContact", &admin,
        "GROUP ADMIN\naction: 16\ngroup-id: 77\nlast: 1\nmesg-id: {id}\ntarget-id: 2001\n\n");

    ConnectionAPI::GroupUpdateRequest update{0, 77, "Walks on Sundays"};
    ExpectPacket(
        "GroupUpdate", &update,
        "GROUP UPDATE\ngroup-id: 77\nlast: 1\nmesg-id: {id}\nshort-desc: Walks on Sundays\n\n");
}

// Sends seven requests, then answers them in the order they were sent, to show that each callback
// runs once and gets the code of its own answer.
TEST_F(AccountCommandsTest, TrackedPacketsAndTheirCallbacks) {
    SetState(100);
    struct Case {
        const char* command;
        std::function<void*()> argument;
        std::string expected;
    };
    // The text decides which header is used: "2001" is all digits and goes out as "target-id",
    // while the letter in "20a1" makes it a "name".
    ConnectionAPI::AddContactRequest byId{40, "2001", "Hello", &Record, this};
    ConnectionAPI::AddContactRequest byName{40, "20a1", "Hello", &Record, this};
    ConnectionAPI::AddContactRequest empty{40, "", "", &Record, this};
    ConnectionAPI::GroupSubscribeRequest withPassword{40, "Hikers", "pw", &Record, this};
    // A null password leaves the packet with neither a body nor a content length.
    ConnectionAPI::GroupSubscribeRequest open{40, "Hikers", nullptr, &Record, this};
    ConnectionAPI::CreateGroupRequest described{24, "Club", "Our club", &Record, this};
    // A null description is not sent as empty but replaced by "chat group". Creation writes
    // "content-length: 0" even though it has no body.
    ConnectionAPI::CreateGroupRequest plain{24, "Club", nullptr, &Record, this};
    const std::vector<Case> cases = {
        {"AddContact", [&] { return &byId; },
         "CONTACT ADD\ncontent-length: 5\nlast: 1\nmesg-id: {id}\ntarget-id: 2001\n\nHello"},
        {"AddContact", [&] { return &byName; },
         "CONTACT ADD\ncontent-length: 5\nlast: 1\nmesg-id: {id}\nname: 20a1\n\nHello"},
        // The empty id is not written.
        {"AddContact", [&] { return &empty; }, "CONTACT ADD\nlast: 1\nmesg-id: {id}\n\n"},
        {"GroupSubscribe", [&] { return &withPassword; },
         "GROUP SUBSCRIBE\ncontent-length: 2\nlast: 1\nmesg-id: {id}\nname: Hikers\n\npw"},
        {"GroupSubscribe", [&] { return &open; },
         "GROUP SUBSCRIBE\nlast: 1\nmesg-id: {id}\nname: Hikers\n\n"},
        {"CreateGroup", [&] { return &described; },
         "GROUP CREATE\ncontent-length: 0\ndesc: Our club\nlast: 1\nmesg-id: {id}\nname: Club\n\n"},
        {"CreateGroup", [&] { return &plain; },
         "GROUP CREATE\ncontent-length: 0\ndesc: chat group\nlast: 1\nmesg-id: {id}\nname: "
         "Club\n\n"},
    };
    std::vector<std::uint64_t> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ExpectPacket(c.command, c.argument(), c.expected);
        // The pending requests are ordered by id, so the last one is the packet just sent,
        // provided that ids keep rising.
        ids.push_back(client().Pending().Requests().rbegin()->first);
    }
    // Sending alone must not call back; the codes may come only from the answers below.
    EXPECT_TRUE(codes_.empty());
    long long code = 0;
    for (const std::uint64_t id : ids) {
        // Codes above 0 are passed to the callback like 0 is, so the recorded list must be 0 to 6
        // in sending order.
        EXPECT_TRUE(Respond(id, code++));
    }
    EXPECT_EQ(codes_, (std::vector<long long>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(client().Pending().Requests().empty());
}

// Accepts one contact request and declines another. The refusal is expressed by leaving out the
// "accepted" header, not by a 0.
TEST_F(AccountCommandsTest, ContactRequestAnswers) {
    SetState(100);
    client().AwaitingContacts().Add(2002, "add me", client().GetContact(2002, true));
    client().AwaitingContacts().Add(2003, "me too", client().GetContact(2003, true));
    ConnectionAPI::AcceptContactRequest yes{2002, true};
    ExpectPacket("AcceptContact", &yes,
                 "CONTACT ADD RESP\naccepted: 1\nlast: 1\nmesg-id: {id}\nsource-id: 2002\n\n");
    // Kept before the second command, whose own request then becomes the last in the list.
    const std::uint64_t accepted = client().Pending().Requests().rbegin()->first;
    ConnectionAPI::AcceptContactRequest no{2003, false};
    ExpectPacket("AcceptContact", &no,
                 "CONTACT ADD RESP\nlast: 1\nmesg-id: {id}\nsource-id: 2003\n\n");

    EXPECT_TRUE(Respond(accepted, 0));
    // Answering the acceptance takes 2002 off the waiting list. The refusal of 2003 was sent but
    // has no answer yet, so that entry must stay.
    EXPECT_EQ(client().AwaitingContacts().requests().count(2002), 0u);
    EXPECT_EQ(client().AwaitingContacts().requests().count(2003), 1u);
}

TEST_F(AccountCommandsTest, DeletingAContactClearsItsNicknameAndAsksTheServer) {
    SetState(100);
    // Gives the deletion a nickname to clear; the packet this causes is thrown away so that it
    // cannot be mistaken for one from the command.
    api::VX_SetContactCustomNickname(contact_, "Bobby");
    (void)TakeOutput();
    // The command takes the address of a contact pointer, not the contact itself.
    Q::Contact* target = contact_;
    EXPECT_EQ(CallService("DeleteContact", &target), 1u);
    const std::string written = TakeOutput();
    const std::string expected =
        "CONTACT UPDATE\ncontact-id: 2001\nlast: 1\nmesg-id: {id}\nremove: 1\n\n";
    // The nickname's own update goes first.
    ASSERT_GE(written.size(), expected.size());
    // More than one packet may have been written, so the comparison starts at the last "CONTACT
    // UPDATE" and takes its message id from there.
    const std::string last = written.substr(written.rfind("CONTACT UPDATE\n"));
    EXPECT_EQ(last, WithMesgId(expected, last));
    VX_CONTACTDATA info{};
    api::VX_GetContactInfo(contact_, &info);
    EXPECT_STREQ(info.szCustomNickname, "");
    // Of the packets sent, a single one leaves a request waiting for an answer.
    EXPECT_EQ(client().Pending().Requests().size(), 1u);
}

// Leaving changes the group's state at once, without waiting for the server, so a failure has to
// undo it. Both halves are checked here.
TEST_F(AccountCommandsTest, LeavingMarksTheGroupBeforeAnyAnswer) {
    SetState(100);
    ExpectPacket("LeaveGroup", group_, "GROUP UNSUB\ngroup-id: 77\nlast: 1\nmesg-id: {id}\n\n");
    VX_GROUPDATA info{};
    api::VX_GetGroupInfo(group_, &info);
    EXPECT_EQ(info.nState, 1u);

    // Offline the request fails at once, and the failure puts the group back.
    SetState(0);
    // The command returns 1 offline too, unlike the online-only commands, because the request is
    // accepted and then fails.
    EXPECT_EQ(CallService("LeaveGroup", group_), 1u);
    api::VX_GetGroupInfo(group_, &info);
    EXPECT_EQ(info.nState, 0u);
}

TEST_F(AccountCommandsTest, NotificationsFlagGoesOutAndIntoTheService) {
    // The flag travels in the pointer value itself, and just its low byte counts: 0x101 gives 1
    // and switches on, 0x100 gives 0 and switches off although the whole value is not zero.
    for (const std::uintptr_t value : {0x101u, 0x100u}) {
        const bool on = (value & 0xFF) != 0;
        ExpectPacket("SetNotifications", reinterpret_cast<void*>(value),
                     "CONTACT DETAIL\nlast: 1\nmesg-id: {id}\nnotify: "s + (on ? "1" : "0") +
                         "\n\n");
        EXPECT_EQ(Account().bNotify, on);
    }
}

// Starts from an online account with its own id, the nickname "Alice" and the status "around", so
// that tests can tell changed texts from unchanged ones.
class IdentityTest : public AccountCommandsTest {
protected:
    IdentityTest() {
        SetOwnId(kMyId);
        VX_SERVICEDATA current{};
        // The flags name the two fields that this update carries.
        current.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kStatusMessage;
        current.szNickName = "Alice";
        current.szStatusMessage = "around";
        api::VX_UpdateService(client().MyService(), &current);
        SetState(100);
    }

    // Reads the texts from the user's own contact, a second place beside the account that has to
    // agree with it. The bar joins both texts so that one comparison covers them.
    static std::string MyNickname() {
        VX_CONTACTDATA info{};
        api::VX_GetContactInfo(client().GetContact(kMyId, false), &info);
        return Text(info.szNickname) + "|" + Text(info.szStatusMessage);
    }
};

TEST_F(IdentityTest, WhatIsSentForEachChange) {
    struct Case {
        const char* nickname;
        const char* status;
        std::string expected;
        std::string after;
    };
    // The cases build on each other, since each starts from the texts the previous one left. Equal
    // texts send nothing. Blank or null texts are reported through "unset", with 1 for the
    // nickname and 2 for the status, so both together give 3. Locally blanks are kept as typed,
    // and null is stored as empty.
    const std::vector<Case> cases = {
        {"Alice", "around", "", "Alice|around"},
        {"Al", "around", "CONTACT DETAIL\nlast: 1\nmesg-id: {id}\nnickname: Al\nstatus: around\n\n",
         "Al|around"},
        {" \t", "out", "CONTACT DETAIL\nlast: 1\nmesg-id: {id}\nstatus: out\nunset: 1\n\n",
         " \t|out"},
        {nullptr, "  ", "CONTACT DETAIL\nlast: 1\nmesg-id: {id}\nunset: 3\n\n", "|  "},
        {"", nullptr, "CONTACT DETAIL\nlast: 1\nmesg-id: {id}\nunset: 3\n\n", "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ConnectionAPI::IdentityRequest request{c.nickname, c.status};
        ExpectPacket("SetIdentity", &request, c.expected);
        const VX_SERVICEDATA account = Account();
        EXPECT_EQ(Text(account.szNickName) + "|" + Text(account.szStatusMessage), c.after);
        // Where no packet goes out, the own contact is not compared; the account is checked in
        // every case.
        if (!c.expected.empty()) {
            EXPECT_EQ(MyNickname(), c.after);
        }
    }
}

TEST_F(IdentityTest, AutotextSubscribersMayReplaceTheTexts) {
    // The subscriber is called with a text and an output buffer that starts empty. Leaving the
    // buffer empty keeps the text, which is why "Alice" goes out unchanged.
    auto* const subscription = api::VX_SubscribeEvent(
        [](void* /*context*/, void* argument) {
            auto* record = static_cast<AutotextParseRecord*>(argument);
            EXPECT_EQ(record->output[0], '\0');
            if (std::strcmp(record->input, ":wave:") == 0) {
                // Fills the buffer to its last byte and leaves no terminator, so the client has to
                // stop at the buffer's size; the packet must carry exactly 128 letters.
                std::memset(record->output, 'w', sizeof record->output);
            }
        },
        "autotext/parse", nullptr, false);
    ConnectionAPI::IdentityRequest request{"Alice", ":wave:"};
    ExpectPacket("SetIdentity", &request,
                 "CONTACT DETAIL\nlast: 1\nmesg-id: {id}\nnickname: Alice\nstatus: " +
                     std::string(128, 'w') + "\n\n");
    // Removed again so that the subscription does not outlast the test.
    api::VX_UnsubscribeEvent(subscription);
}

TEST_F(AccountCommandsTest, PresenceOnlineGoesToTheServerAndTheOwnContact) {
    SetOwnId(kMyId);
    SetState(100);
    std::int32_t away = 2;
    ExpectPacket("SetPresenceStatus", &away,
                 "CONTACT DETAIL\nlast: 1\nmesg-id: {id}\nonline-status: 2\n\n");
    // The new status has to arrive in three places: the wanted status, the actual status and the
    // user's own contact.
    EXPECT_EQ(Account().nDesiredOnlineStatus, 2);
    EXPECT_EQ(Account().nOnlineStatus, 2);
    EXPECT_EQ(client().GetContact(kMyId, false)->onlineStatus, 2);
}

// Going offline by choice sends a goodbye, clears an earlier login failure and ends the wish to
// stay connected.
TEST_F(AccountCommandsTest, PresenceOfflineSaysGoodbyeAndForgetsTheFailure) {
    VX_SERVICEDATA failed{};
    failed.uFlags = VX_SERVICEDATA::kFailReason | VX_SERVICEDATA::kFailCode;
    failed.szFailReason = "Login incorrect";
    failed.nFailCode = 3;
    api::VX_UpdateService(client().MyService(), &failed);
    // This 60 must not carry over: the goodbye expected below goes out with "ps: 0".
    std::uint32_t linger = 60;
    (void)Call("Connection/SendBye", &linger);
    SetState(100);

    std::int32_t offline = 0;
    EXPECT_EQ(CallService("SetPresenceStatus", &offline), 1U);
    // Signing out until the "BYE" has left, which waits for the history off the main thread.
    EXPECT_EQ(State(), VexilonClient::kSigningOut);
    // An assertion that stops the test, because the output and the final state mean nothing until
    // the waiting is over.
    ASSERT_TRUE(main_.pumpUntil([] { return !client().Acknowledgements().Waiting(); }));
    EXPECT_EQ(TakeOutput(), "BYE\nlast: 1\nps: 0\n\n");
    EXPECT_EQ(State(), VexilonClient::kOffline);
    const VX_SERVICEDATA account = Account();
    EXPECT_EQ(account.nDesiredOnlineStatus, 0);
    EXPECT_STREQ(account.szFailReason, "");
    EXPECT_EQ(account.nFailCode, 0);
    EXPECT_EQ(client().StayConnected(), 0);
}

TEST_F(AccountCommandsTest, PresenceOfflineWithoutASocketEndsAtOfflineAtOnce) {
    // No socket is open in these states, so no close will come to settle the state: a
    // reconnect waiting for its time (with the session kept for a resume), and the dialling
    // and resolving that come before a connect.
    for (const int state : {130, 10, 20}) {
        SCOPED_TRACE(state);
        // Set again in each round, because the round before left the account offline and there
        // would be nothing to change.
        VX_SERVICEDATA online{};
        online.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus | VX_SERVICEDATA::kOnlineStatus;
        online.nDesiredOnlineStatus = 1;
        online.nOnlineStatus = 1;
        api::VX_UpdateService(client().MyService(), &online);
        client().SetReconnectKey("key");
        // State 130 is reached by closing an online connection, so that whatever the close sets up
        // for a reconnect is really there to be undone. The other two states are set directly.
        if (state == 130) {
            SetState(100);
            client().OnClosed();
            ASSERT_EQ(State(), 130);
            ASSERT_EQ(client().ReconnectKey(), "key");
        } else {
            SetState(state);
        }

        std::int32_t offline = 0;
        EXPECT_EQ(CallService("SetPresenceStatus", &offline), 1u);
        EXPECT_EQ(State(), 0);
        // No timer may be left running and the resume key must be gone; otherwise the client could
        // still come back after the user went offline.
        EXPECT_EQ(timers_.activeCount(), 0u);
        EXPECT_TRUE(client().ReconnectKey().empty());
        EXPECT_FALSE(client().WasOnline());
        EXPECT_EQ(Account().nOnlineStatus, 0);
        // Nothing dials later.
        timers_.advance(60000);
        EXPECT_EQ(State(), 0);
        (void)TakeOutput();
    }
}

TEST_F(AccountCommandsTest, PresenceWhileOfflineNeedsAUserName) {
    VX_SERVICEDATA nameless{};
    // The flag makes the empty name count as a value to store, so the account is certain to have
    // none.
    nameless.uFlags = VX_SERVICEDATA::kUserName;
    nameless.szUserName = "";
    api::VX_UpdateService(client().MyService(), &nameless);
    std::int32_t online = 1;
    EXPECT_EQ(CallService("SetPresenceStatus", &online), 0u);
    EXPECT_EQ(State(), 0);
}

TEST_F(AccountCommandsTest, HandlesOfTheClientsContacts) {
    // Before the own id is known there is no contact to return, so the result is 0; afterwards the
    // return value is the contact's address as a number.
    EXPECT_EQ(CallService("GetMyHandle", nullptr), 0u);
    SetOwnId(kMyId);
    const auto mine = CallService("GetMyHandle", nullptr);
    EXPECT_EQ(reinterpret_cast<Q::Contact*>(mine), client().GetContact(kMyId, false));

    ConnectionAPI::ContactHandleRequest known;
    known.id = 2001;
    EXPECT_EQ(CallService("GetContactHandle", &known), 1u);
    EXPECT_EQ(known.result, contact_);

    ConnectionAPI::ContactHandleRequest unknown;
    unknown.id = 5005;
    // Filled with another contact beforehand, so that a write to the result would show.
    unknown.result = contact_;
    EXPECT_EQ(CallService("GetContactHandle", &unknown), 1u);
    EXPECT_EQ(unknown.result, contact_) << "left as it was";
    // A plain lookup must not create the contact it failed to find.
    EXPECT_EQ(client().Contacts().count(5005), 0u);

    // The same record is used again with the old result still in it, so a different pointer
    // afterwards proves that the command stored the new contact.
    unknown.create = true;
    EXPECT_EQ(CallService("GetContactHandle", &unknown), 1u);
    ASSERT_NE(unknown.result, contact_);
    EXPECT_EQ(unknown.result, client().GetContact(5005, false));
}

// The ids are fetched in two calls: the first, without a buffer, yields the count, and the second
// copies into a buffer of that size. The ids go in as 30, 10, 20 and must come out in ascending
// order.
TEST_F(AccountCommandsTest, BlockedIdsAreCountedThenCopiedInOrder) {
    client().BlockedIds() = {30, 10, 20};
    ConnectionAPI::BlockedContactsRequest request;
    EXPECT_EQ(CallService("GetBlockedContacts", &request), 1u);
    ASSERT_EQ(request.count, 3u);

    std::vector<std::uint64_t> ids(3, 0);
    request.ids = ids.data();
    EXPECT_EQ(CallService("GetBlockedContacts", &request), 1u);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{10, 20, 30}));

    // A stale count gets the new count and nothing copied.
    client().BlockedIds().insert(40);
    // Zeroed so that a partial copy would show. The record still says 3 while four ids are
    // blocked, so the command must report 4 and leave the three slots alone.
    ids.assign(3, 0);
    EXPECT_EQ(CallService("GetBlockedContacts", &request), 1u);
    EXPECT_EQ(request.count, 4u);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 0, 0}));
}

} // namespace
