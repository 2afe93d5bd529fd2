#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/SqlConnection.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/core/ConversationFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

namespace {

using qvtest::at;

// Which received message is one that the history (or the list of messages waiting to be
// written) has already.
class ConversationRedeliveryTest : public qvtest::ConversationFixture {
protected:
    ConversationStore& store() { return *ConversationStore::Instance(); }

    void Store(Q::Message* message) {
        store().WriteMessage(message);
        message->release();
    }

    // The record of a message as the protocol client builds it from a packet: contact 7's
    // "hello" at server time 100.5, received at local time `local`.
    static VX_MESSAGEDATA Record(Q::Contact* sender, Q::Contactable* target,
                                 const std::string& payload) {
        VX_MESSAGEDATA record{};
        record.hSource = sender;
        record.hTarget = target;
        record.targetIsGroup = target->isGroup();
        record.isComplete = true;
        record.szType = "text/plain";
        record.pData = payload.data();
        record.cbData = payload.size();
        record.deliveryType = 1;
        record.tvServerTime = at(100, 500);
        record.tvLocalTime = at(900);
        return record;
    }
    // The same as the protocol client builds it: the target alone says it is a group.
    static VX_MESSAGEDATA ClientRecord(Q::Contact* sender, Q::Contactable* target,
                                       const std::string& payload) {
        VX_MESSAGEDATA record = Record(sender, target, payload);
        record.targetIsGroup = false;
        return record;
    }
};

TEST_F(ConversationRedeliveryTest, OnlyTheSameSenderTimeTypeAndDataIsTheSameMessage) {
    Q::Group* const hikers = group(50);
    // What the history holds: contact 7's "hello" and, in the group, contact 8's "hi all",
    // both at server time 100.5 (receivedMessage sets the server time a second before the
    // local one), and a message in parts, whole.
    Store(receivedMessage(contact(7), me(), "text/plain", "hello", at(101)));
    Store(receivedMessage(contact(8), hikers, "text/plain", "hi all", at(101)));
    Store(receivedMessage(contact(7), me(), "text/plain", "abcdefghi", at(101)));

    const std::string hello = "hello";
    const std::string hiAll = "hi all";
    const std::string start = "abc";
    struct Case {
        const char* name;
        std::function<VX_MESSAGEDATA()> record;
        bool deliveredBefore;
    };
    const Case cases[] = {
        {"the same message at another local time", [&] { return Record(contact(7), me(), hello); },
         true},
        {"the same message sent again as stored",
         [&] {
             VX_MESSAGEDATA r = Record(contact(7), me(), hello);
             r.deliveryType = 2;
             return r;
         },
         true},
        {"the same text a microsecond later",
         [&] {
             VX_MESSAGEDATA r = Record(contact(7), me(), hello);
             r.tvServerTime = at(100, 501);
             return r;
         },
         false},
        {"the same text of another type",
         [&] {
             VX_MESSAGEDATA r = Record(contact(7), me(), hello);
             r.szType = "text/x-other";
             return r;
         },
         false},
        {"another text at the same time", [&] { return Record(contact(7), me(), hiAll); }, false},
        {"the group message again", [&] { return Record(contact(8), hikers, hiAll); }, true},
        {"the same group text from another member",
         [&] { return Record(contact(9), hikers, hiAll); }, false},
        {"the first part of the message in parts",
         [&] {
             VX_MESSAGEDATA r = Record(contact(7), me(), start);
             r.isComplete = false;
             r.in_cbTotalSize = 9;
             return r;
         },
         true},
        {"a first part of the same bytes that promises another size",
         [&] {
             VX_MESSAGEDATA r = Record(contact(7), me(), start);
             r.isComplete = false;
             r.in_cbTotalSize = 12;
             return r;
         },
         false},
        {"a message without a server time",
         [&] {
             VX_MESSAGEDATA r = Record(contact(7), me(), hello);
             r.tvServerTime = at(0);
             return r;
         },
         false},
        {"a message of a history request",
         [&] {
             VX_MESSAGEDATA r = Record(contact(7), me(), hello);
             r.deliveryType = 3;
             return r;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store().DeliveredBefore(c.record()), c.deliveredBefore);
    }
    // Not only at a login: a resume brings them again once the session is connected.
    api::VX_SetVariableInt("connection.state", 100);
    EXPECT_TRUE(store().DeliveredBefore(Record(contact(7), me(), hello)));
}

// A group message is looked for in its group, also when the record (as the protocol client
// builds it) carries no group flag: sent again it is known, and a new group message that
// equals one of its sender's private messages is not taken for it.
TEST_F(ConversationRedeliveryTest, GroupMessagesAreComparedWithinTheirGroup) {
    Q::Group* const hikers = group(50);
    Store(receivedMessage(contact(8), hikers, "text/plain", "hi all", at(101)));
    Store(receivedMessage(contact(9), me(), "text/plain", "hello you", at(101)));

    EXPECT_TRUE(store().DeliveredBefore(ClientRecord(contact(8), hikers, "hi all")));
    // Contact 9's private "hello you", now said in the group at the same server time.
    EXPECT_FALSE(store().DeliveredBefore(ClientRecord(contact(9), hikers, "hello you")));
    // And the other way: the group's message said privately.
    EXPECT_FALSE(store().DeliveredBefore(ClientRecord(contact(8), me(), "hi all")));
    EXPECT_TRUE(store().DeliveredBefore(ClientRecord(contact(9), me(), "hello you")));
}

// Every message stored since the last acknowledgement is known, however many: here the
// oldest of 1,500 stored after it, and of 300 more that wait for a full disk behind them.
TEST_F(ConversationRedeliveryTest, EveryMessageStoredOrWaitingIsKnownWhateverTheirNumber) {
    constexpr int kStored = 1500;
    const auto text = [](int n) { return "message " + std::to_string(n); };
    ConversationDatabase::BeginBatchScope();
    for (int n = 0; n < kStored; ++n) {
        Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", text(n));
        message->serverTime.Set(1000 + n, 0);
        Store(message);
    }
    ConversationDatabase::EndBatchScope();
    const auto record = [&](int n) {
        const std::string payload = text(n);
        VX_MESSAGEDATA r = ClientRecord(contact(7), me(), payload);
        r.tvServerTime = at(1000 + n);
        return store().DeliveredBefore(r);
    };
    EXPECT_TRUE(record(0));
    EXPECT_TRUE(record(kStored - 1));
    EXPECT_FALSE(record(kStored));
    {
        qvtest::FileSizeLimit full(16);
        ASSERT_TRUE(full.applied());
        for (int n = kStored; n < kStored + 300; ++n) {
            Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", text(n));
            message->serverTime.Set(1000 + n, 0);
            Store(message);
        }
        ASSERT_EQ(store().Unwritten().Count(), 300U);
        EXPECT_TRUE(record(0));
        EXPECT_TRUE(record(kStored));
        EXPECT_TRUE(record(kStored + 299));
        EXPECT_FALSE(record(kStored + 300));
    }
}

// A history written before messages were indexed is indexed when it is opened, keeps every
// row, and its messages are known when they come again.
TEST_F(ConversationRedeliveryTest, AnOlderHistoryIsIndexedWhenOpened) {
    Store(receivedMessage(contact(7), me(), "text/plain", "hello", at(101)));
    const std::string table = myHash() + " user 7";
    endConversations();
    {
        sql::Connection db;
        ASSERT_EQ(db.Open(databasePath()), SQLITE_OK);
        ASSERT_EQ(db.Execute(("DROP INDEX `" + table + " serverTime`").c_str()), SQLITE_OK);
        ASSERT_EQ(db.Execute("DROP TABLE `history`"), SQLITE_OK);
    }
    ASSERT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '" +
                     table + " serverTime'"),
              "0");
    startConversations();
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '" +
                     table + " serverTime'"),
              "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM `" + table + "`"), "1");
    EXPECT_TRUE(store().DeliveredBefore(ClientRecord(contact(7), me(), "hello")));
}

