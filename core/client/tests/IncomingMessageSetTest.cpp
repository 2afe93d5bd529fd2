/*
 * Drives the set that collects messages arriving in parts, from the first packet to completion,
 * failure or eviction. A helper creates a message, announces it and adds it to a set; later parts
 * find it again by sender and correlation id. The tests then compare payload, flags, set size,
 * logged events and reference counts. A count of two while a message is held and one afterwards
 * shows that the set gives its own reference back.
 */
#include "core/client/IncomingMessageSet.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
#include "core/client/tests/RequestsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::EventLog;

// Keeps the creation reference of the messages made here until teardown, so a test can still
// inspect one after the set has let it go.
class IncomingMessageSetTest : public qvtest::RequestsFixture {
protected:
    // Both events have to be listened for before a message arrives, because the tests compare the
    // whole log.
    IncomingMessageSetTest() {
        events_.Listen("messages.new");
        events_.Listen("messages.new.complete");
    }
    ~IncomingMessageSetTest() override {
        // This body runs before the members are destroyed, so the set still exists while the
        // creation references are given back.
        for (Q::Message* message : messages_) {
            api::VX_ReleaseMessage(message);
        }
    }

    // The client's part: a first packet without "Last" makes the message, announces it
    // and hands it to the set.
    Q::Message* Arrive(Q::Contact* source, Q::Contactable* target, long long correlationId,
                       const std::string& firstBody, IncomingMessageSet* into = nullptr,
                       std::uint32_t firstPacket = IncomingMessageSet::kNoPacket) {
        VX_MESSAGEDATA record;
        // One flag for each field filled in below, with the data pointer and its length sharing
        // kData. A new field here needs its flag as well.
        record.uFlags = VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kSource |
                        VX_MESSAGEDATA::kTarget | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData |
                        VX_MESSAGEDATA::kComplete | VX_MESSAGEDATA::kDeliveryType |
                        VX_MESSAGEDATA::kTotalSize;
        record.correlationId = correlationId;
        record.hSource = source;
        record.hTarget = target;
        record.szType = "audio/speex";
        record.pData = firstBody.data();
        record.cbData = firstBody.size();
        record.isComplete = false;
        record.deliveryType = 1;
        record.in_cbTotalSize = announcedSize;
        Q::Message* const message = api::VX_CreateMessage(&record);
        // Recorded before the set sees the message: Add may fail it at once and drop the set's
        // reference, and the pointer returned below must stay valid.
        messages_.push_back(message);
        // Announced before Add, so "messages.new" comes first in the log even when the set then
        // refuses the message.
        api::VX_EmitEvent("messages.new", message);
        (into != nullptr ? *into : set).Add(message, firstPacket);
        return message;
    }

    // Reaches only the fixture's own set; tests that build another set call AppendData on it
    // directly.
    void Append(Q::Contact* source, long long id, const std::string& body, bool last) {
        set.AppendData(source, id, body.data(), static_cast<std::uint32_t>(body.size()), last);
    }

    IncomingMessageSet set;
    std::vector<std::string> log;
    // The "Total-Length" that first packets announce.
    std::uint64_t announcedSize = 0;

private:
    // Built from log, so it must stay declared after it.
    EventLog events_{log};
    std::vector<Q::Message*> messages_;
};

TEST_F(IncomingMessageSetTest, AMessageInThreeBlocksCompletesOnceAfterItsLastBlock) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Message* const message = Arrive(anna, me, 500, std::string(512, 'a'));
    // One reference from creation and one held by the set.
    EXPECT_EQ(message->refCount(), 2);

    Append(anna, 500, std::string(512, 'b'), false);
    Append(anna, 500, std::string(512, 'c'), false);
    // Three blocks of 512 bytes so far; the last part brings the total to 1536 + 100 = 1636.
    EXPECT_EQ(message->payload.size(), 1536U);
    EXPECT_FALSE(message->isComplete);
    EXPECT_TRUE(set.contains(message));
    Append(anna, 500, std::string(100, 'd'), true);

    EXPECT_EQ(message->payload, std::string(512, 'a') + std::string(512, 'b') +
                                    std::string(512, 'c') + std::string(100, 'd'));
    EXPECT_TRUE(message->isComplete);
    EXPECT_FALSE(message->isFailed);
    EXPECT_EQ(set.size(), 0U);
    EXPECT_EQ(message->refCount(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{EventLog::Entry("messages.new", message),
                                             EventLog::Entry("messages.new.complete", message)}));

    // A straggler after the end names no member any more.
    Append(anna, 500, "late", true);
    // Still 1636, with no second completion event: the late part found no member, although its
    // sender and id were right.
    EXPECT_EQ(message->payload.size(), 1636U);
    EXPECT_EQ(log.size(), 2U);
}

