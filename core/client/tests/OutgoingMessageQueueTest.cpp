/*
 * Checks how outgoing chat messages are cut into 512-byte blocks, acknowledged, failed and sent
 * again. A test announces a message through the message API; if account and connection allow, the
 * queue writes its blocks to the fixture's host at once, and each written block waits in the
 * host's pending table. The test then plays the server by answering blocks there, and the answers
 * flow back into the queue, which updates the message's acknowledged size, server time, failed
 * flag or id. Online state has to be set before the step that depends on it, since a change of it
 * can itself start sending.
 */
#include "core/client/OutgoingMessageQueue.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
#include "core/client/tests/RequestsFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs through the alphabet so that neighbouring blocks differ and a wrong offset shows: index 512
// holds 's' (512 % 26 = 18) and index 1024 holds 'k'.
std::string Payload(std::size_t length) {
    std::string payload(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        payload[i] = static_cast<char>('a' + i % 26);
    }
    return payload;
}

std::string Id(long long id) {
    return std::to_string(id);
}

class OutgoingMessageQueueTest : public qvtest::RequestsFixture {
protected:
    OutgoingMessageQueueTest() : queue(std::make_unique<OutgoingMessageQueue>(*host)) {}

    ~OutgoingMessageQueueTest() override {
        // The blocks in flight answer 100 into the queue, which must still be there; offline,
        // nothing is sent again.
        SetConnectionState(0);
        SetServiceOnline(0);
        host->pending.Clear();
        queue.reset();
        for (Q::Message* message : messages_) {
            api::VX_ReleaseMessage(message);
        }
    }

    // The chat window's part: a message to the target, announced to the queue.
    Q::Message* Say(Q::Contactable* target, const std::string& payload, bool complete = true,
                    const char* caption = nullptr) {
        VX_MESSAGEDATA record;
        // The flags name the fields filled in below and must be kept in step with them. The
        // caption is flagged even when it is null.
        record.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kTarget |
                        VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete |
                        VX_MESSAGEDATA::kCaption;
        // This id becomes the Mesg-Id of the first block, and later blocks refer back to it.
        record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
        record.hTarget = target;
        record.szType = "text/plain";
        record.pData = payload.data();
        record.cbData = payload.size();
        record.isComplete = complete;
        record.szCaption = caption;
        Q::Message* const message = api::VX_CreateMessage(&record);
        messages_.push_back(message);
        // While sending is possible the blocks are written inside this call, so a test can check
        // them as soon as Say returns.
        api::VX_NotifyOutgoingMessage(message);
        return message;
    }

    // The answer to the index-th written block.
    bool Answer(std::size_t block, long long code, const char* text = nullptr) {
        const auto id =
            static_cast<long long>(host->writtenPackets.at(block).GetHeaderInt64("Mesg-Id"));
        return host->pending.HandleResponse(id, code, text);
    }

    // The text and the packet of a block share one index, so both lists are cleared together.
    // Blocks already written stay in the pending table and can still be answered by id.
    void ClearWritten() {
        host->written.clear();
        host->writtenPackets.clear();
    }

    std::unique_ptr<OutgoingMessageQueue> queue;

private:
    // Holds one reference for each message created, given back in the destructor. It is the one
    // left over when a test expects a count of 1.
    std::vector<Q::Message*> messages_;
};

// 1300 bytes split into 512, 512 and 276. The first block takes the message's correlation id as
// its Mesg-Id and states the total length; the others take the next two ids and point back to it,
// and the third is marked last.
TEST_F(OutgoingMessageQueueTest, ACompleteMessageGoesOutAtOnceIn512ByteBlocks) {
    Q::Contact* const anna = MakeContact(11, "anna");
    const std::string payload = Payload(1300);
    Q::Message* const message = Say(anna, payload);
    const long long c = message->correlationId;

    ASSERT_EQ(host->written.size(), 3U);
    EXPECT_EQ(host->written[0],
              "MESG\ncontent-length: 512\ncontent-type: text/plain\nmesg-id: " + Id(c) +
                  "\nmesg-target: 0\ntarget-id: 11\ntotal-length: 1300\n\n" +
                  payload.substr(0, 512));
    EXPECT_EQ(host->written[1], "MESG\ncontent-length: 512\ncontent-type: text/plain\n"
                                "correlation-id: " +
                                    Id(c) + "\nmesg-id: " + Id(c + 1) +
                                    "\nmesg-target: 0\ntarget-id: 11\n\n" +
                                    payload.substr(512, 512));
    EXPECT_EQ(host->written[2], "MESG\ncontent-length: 276\ncontent-type: text/plain\n"
                                "correlation-id: " +
                                    Id(c) + "\nlast: 1\nmesg-id: " + Id(c + 2) +
                                    "\nmesg-target: 0\ntarget-id: 11\n\n" + payload.substr(1024));
    for (const fwk::VexilonPacket& block : host->writtenPackets) {
        EXPECT_FALSE(block.chunkable);
    }
    EXPECT_EQ(host->pending.Requests().size(), 3U);
    // Being written is not enough to leave the queue: the message stays until its blocks are
    // acknowledged.
    EXPECT_TRUE(queue->Contains(message));
}

