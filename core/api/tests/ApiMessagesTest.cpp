#include "core/api/ApiMessages.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiStore.h"
#include "core/api/Contact.h"
#include "core/api/Debug.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
#include "core/api/UnreadCountKeeper.h"
#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Record = VX_MESSAGEDATA;

void countChange(void* context, void* /*argument*/) {
    ++*static_cast<int*>(context);
}

class ApiMessagesTest : public qvtest::ApiObjectsFixture {
protected:
    // Counts the change notifications of a message until the end of the test.
    int& watch(Q::Message* message) {
        auto& count = changes_.emplace_back(std::make_unique<int>(0));
        subscriptions_.push_back(api::VX_SubscribeMessage(&countChange, message, count.get()));
        return *count;
    }
    ~ApiMessagesTest() override {
        for (vexilon::Subscription* subscription : subscriptions_) {
            api::VX_UnsubscribeMessage(subscription);
        }
    }

private:
    std::vector<std::unique_ptr<int>> changes_;
    std::vector<vexilon::Subscription*> subscriptions_;
};

TEST_F(ApiMessagesTest, CreateCopiesEveryMaskedFieldAndInfoReadsThemBack) {
    Q::Contact* sender = makeContact(4);
    Q::Group* group = api::VX_CreateGroup(nullptr);
    const char payload[] = {'a', '\0', 'b'};
    Record in;
    in.uFlags = 0x1FFFF & ~Record::kAcked;
    in.correlationId = 77;
    in.hSource = sender;
    in.hTarget = group;
    in.isComplete = true;
    in.isFailed = true;
    in.isRead = true;
    in.szType = "text/plain";
    in.szAdvertUID = "uid";
    in.szAdvertURL = "http://ad";
    in.szCaption = "caption";
    in.pData = payload;
    in.cbData = sizeof payload;
    in.deliveryType = 2;
    in.tvServerTime = {1700000000, 250};
    in.tvLocalTime = {1600000000, 999999};
    in.in_cbTotalSize = 3000;
    Q::Message* message = api::VX_CreateMessage(&in);
    EXPECT_EQ(message->refCount(), 1);
    EXPECT_EQ(sender->refCount(), 2) << "the message holds its sender";
    EXPECT_EQ(group->refCount(), 2) << "and its target";

    Record out;
    out.uFlags = 0x5;
    api::VX_GetMessageInfo(message, &out);
    EXPECT_EQ(out.uFlags, 0x5u);
    EXPECT_EQ(out.correlationId, 77);
    EXPECT_EQ(out.hSource, sender);
    EXPECT_EQ(out.hTarget, group);
    EXPECT_TRUE(out.targetIsGroup);
    EXPECT_TRUE(out.isComplete);
    EXPECT_TRUE(out.isFailed);
    EXPECT_TRUE(out.isRead);
    EXPECT_STREQ(out.szType, "text/plain");
    EXPECT_STREQ(out.szAdvertUID, "uid");
    EXPECT_STREQ(out.szAdvertURL, "http://ad");
    EXPECT_STREQ(out.szCaption, "caption");
    EXPECT_EQ(std::string(out.pData, out.cbData), std::string(payload, sizeof payload));
    EXPECT_EQ(out.pData, message->payload.data());
    EXPECT_EQ(out.deliveryType, 2);
    EXPECT_EQ(out.tvServerTime.tv_sec, 1700000000);
    EXPECT_EQ(out.tvServerTime.tv_usec, 250);
    EXPECT_EQ(out.tvLocalTime.tv_sec, 1600000000);
    EXPECT_EQ(out.tvLocalTime.tv_usec, 999999);
    EXPECT_EQ(out.in_cbTotalSize, 3000u);
    EXPECT_EQ(out.out_cbAcked, 3000u) << "one field read into both";
    EXPECT_EQ(api::VX_GetMessageCorrelationId(message), 77);

    api::VX_ReleaseMessage(message);
    EXPECT_EQ(sender->refCount(), 1);
    EXPECT_EQ(group->refCount(), 1);
    api::VX_ReleaseGroup(group);
}