TEST_F(IncomingMessageSetTest, AMessageToAGroupTheUserHasLeftCompletesUnannounced) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Group* const group = MakeGroup(70);
    Q::Message* const message = Arrive(anna, group, 500, "part one ");
    // Changed between the two parts, so the message is announced on arrival but its completion is
    // not. It still gets its last bytes, is marked complete and leaves the set.
    group->state = 2;
    Append(anna, 500, "part two", true);
    EXPECT_TRUE(message->isComplete);
    EXPECT_EQ(message->payload, "part one part two");
    EXPECT_EQ(set.size(), 0U);
    EXPECT_EQ(log, std::vector<std::string>{EventLog::Entry("messages.new", message)});
}

TEST_F(IncomingMessageSetTest, TheSameCorrelationIdFromTwoSendersNamesTwoMessages) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Contact* const ben = MakeContact(12, "ben");
    Q::Message* const fromAnna = Arrive(anna, me, 500, "A");
    Q::Message* const fromBen = Arrive(ben, me, 500, "B");

    // The parts come in the opposite order to the first packets, so a lookup by id alone or by
    // latest arrival would mix the payloads.
    Append(ben, 500, "b", false);
    Append(anna, 500, "a", true);
    // Unknown id or sender: dropped.
    Append(ben, 501, "x", true);
    // A known id from a contact that has sent nothing.
    Append(MakeContact(13), 500, "x", true);

    EXPECT_EQ(fromAnna->payload, "Aa");
    EXPECT_TRUE(fromAnna->isComplete);
    EXPECT_EQ(fromBen->payload, "Bb");
    EXPECT_FALSE(fromBen->isComplete);
    EXPECT_TRUE(set.contains(fromBen));
    EXPECT_EQ(set.size(), 1U);
}

TEST_F(IncomingMessageSetTest, FailFromEndsOnlyTheSendersMessagesToTheTargetWhenOneIsGiven) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Contact* const ben = MakeContact(12, "ben");
    Q::Group* const group = MakeGroup(70);
    Q::Message* const annaToGroup = Arrive(anna, group, 1, "x");
    Q::Message* const annaToMe = Arrive(anna, me, 2, "x");
    Q::Message* const annaToGroupAgain = Arrive(anna, group, 3, "x");
    Q::Message* const benToGroup = Arrive(ben, group, 4, "x");

    // Takes messages 1 and 3. Message 2 has another target and message 4 another sender, so two
    // remain.
    set.FailFrom(anna, group);
    EXPECT_TRUE(annaToGroup->isFailed);
    EXPECT_TRUE(annaToGroupAgain->isFailed);
    EXPECT_FALSE(annaToMe->isFailed);
    EXPECT_FALSE(benToGroup->isFailed);
    EXPECT_EQ(set.size(), 2U);
    EXPECT_EQ(annaToGroup->refCount(), 1);

    // A null target matches whatever the sender's messages are addressed to, so message 2 goes too
    // and only ben's is left.
    set.FailFrom(anna, nullptr);
    EXPECT_TRUE(annaToMe->isFailed);
    EXPECT_FALSE(benToGroup->isFailed);
    EXPECT_EQ(set.size(), 1U);
}

// Outlives a single test, so a test that counts with it must set it to zero first.
int changes = 0;
void countChange(void* /*context*/, void* /*argument*/) {
    ++changes;
}

TEST_F(IncomingMessageSetTest, TheSessionEndFailsEveryPartialMessageAndTellsItsObservers) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Message* const first = Arrive(anna, me, 1, "x");
    Q::Message* const second = Arrive(anna, me, 2, "x");
    changes = 0;
    vexilon::Subscription* const subscription =
        api::VX_SubscribeMessage(&countChange, first, nullptr);
    set.FailAll();
    EXPECT_TRUE(first->isFailed);
    EXPECT_TRUE(second->isFailed);
    EXPECT_FALSE(first->isComplete);
    // Only the first message has an observer, and its failure is reported to it once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(set.size(), 0U);
    EXPECT_EQ(first->refCount(), 1);
    api::VX_UnsubscribeMessage(subscription);

    // Nothing left to append to.
    Append(anna, 1, "y", true);
    EXPECT_EQ(first->payload, "x");
}