// Exactly 512 bytes still fit one block, which is first and last at once and so carries neither
// total length nor correlation id. An empty payload also sends one block, without a content
// length, and an empty caption leaves its header out.
TEST_F(OutgoingMessageQueueTest, ShortAndEmptyMessagesGoOutAsOneLastBlock) {
    Q::Group* const group = MakeGroup(70);
    Q::Contact* const zoe = MakeContact(0, "zoe");
    struct Case {
        Q::Contactable* target;
        std::string payload;
        const char* caption;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {group, Payload(512), "look",
         "MESG\ncaption: look\ncontent-length: 512\ncontent-type: text/plain\nlast: 1\n"
         "mesg-id: %\nmesg-target: 1\ntarget-id: 70\n\n" +
             Payload(512)},
        {group, "", "",
         "MESG\ncontent-type: text/plain\nlast: 1\nmesg-id: %\nmesg-target: 1\n"
         "target-id: 70\n\n"},
        // A contact without id is addressed by name.
        {zoe, "hi", nullptr,
         "MESG\ncontent-length: 2\ncontent-type: text/plain\nlast: 1\nmesg-id: %\n"
         "mesg-target: 0\nname: zoe\n\nhi"},
    };
    for (const Case& c : cases) {
        ClearWritten();
        Q::Message* const message = Say(c.target, c.payload, true, c.caption);
        std::string expected = c.expected;
        // The id is known only once the message exists, so '%' holds its place in the table; no
        // payload or header before it contains that character.
        expected.replace(expected.find('%'), 1, Id(message->correlationId));
        ASSERT_EQ(host->written.size(), 1U);
        EXPECT_EQ(host->written[0], expected);
    }
}

// At 700 bytes the message is incomplete, so one full block leaves and 188 bytes wait. No total
// length is sent, because the end is not known yet.
TEST_F(OutgoingMessageQueueTest, AGrowingMessageGoesOutAsItsDataArrive) {
    Q::Contact* const anna = MakeContact(11, "anna");
    const std::string payload = Payload(1100);
    Q::Message* const message = Say(anna, payload.substr(0, 700), false);
    const long long c = message->correlationId;
    ASSERT_EQ(host->written.size(), 1U);
    EXPECT_EQ(host->written[0],
              "MESG\ncontent-length: 512\ncontent-type: text/plain\nmesg-id: " + Id(c) +
                  "\nmesg-target: 0\ntarget-id: 11\n\n" + payload.substr(0, 512));

    // 188 waiting bytes plus 400 new ones make 588: one more full block, with 76 left behind.
    api::VX_AppendMessageData(message, payload.data() + 700, 400, false);
    ASSERT_EQ(host->written.size(), 2U);
    EXPECT_EQ(host->written[1], "MESG\ncontent-length: 512\ncontent-type: text/plain\n"
                                "correlation-id: " +
                                    Id(c) + "\nmesg-id: " + Id(c + 1) +
                                    "\nmesg-target: 0\ntarget-id: 11\n\n" +
                                    payload.substr(512, 512));

    // Completing the message without new data sends the remaining 76 bytes, although they do not
    // fill a block.
    api::VX_AppendMessageData(message, nullptr, 0, true);
    ASSERT_EQ(host->written.size(), 3U);
    EXPECT_EQ(host->written[2], "MESG\ncontent-length: 76\ncontent-type: text/plain\n"
                                "correlation-id: " +
                                    Id(c) + "\nlast: 1\nmesg-id: " + Id(c + 2) +
                                    "\nmesg-target: 0\ntarget-id: 11\n\n" + payload.substr(1024));

    // Nothing more once the last block is out.
    api::VX_AppendMessageData(message, "x", 1, false);
    EXPECT_EQ(host->written.size(), 3U);
}