// A record with its local time gives the message that time and never asks the clock for one;
// a record without it leaves the message at the clock's time.
TEST_F(ApiMessagesTest, LocalTimeComesFromTheRecordOrTheClock) {
    qvtest::FakeClock clock(1700000000, 250);
    qvtest::ScopedClock bound(clock);
    Record timed;
    timed.uFlags = Record::kLocalTime;
    timed.tvLocalTime = {1600000000, 999999};
    Record untimed;
    untimed.uFlags = Record::kType;
    untimed.szType = "text/plain";
    const Record* const records[] = {&timed, &untimed, nullptr};
    for (const Record* record : records) {
        Q::Message* const message = api::VX_CreateMessage(record);
        const bool withTime = record == &timed;
        EXPECT_EQ(message->localTime.Seconds(), withTime ? 1600000000 : 1700000000);
        EXPECT_EQ(message->localTime.Microseconds(), withTime ? 999999 : 250);
        EXPECT_EQ(message->serverTime.Seconds(), 0);
        api::VX_ReleaseMessage(message);
    }
}

TEST_F(ApiMessagesTest, PayloadForms) {
    struct Case {
        const char* data;
        std::uint64_t length;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 0, "hello"},       // length 0: a text up to its NUL
        {"hello world", 5, "hello"}, // bytes
        {nullptr, 0, ""},            // no data: empty, never read
        {nullptr, 9, ""},
    };
    for (const Case& c : cases) {
        Record in;
        in.uFlags = Record::kData;
        in.pData = c.data;
        in.cbData = c.length;
        Q::Message* message = api::VX_CreateMessage(&in);
        EXPECT_EQ(message->payload, c.expected);
        api::VX_ReleaseMessage(message);
    }
}

TEST_F(ApiMessagesTest, UpdateNotifiesWhateverTheMask) {
    Q::Message* message = api::VX_CreateMessage(nullptr);
    int& changes = watch(message);
    Record record;
    api::VX_UpdateMessage(message, &record);
    EXPECT_EQ(changes, 1);

    // The later of the two size bits wins; unmasked fields stay.
    record.uFlags = Record::kTotalSize | Record::kAcked;
    record.in_cbTotalSize = 10;
    record.out_cbAcked = 4;
    record.szType = "image/jpeg";
    api::VX_UpdateMessage(message, &record);
    EXPECT_EQ(message->size, 4u);
    EXPECT_EQ(message->type, "");
    EXPECT_EQ(changes, 2);

    // The new target is retained before the old one is let go.
    Q::Contact* first = makeContact(1);
    Q::Contact* second = makeContact(2);
    record.uFlags = Record::kTarget;
    record.hTarget = first;
    api::VX_UpdateMessage(message, &record);
    record.hTarget = second;
    api::VX_UpdateMessage(message, &record);
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(second->refCount(), 2);
    Record out;
    api::VX_GetMessageInfo(message, &out);
    EXPECT_FALSE(out.targetIsGroup);
    api::VX_ReleaseMessage(message);
}

TEST_F(ApiMessagesTest, PayloadArrivesInParts) {
    Record in;
    in.uFlags = Record::kDeliveryType | Record::kTotalSize;
    in.deliveryType = 1;
    in.in_cbTotalSize = 11;
    Q::Message* message = api::VX_CreateMessage(&in);
    int& changes = watch(message);

    api::VX_AppendMessageData(message, "ignored", 0, false);
    EXPECT_EQ(changes, 0) << "nothing to append and not the last part";
    api::VX_AppendMessageData(message, "hello", 5, false);
    EXPECT_GE(message->payload.capacity(), 11u) << "room for the announced size";
    api::VX_AppendMessageData(message, " world", 6, false);
    EXPECT_EQ(message->payload, "hello world");
    EXPECT_FALSE(message->isComplete);
    EXPECT_EQ(changes, 2);

    api::VX_AppendMessageData(message, nullptr, 0, true);
    EXPECT_TRUE(message->isComplete);
    EXPECT_EQ(changes, 3);

    // Null bytes with a length append nothing.
    api::VX_AppendMessageData(message, nullptr, 4, false);
    EXPECT_EQ(message->payload, "hello world");
    api::VX_AppendMessageData(nullptr, "x", 1, true);
    api::VX_ReleaseMessage(message);
}