// Expects the set itself as the subscription's context.
void failEverything(void* context, void* /*argument*/) {
    static_cast<IncomingMessageSet*>(context)->FailAll();
}

TEST_F(IncomingMessageSetTest, ASubscriberThatEndsTheSessionOnCompletionLosesNothing) {
    Q::Contact* const anna = MakeContact(11, "anna");
    Q::Message* const completing = Arrive(anna, me, 1, "x");
    Q::Message* const other = Arrive(anna, me, 2, "x");
    // The handler calls FailAll while AppendData is still at work on the completing message. That
    // message must stay complete and unfailed and lose the set's reference just once, while the
    // other partial message fails as usual.
    vexilon::Subscription* const subscription =
        api::VX_SubscribeEvent(&failEverything, "messages.new.complete", &set, false);
    Append(anna, 1, "y", true);
    api::VX_UnsubscribeEvent(subscription);

    EXPECT_TRUE(completing->isComplete);
    EXPECT_FALSE(completing->isFailed);
    EXPECT_TRUE(other->isFailed);
    EXPECT_EQ(completing->refCount(), 1);
    EXPECT_EQ(other->refCount(), 1);
}

TEST_F(IncomingMessageSetTest, AMessageThatWouldGrowBeyondTheLimitIsFailed) {
    Q::Contact* const anna = MakeContact(11, "anna");
    // One byte is held already, so a part counted as kMaxPayloadBytes would make the total one too
    // many. The buffer behind that count is a single byte, so copying before checking would run
    // past it.
    Q::Message* const message = Arrive(anna, me, 1, "x");
    // Refused before a byte is read: the count alone decides.
    const char byte = 'y';
    set.AppendData(anna, 1, &byte, static_cast<std::uint32_t>(IncomingMessageSet::kMaxPayloadBytes),
                   false);
    EXPECT_TRUE(message->isFailed);
    EXPECT_EQ(message->payload, "x");
    EXPECT_EQ(set.size(), 0U);
    EXPECT_EQ(message->refCount(), 1);
}

// The bound on a message that holds the acknowledgement counts from its last part: one that
// keeps coming is kept however long it takes, one that stops is failed a bound after its last
// part. A new link starts every wait again.
TEST_F(IncomingMessageSetTest, TheHoldCountsFromTheLastPart) {
    Q::Contact* const anna = MakeContact(11, "anna");
    // Given a first packet number instead of the kNoPacket default, because this test is about a
    // message that holds the acknowledgement.
    Q::Message* const streamed = Arrive(anna, me, 1, "a", nullptr, 3);
    // Turns a bound in seconds into a cut-off that far before now, and returns how many messages
    // were failed.
    const auto failHeld = [this](std::int64_t bound) {
        return set.FailHeldSince(fwk::Time(fwk::Time(), -bound));
    };
    // Ten parts 20 seconds apart span 200 seconds, far beyond the bound of 30, yet the hold is
    // fresh at each check because a part has just come.
    for (int part = 0; part < 10; ++part) {
        clock_.advanceMs(20000);
        Append(anna, 1, "b", false);
        EXPECT_EQ(failHeld(30), 0U) << part;
    }
    // The clock has not moved since the last part, so the earliest hold is now.
    EXPECT_EQ(set.EarliestHold(), fwk::Time());
    clock_.advanceMs(29000);
    // Without this restart the message would be 58 seconds past its last part at the next check
    // and would fail. With it only 29 have passed, and the one further second reaches the bound: a
    // wait of exactly 30 already fails.
    set.HoldFromNow();
    clock_.advanceMs(29000);
    EXPECT_EQ(failHeld(30), 0U);
    clock_.advanceMs(1000);
    EXPECT_EQ(failHeld(30), 1U);
    EXPECT_TRUE(streamed->isFailed);
    EXPECT_EQ(streamed->payload, "abbbbbbbbbb");
}

// A first packet larger than any message may be is failed at once, not held.
TEST_F(IncomingMessageSetTest, AFirstPartBeyondTheMessageBoundIsFailed) {
    Q::Contact* const anna = MakeContact(11, "anna");
    // The total allowance is four times the limit for one message, so only the single-message
    // limit can refuse this one.
    IncomingMessageSet roomy(4, 4 * IncomingMessageSet::kMaxPayloadBytes);
    Q::Message* const huge =
        Arrive(anna, me, 1, std::string(IncomingMessageSet::kMaxPayloadBytes + 1, 'x'), &roomy, 3);
    EXPECT_TRUE(huge->isFailed);
    EXPECT_EQ(roomy.size(), 0U);
}