TEST_F(OutgoingMessageQueueTest, TheLastAcknowledgementCompletesTheMessage) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Message* const message = Say(anna, Payload(1300));
    ASSERT_EQ(host->written.size(), 3U);

    // Answers in any order; the first that brings a time sets the server time.
    EXPECT_TRUE(Answer(1, 4));
    // The size counts acknowledged bytes, not the payload's length, so the middle block alone
    // brings it to 512.
    EXPECT_EQ(message->size, 512U);
    EXPECT_EQ(message->serverTime.Seconds(), 0);
    // The text gives the time in microseconds: 1700000000250000 is 1700000000 seconds and 250000
    // microseconds.
    EXPECT_TRUE(Answer(0, 4, "1700000000250000"));
    EXPECT_EQ(message->size, 1024U);
    EXPECT_EQ(message->serverTime.Seconds(), 1700000000);
    EXPECT_EQ(message->serverTime.Microseconds(), 250000);
    EXPECT_TRUE(queue->Contains(message));

    // A block that the connection enciphered in place carries its IV in front.
    const auto last = static_cast<long long>(host->writtenPackets[2].GetHeaderInt64("Mesg-Id"));
    fwk::VexilonPacket& stored = host->pending.Requests().at(last)->Packet();
    // The stored body grows from 276 to 284 bytes. The 8 named by the IV header must be taken off
    // again, or the size would end at 1308 instead of 1300.
    stored.body.insert(0, 8, '\x01');
    stored.SetHeaderInt("IV", 8);
    EXPECT_TRUE(Answer(2, 4, "1800000000000000"));
    EXPECT_EQ(message->size, 1300U);
    EXPECT_EQ(message->serverTime.Seconds(), 1700000000);
    EXPECT_FALSE(queue->Contains(message));
    EXPECT_TRUE(host->pending.Requests().empty());
    EXPECT_FALSE(message->isFailed);
    EXPECT_EQ(host->written.size(), 3U);
}

// The session stopping destroys the queue before the client: answers that arrive meanwhile
// for blocks still in flight reach no queue.
TEST_F(OutgoingMessageQueueTest, AnswersAfterTheQueueHasGoneAreDropped) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Message* const message = Say(anna, Payload(1300));
    ASSERT_EQ(host->written.size(), 3U);
    queue.reset();
    // The pending table still holds the blocks and accepts the answers, but with the queue gone
    // neither the acknowledgement nor the codes 100 and 13 may change the message.
    EXPECT_TRUE(Answer(0, 4, "1700000000250000"));
    EXPECT_TRUE(Answer(1, 100));
    EXPECT_TRUE(Answer(2, 13));
    EXPECT_EQ(message->size, 0U);
    EXPECT_FALSE(message->isFailed);
}

// Acknowledgements do not outlive the session: one block was confirmed, yet the size falls back to
// 0 and all three blocks go out again.
TEST_F(OutgoingMessageQueueTest, ALostSessionSendsTheMessageAgainAfterTheNextSignIn) {
    Q::Contact* const anna = MakeContact(11, "anna");
    const std::string payload = Payload(1300);
    Q::Message* const message = Say(anna, payload);
    const long long first = message->correlationId;
    EXPECT_TRUE(Answer(0, 4));
    ClearWritten();

    // The session ends as the client ends it: offline first, then the requests fail.
    SetConnectionState(0);
    SetServiceOnline(0);
    // This answers the open blocks with 100. The account must be offline by now, or the queue
    // could send the message again straight away.
    host->pending.Clear();
    EXPECT_TRUE(host->written.empty());
    EXPECT_TRUE(queue->Contains(message));
    EXPECT_EQ(message->size, 0U);
    const long long again = message->correlationId;
    // The old blocks used the ids from first to first + 2, so the fresh id has to lie beyond them
    // to keep old and new blocks apart.
    EXPECT_GT(again, first + 2);

    SetConnectionState(100);
    SetServiceOnline(1);
    ASSERT_EQ(host->written.size(), 3U);
    EXPECT_EQ(host->writtenPackets[0].GetHeaderInt64("Mesg-Id"), static_cast<std::uint64_t>(again));
    EXPECT_EQ(host->writtenPackets[0].body, payload.substr(0, 512));
    EXPECT_EQ(host->writtenPackets[0].GetHeader("Total-Length"), "1300");
    EXPECT_EQ(host->writtenPackets[2].GetHeader("Correlation-Id"), Id(again));
    EXPECT_EQ(host->writtenPackets[2].GetHeader("Last"), "1");
}

