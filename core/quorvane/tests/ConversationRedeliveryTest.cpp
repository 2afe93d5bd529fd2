#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/core/ConversationFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qvtest::at;

constexpr int kLoggingIn = 40;
constexpr int kConnected = 100;

// Which message that arrives during a login is one that the history (or the list of messages
// waiting to be written) has already.
class ConversationRedeliveryTest : public qvtest::ConversationFixture {
protected:
    ConversationStore& store() { return *ConversationStore::Instance(); }

    static void State(int state) { api::VX_SetVariableInt("connection.state", state); }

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
    State(kLoggingIn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store().DeliveredBefore(c.record()), c.deliveredBefore);
    }
    // Once the login is complete, messages are taken as they come.
    State(kConnected);
    EXPECT_FALSE(store().DeliveredBefore(Record(contact(7), me(), hello)));
}

// A message that waits in memory for a full disk is the conversation's newest of all: sent
// again at the next login, it is found there.
TEST_F(ConversationRedeliveryTest, AMessageWaitingToBeWrittenIsKnown) {
    {
        qvtest::FileSizeLimit full(16);
        ASSERT_TRUE(full.applied());
        Store(receivedMessage(contact(7), me(), "text/plain", "hello", at(101)));
        ASSERT_EQ(store().Unwritten().Count(), 1U);
        State(kLoggingIn);
        EXPECT_TRUE(store().DeliveredBefore(Record(contact(7), me(), "hello")));
    }
    State(kConnected);
}

} // namespace