TEST_F(IncomingMessageSetTest, TooManyPartialMessagesFailTheOneWaitingLongest) {
    Q::Contact* const anna = MakeContact(11, "anna");
    std::vector<Q::Message*> arrived;
    // Fills the set exactly to its limit, so the next arrival has to push one out.
    for (long long id = 1; id <= static_cast<long long>(IncomingMessageSet::kMaxMessages); ++id) {
        arrived.push_back(Arrive(anna, me, id, "x"));
    }
    // A part makes the first the freshest; the second has now waited longest.
    Append(anna, 1, "y", false);
    // The id is new only while kMaxMessages stays below 1000.
    Q::Message* const newest = Arrive(anna, me, 1000, "x");
    EXPECT_EQ(set.size(), IncomingMessageSet::kMaxMessages);
    EXPECT_TRUE(set.contains(newest));
    EXPECT_TRUE(set.contains(arrived[0]));
    EXPECT_FALSE(set.contains(arrived[1]));
    EXPECT_TRUE(arrived[1]->isFailed);
    EXPECT_EQ(arrived[1]->refCount(), 1);
    EXPECT_FALSE(arrived[0]->isFailed);
}

TEST_F(IncomingMessageSetTest, TheBytesHeldAreBoundedAndRoomComesFromTheOthersFirst) {
    Q::Contact* const anna = MakeContact(11, "anna");
    // At most 8 messages and 100 bytes in total, so in this test the bytes run out first.
    IncomingMessageSet bounded(8, 100);
    Q::Message* const first = Arrive(anna, me, 1, std::string(40, 'a'), &bounded);
    Q::Message* const second = Arrive(anna, me, 2, std::string(40, 'b'), &bounded);
    EXPECT_EQ(bounded.bytes(), 80U);

    // 80 + 30 would be 110. Dropping the other message frees 40, which leaves 40 + 30 = 70; the
    // message being extended is not the one sacrificed.
    bounded.AppendData(anna, 1, std::string(30, 'c').data(), 30, false);
    EXPECT_TRUE(second->isFailed);
    EXPECT_FALSE(first->isFailed);
    EXPECT_EQ(bounded.bytes(), 70U);

    // Room for a newcomer: the first goes, though a part came for it lately.
    Q::Message* const third = Arrive(anna, me, 3, std::string(50, 'd'), &bounded);
    // 70 + 50 would be 120, so the only other message has to go and the newcomer's 50 bytes
    // remain.
    EXPECT_TRUE(first->isFailed);
    EXPECT_EQ(bounded.size(), 1U);
    EXPECT_EQ(bounded.bytes(), 50U);

    // A message that alone outgrows the bound fails itself, as does one too large at once.
    bounded.AppendData(anna, 3, std::string(51, 'e').data(), 51, false);
    // 50 + 51 is one byte over with no other message to drop. The part is refused whole, so the
    // payload stays at 50 bytes.
    EXPECT_TRUE(third->isFailed);
    EXPECT_EQ(third->payload.size(), 50U);
    Q::Message* const huge = Arrive(anna, me, 4, std::string(101, 'f'), &bounded);
    EXPECT_TRUE(huge->isFailed);
    EXPECT_EQ(bounded.size(), 0U);
    EXPECT_EQ(bounded.bytes(), 0U);
    EXPECT_EQ(huge->refCount(), 1);
}

TEST_F(IncomingMessageSetTest, StorageGrowsWithTheBytesThatArriveNotTheAnnouncedTotal) {
    Q::Contact* const anna = MakeContact(11, "anna");
    // Announces 1 GiB, so reserving storage from the header would show at once in the capacity
    // checks.
    announcedSize = std::uint64_t{1} << 30;
    Q::Message* const message = Arrive(anna, me, 1, "x");
    Append(anna, 1, "0123456789", false);
    EXPECT_LT(message->payload.capacity(), std::size_t{64} * 1024);
    std::string expected = "x0123456789";
    for (int i = 0; i < 100; ++i) {
        // The letter changes from part to part, so lost or reordered parts would show in the final
        // comparison.
        const std::string part(1000, static_cast<char>('a' + i % 26));
        Append(anna, 1, part, false);
        expected += part;
    }
    EXPECT_EQ(message->payload, expected);
    // After 11 + 100 * 1000 = 100011 bytes this allows about twice the data plus 64 KiB, which
    // leaves room for a buffer that grows by doubling.
    EXPECT_LT(message->payload.capacity(), 2 * expected.size() + std::size_t{64} * 1024);
}

} // namespace