TEST_F(OutgoingMessageQueueTest, ABlockRefusedAtOnceWaitsForTheNextServiceChange) {
    Q::Contact* const anna = MakeContact(11, "anna");
    // The account still reads online while the connection is down.
    SetConnectionState(0);
    // The id that the message is announced with.
    const auto c = static_cast<long long>(api::VX_GetNextMessageId()) + 1;
    Q::Message* const message = Say(anna, Payload(1300));
    // Refused once, reset once; not cut again by the reset's own change.
    EXPECT_TRUE(host->written.empty());
    // A single step from c shows that sending stopped at the first refusal: the reset took c + 1,
    // and the two other blocks used up no ids.
    EXPECT_EQ(message->correlationId, c + 1);
    EXPECT_TRUE(host->pending.Requests().empty());

    // Its own changes do not wake it either.
    api::VX_AppendMessageData(message, "more", 4, false);
    EXPECT_TRUE(host->written.empty());
    // The unchanged id shows that the append started no new attempt, which would have been refused
    // and moved the id on.
    EXPECT_EQ(message->correlationId, c + 1);

    // A change of the account while still offline: refused once more, and waits again.
    SetServiceOnline(2);
    EXPECT_TRUE(host->written.empty());
    EXPECT_EQ(message->correlationId, c + 2);

    SetConnectionState(100);
    SetServiceOnline(1);
    ASSERT_EQ(host->written.size(), 3U);
    EXPECT_EQ(host->writtenPackets[0].GetHeaderInt64("Mesg-Id"), static_cast<std::uint64_t>(c + 2));
    // The 4 bytes appended during the wait are included: 1304 - 1024 = 280.
    EXPECT_EQ(host->writtenPackets[2].body.size(), 280U);
}

// Keeps copies of the fields, so the checks do not depend on the message outliving its event. The
// order of the members must match the initializer in keepNotice.
struct Notice {
    std::string type;
    std::string payload;
    Q::Contactable* source = nullptr;
    Q::Contactable* target = nullptr;
    bool complete = false;
    int deliveryType = 0;
    std::uint64_t acked = 0;
};

void keepNotice(void* context, void* argument) {
    const auto* message = static_cast<Q::Message*>(argument);
    static_cast<std::vector<Notice>*>(context)->push_back(
        {message->type, message->payload, message->sender(), message->target(), message->isComplete,
         message->deliveryType, message->size});
}

// Code 13 fails both the group message and the private one, but only the private one brings a
// notice: an event message with anna as its source and the user as its target.
TEST_F(OutgoingMessageQueueTest, FailuresMarkTheMessageFailedOnce) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Group* const group = MakeGroup(70);
    std::vector<Notice> news;
    std::vector<Notice> completes;
    vexilon::Subscription* const onNew =
        api::VX_SubscribeEvent(&keepNotice, "messages.new", &news, false);
    vexilon::Subscription* const onComplete =
        api::VX_SubscribeEvent(&keepNotice, "messages.new.complete", &completes, false);

    Q::Message* const toGroup = Say(group, Payload(1300));
    EXPECT_TRUE(Answer(0, 13));
    EXPECT_TRUE(toGroup->isFailed);
    EXPECT_TRUE(news.empty());
    // The failed message stays queued; its other blocks only log.
    EXPECT_TRUE(Answer(1, 1));
    EXPECT_TRUE(queue->Contains(toGroup));

    Q::Message* const toAnna = Say(anna, "hello");
    // Blocks 0 to 2 belong to the group message, so anna's first message is block 3 and her second
    // is block 4.
    EXPECT_TRUE(Answer(3, 13));
    EXPECT_TRUE(toAnna->isFailed);
    ASSERT_EQ(news.size(), 1U);
    ASSERT_EQ(completes.size(), 1U);
    const Notice& notice = news[0];
    EXPECT_EQ(notice.type, "quorvane/x-event");
    EXPECT_EQ(notice.payload, "not allowed to send private messages to this person");
    EXPECT_EQ(notice.source, anna);
    EXPECT_EQ(notice.target, me);
    EXPECT_TRUE(notice.complete);
    EXPECT_EQ(notice.deliveryType, 1);
    EXPECT_EQ(notice.acked, notice.payload.size());

    // Other codes fail without a notice.
    Q::Message* const refused = Say(anna, "hello again");
    EXPECT_TRUE(Answer(4, 1));
    EXPECT_TRUE(refused->isFailed);
    EXPECT_EQ(news.size(), 1U);
    // The subscriptions point to local vectors, which are gone by the time the fixture's
    // destructor answers the blocks still open.
    api::VX_UnsubscribeEvent(onNew);
    api::VX_UnsubscribeEvent(onComplete);
}