TEST_F(ApiMessagesTest, AnnouncedSizeDoesNotReserveWhatNeverArrives) {
    Record in;
    in.uFlags = Record::kDeliveryType | Record::kTotalSize;
    in.deliveryType = 1;
    // A peer may announce any total; only the parts that come are kept.
    in.in_cbTotalSize = std::uint64_t{1} << 40;
    Q::Message* message = api::VX_CreateMessage(&in);
    api::VX_AppendMessageData(message, "part", 4, false);
    EXPECT_EQ(message->payload, "part");
    EXPECT_LT(message->payload.capacity(), std::size_t{4} << 20);

    // Appending grows it as the parts come.
    const std::string block(3 << 20, 'x');
    api::VX_AppendMessageData(message, block.data(), block.size(), true);
    EXPECT_EQ(message->payload.size(), block.size() + 4);
    EXPECT_TRUE(message->isComplete);
    api::VX_ReleaseMessage(message);
}

TEST_F(ApiMessagesTest, MessageIdsCountFromOneAndSurviveAReset) {
    EXPECT_EQ(api::VX_GetNextMessageId(), 1u);
    EXPECT_EQ(api::VX_GetNextMessageId(), 2u);
    api::VX_ResetData();
    EXPECT_EQ(api::VX_GetNextMessageId(), 3u);
}

TEST_F(ApiMessagesTest, SendingAnnouncesTheUsersMessage) {
    Q::Contact* target = makeContact(8);
    std::vector<Q::Message*> announced;
    std::vector<std::string> payloads;
    struct Listener {
        std::vector<Q::Message*>* messages;
        std::vector<std::string>* payloads;
    } listener{&announced, &payloads};
    vexilon::Subscription* outgoing = api::VX_SubscribeEvent(
        [](void* context, void* argument) {
            auto* self = static_cast<Listener*>(context);
            auto* message = static_cast<Q::Message*>(argument);
            self->messages->push_back(message);
            self->payloads->push_back(message->payload);
        },
        "messages.new.outgoing", &listener, false);

    Q::Message* sent = nullptr;
    api::VX_SendMessage(target, false, "text/plain", "hi there", 8, true, &sent);
    ASSERT_NE(sent, nullptr);
    EXPECT_THAT(announced, ElementsAre(sent));
    EXPECT_EQ(sent->refCount(), 1) << "the caller's reference";
    EXPECT_EQ(sent->correlationId, 1);
    EXPECT_EQ(sent->sender(), nullptr);
    EXPECT_EQ(sent->target(), target);
    EXPECT_EQ(sent->type, "text/plain");
    EXPECT_EQ(sent->payload, "hi there");
    EXPECT_TRUE(sent->isComplete);
    EXPECT_EQ(sent->deliveryType, 0);
    api::VX_ReleaseMessage(sent);

    // Without a payload length no payload is taken; without out the message is let go.
    const std::uint64_t live = Q::Debug::Instance()->LiveObjects();
    api::VX_SendMessage(target, false, "audio/x-speex", "abc", 0, false, nullptr);
    EXPECT_EQ(payloads.back(), "");
    EXPECT_EQ(Q::Debug::Instance()->LiveObjects(), live);
    EXPECT_EQ(target->refCount(), 1);

    api::VX_NotifyOutgoingMessage(sent = api::VX_CreateMessage(nullptr));
    EXPECT_EQ(announced.back(), sent);
    api::VX_ReleaseMessage(sent);
    api::VX_UnsubscribeEvent(outgoing);

    EXPECT_EQ(api::VX_RetainMessage(nullptr), nullptr);
    api::VX_ReleaseMessage(nullptr);
}