// A message that waits in memory for a full disk is the conversation's newest of all: sent
// again at the next login, it is found there.
TEST_F(ConversationRedeliveryTest, AMessageWaitingToBeWrittenIsKnown) {
    {
        qvtest::FileSizeLimit full(16);
        ASSERT_TRUE(full.applied());
        Store(receivedMessage(contact(7), me(), "text/plain", "hello", at(101)));
        ASSERT_EQ(store().Unwritten().Count(), 1U);
        EXPECT_TRUE(store().DeliveredBefore(Record(contact(7), me(), "hello")));
    }
}

} // namespace

namespace {

// Waiting messages and carried rows are compared at their server time to the microsecond: one
// a microsecond apart is another message.
TEST_F(ConversationRedeliveryTest, AWaitingMessageIsKnownOnlyAtItsOwnMicrosecond) {
    qvtest::FileSizeLimit full(16);
    ASSERT_TRUE(full.applied());
    // Server time 100.000500.
    Store(receivedMessage(contact(7), me(), "text/plain", "hello", at(101)));
    ASSERT_EQ(store().Unwritten().Count(), 1U);
    struct Case {
        std::int32_t microseconds;
        bool known;
    };
    // The record points into the payload: it outlives the record.
    const std::string hello = "hello";
    for (const Case& c : {Case{500, true}, Case{501, false}, Case{499, false}, Case{0, false}}) {
        VX_MESSAGEDATA record = Record(contact(7), me(), hello);
        record.tvServerTime = at(100, c.microseconds);
        EXPECT_EQ(store().DeliveredBefore(record), c.known) << "at 100." << c.microseconds;
    }
}

} // namespace