TEST_F(OutgoingMessageQueueTest, QueuedMessagesGoOutInOrderOfTheirLocalTimes) {
    Q::Contact* const anna = MakeContact(11, "anna");
    // Offline, the three messages gather in the queue; online, each would leave inside Say and
    // there would be nothing to sort.
    SetServiceOnline(0);
    std::vector<Q::Message*> said;
    for (long seconds : {300L, 100L, 200L}) {
        Q::Message* const message = Say(anna, "hi");
        VX_MESSAGEDATA record;
        record.uFlags = VX_MESSAGEDATA::kLocalTime;
        record.tvLocalTime.tv_sec = seconds;
        // The time changes after the message has been queued, so the sending order must follow the
        // current times, not those at the announcement.
        api::VX_UpdateMessage(message, &record);
        said.push_back(message);
    }
    EXPECT_TRUE(host->written.empty());
    SetServiceOnline(1);
    ASSERT_EQ(host->written.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        // The times 300, 100, 200 sort to 100, 200, 300, which are said[1], said[2] and said[0].
        const Q::Message* expected = said[(i + 1) % 3];
        EXPECT_EQ(host->writtenPackets[i].GetHeaderInt64("Mesg-Id"),
                  static_cast<std::uint64_t>(expected->correlationId));
    }
}

TEST_F(OutgoingMessageQueueTest, NothingGoesOutForAnOfflineOrAnotherAccount) {
    Q::Contact* const anna = MakeContact(11, "anna");
    for (int status : {0, 101}) {
        SetServiceOnline(status);
        Say(anna, "hi");
        EXPECT_TRUE(host->written.empty()) << status;
    }
    SetServiceOnline(1);
    // Messages held back by the loop may go out once the account is online; they are cleared so
    // that the next check sees only the stranger's.
    ClearWritten();

    ServiceHandle* const other = api::NewServiceHandle();
    VX_SERVICEDATA online;
    online.uFlags = VX_SERVICEDATA::kOnlineStatus;
    // The other account is online too, so its status cannot be what holds the message back: the
    // queue sends for its own account only.
    online.nOnlineStatus = 1;
    api::VX_UpdateService(other, &online);
    VX_CONTACTDATA record;
    record.uFlags = VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService;
    record.contactId = 12;
    record.hService = other;
    Q::Contact* const stranger = api::VX_CreateContact(&record);
    Q::Message* const message = Say(stranger, "hi");
    EXPECT_TRUE(host->written.empty());
    EXPECT_TRUE(queue->Contains(message));
    stranger->release();
    api::VX_ReleaseService(other);
}

TEST_F(OutgoingMessageQueueTest, AnotherUserEmptiesTheQueueButLateAnswersStillCount) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Message* const message = Say(anna, Payload(600));
    ASSERT_EQ(host->written.size(), 2U);
    api::VX_EmitEvent("user/changed", nullptr);
    EXPECT_EQ(queue->Size(), 0U);
    // One reference is the fixture's, and the other two belong to the blocks in flight (600 = 512
    // + 88). They keep the message alive for late answers after the queue has dropped it.
    EXPECT_EQ(message->refCount(), 3);

    EXPECT_TRUE(Answer(0, 4));
    EXPECT_TRUE(Answer(1, 4));
    EXPECT_EQ(message->size, 600U);
    EXPECT_EQ(queue->Size(), 0U);
    // Each answer gave back one block's reference, leaving the fixture's. The answers counted
    // towards the size without putting the message back in the queue.
    EXPECT_EQ(message->refCount(), 1);
}

} // namespace