// Counts the way the conversation store's keeper does, for the test only.
class FakeKeeper final : public api::UnreadCountKeeper {
public:
    void OnNewMessage(Q::Message* message) override {
        Q::Contactable* partner = message->targetIsGroup() ? message->target() : message->sender();
        ++counts[partner];
    }
    int UnreadCount(Q::Contactable* partner, bool /*isGroup*/) override {
        const auto it = counts.find(partner);
        return it != counts.end() ? it->second : 0;
    }
    std::map<Q::Contactable*, int> counts;

    static FakeKeeper& instance() {
        static FakeKeeper keeper;
        return keeper;
    }
};

TEST_F(ApiMessagesTest, UnreadCountsGoToTheBoundKeeper) {
    Q::Contact* sender = makeContact(3);
    Record in;
    in.uFlags = Record::kSource;
    in.hSource = sender;
    Q::Message* message = api::VX_CreateMessage(&in);

    // No keeper bound: nothing counted, nothing to read.
    api::VX_AddUnreadMessage(message);
    EXPECT_EQ(api::VX_GetUnreadCount(sender, false), 0);

    FakeKeeper::instance().counts.clear();
    api::BindUnreadCountKeeper([]() -> api::UnreadCountKeeper* { return &FakeKeeper::instance(); });
    api::VX_AddUnreadMessage(message);
    api::VX_AddUnreadMessage(message);
    api::VX_AddUnreadMessage(nullptr);
    EXPECT_EQ(api::VX_GetUnreadCount(sender, false), 2);
    EXPECT_EQ(api::VX_GetUnreadCount(nullptr, false), 0);
    EXPECT_EQ(api::VX_GetUnreadCount(makeContact(4), false), 0);
    api::VX_ReleaseMessage(message);
}

TEST_F(ApiMessagesTest, EveryMessageBelongsToOneConversation) {
    me = makeContact(1);
    Q::Contact* const peer = makeContact(7);
    Q::Group* const group = api::VX_CreateGroup(nullptr);
    struct Case {
        const char* what;
        Q::Contactable* source;
        Q::Contactable* target;
        std::int32_t delivery;
        const char* advert;
        Q::Contactable* partner;
    };
    for (const Case& c : {
             Case{"sent", nullptr, peer, 0, "", peer},
             Case{"received", peer, me, 1, "", peer},
             Case{"received while synchronising", peer, me, 2, "", peer},
             Case{"received in a group", peer, group, 1, "", group},
             Case{"sent to a group", nullptr, group, 0, "", group},
             Case{"own, in a group, from another device", me, group, 1, "", group},
             Case{"own, from another device", me, peer, 1, "", peer},
             Case{"own, in the server's history", me, peer, 3, "", peer},
             Case{"received, in the server's history", peer, me, 3, "", peer},
             Case{"own, read back from the history", me, peer, 3, "", peer},
             Case{"received, read back from the history", peer, nullptr, 3, "", peer},
             Case{"missed group messages", nullptr, group, 1, "", group},
             Case{"advert", peer, me, 1, "http://example.com/ad", peer},
             Case{"received from nobody", nullptr, me, 1, "", nullptr},
             Case{"sent to nobody", nullptr, nullptr, 0, "", nullptr},
         }) {
        Record record;
        record.uFlags =
            Record::kSource | Record::kTarget | Record::kDeliveryType | Record::kAdvertURL;
        record.hSource = c.source;
        record.hTarget = c.target;
        record.deliveryType = c.delivery;
        record.szAdvertURL = c.advert;
        Q::Message* const message = api::VX_CreateMessage(&record);
        EXPECT_EQ(api::partnerOf(message), c.partner) << c.what;
        api::VX_ReleaseMessage(message);
    }
    EXPECT_EQ(api::partnerOf(static_cast<Q::Message*>(nullptr)), nullptr);
    api::VX_ReleaseGroup(group);
}

} // namespace
