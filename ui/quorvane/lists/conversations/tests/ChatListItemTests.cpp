/*
 * Checks a conversation list item by itself, with no list or table around it: how preview, partner
 * and time follow from its message, and when two partners count as the same. Messages are made by
 * the base fixture and handed to items directly. Each test gives back the references it made,
 * while an item holds one of its own for as long as it shows the message.
 */
#include "ui/quorvane/lists/conversations/ChatListItem.h"

#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "tests/support/core/ConversationFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lists::ChatListItem;

class ChatListItemTest : public qvtest::ConversationFixture {
protected:
    ChatListItemTest() {
        bob_ = contact(2);
        bob_->nickname = "Bob";
        lounge_ = group(7);
    }

    Q::Contact* bob_ = nullptr;
    Q::Group* lounge_ = nullptr;
};

// One row of the preview table below: what message to build and the text it must give. The name
// goes into the trace, so a failure tells which row it was.
struct PreviewCase {
    const char* name;
    bool inGroup;
    // 0 the user's own message, 1 received from Bob, 2 received without a sender.
    int from;
    std::string type;
    std::string payload;
    // Set in one case only. There it wins over the text payload and also drops the sender that a
    // group message would otherwise show.
    std::string advertUrl;
    QString expected;
};

TEST_F(ChatListItemTest, PreviewFollowsTheMessageKindWithTheSenderBeforeReceivedGroupMessages) {
    // Some traffic payloads are built with an explicit length because a plain literal would end at
    // its first zero byte. The one for joining, all zeros, would then be empty and give "Bob "
    // like the case without a code. Where the text is about the sender, as in "Bob left the
    // group", the name is part of the sentence; elsewhere it goes before a colon.
    const PreviewCase cases[] = {
        {"private text", false, 1, "text/plain", "hello", "", "hello"},
        {"group text from a member", true, 1, "text/plain", "hello", "", "Bob: hello"},
        {"own group text", true, 0, "text/plain", "hello", "", "hello"},
        {"me action", false, 1, "text/plain", "/me waves", "", "* waves *"},
        {"me action in a group", true, 1, "text/plain", "/me waves", "", "Bob: * waves *"},
        {"two lines", false, 1, "text/plain", "first\nsecond", "", "first"},
        {"carriage return", false, 1, "text/plain", "first\r\nsecond", "", "first"},
        {"line separator", false, 1, "text/plain", "first\u2028second", "", "first"},
        {"not UTF-8", false, 1, "text/plain", "\xff\xfe", "", "<INVALID STRING>"},
        {"advert in a group", true, 1, "text/plain", "buy", "http://ads/1",
         "Quorvane Advertisement"},
        {"rich message", false, 1, "image/jpeghtml", "x", "", "Rich Message"},
        {"photo in a group", true, 1, "image/jpeg", "x", "", "Bob: Photo Message"},
        {"image link", false, 0, "text/image_link", "x", "", "Photo Message"},
        {"voice", false, 1, "audio/x-speex", "x", "", "Voice Message"},
        {"location", false, 1, "text/loc_link", "x", "", "Location Message"},
        {"left the group", true, 1, "quorvane/x-group", std::string("\x01\0\0\0", 4), "",
         "Bob left the group"},
        {"left without a sender", true, 2, "quorvane/x-group", std::string("\x01\0\0\0", 4), "",
         "--- left the group"},
        {"joined", true, 1, "quorvane/x-group", std::string("\0\0\0\0", 4), "",
         "Bob joined the group"},
        {"banned", true, 1, "quorvane/x-group", std::string("\x02\0\0\0", 4), "", "Bob is banned"},
        {"unknown traffic code", true, 1, "quorvane/x-group", "\x07", "", "Bob "},
        {"traffic without a code", true, 1, "quorvane/x-group", "", "", "Bob "},
        {"admin action", true, 1, "quorvane/x-admin", "x", "", "Bob: Admin Action"},
        {"missed history", true, 2, "quorvane/x-gmissed", "", "", "History Available"},
        {"other type", false, 1, "application/x-thing", "plain words", "", "plain words"},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Received messages go to the group or to the user.
        Q::Contactable* const target = c.inGroup ? static_cast<Q::Contactable*>(lounge_) : me();
        // An own private message must be sent to bob_ instead, since its target is the partner.
        Q::Message* const message = c.from == 0
                                        ? ownMessage(c.inGroup ? target : bob_, c.type, c.payload)
                                        : receivedMessage(bob_, target, c.type, c.payload);
        // The message is made as from bob_ and loses its sender before the item is built. Traffic
        // then shows "---" where the name would be.
        if (c.from == 2) {
            message->setSender(nullptr);
        }
        message->advertUrl = c.advertUrl;
        const ChatListItem item(message);
        // A failed expectation does not leave the loop, so the message is still released and the
        // remaining cases still run.
        EXPECT_EQ(item.messagePreview(), c.expected);
        api::VX_ReleaseMessage(message);
    }
}

TEST_F(ChatListItemTest, PartnerIsTheSenderOfReceivedPrivateMessagesAndTheTargetOtherwise) {
    // Three directions are covered: from bob_ to the user, from the user to bob_, and from bob_
    // into a group. The first two must end in one conversation although sender and target are
    // swapped.
    Q::Message* const received = receivedMessage(bob_, me(), "text/plain", "hi");
    Q::Message* const reply = ownMessage(bob_, "text/plain", "hello");
    Q::Message* const inGroup = receivedMessage(bob_, lounge_, "text/plain", "all");

    const ChatListItem fromBob(received);
    const ChatListItem toBob(reply);
    const ChatListItem group(inGroup);
    EXPECT_EQ(fromBob.pTarget(), bob_);
    EXPECT_FALSE(fromBob.targetIsGroup());
    EXPECT_EQ(toBob.pTarget(), bob_);
    EXPECT_EQ(group.pTarget(), lounge_);
    EXPECT_TRUE(group.targetIsGroup());
    EXPECT_TRUE(lists::SameConversationPartner(fromBob.pTarget(), toBob.pTarget()));

    for (Q::Message* message : {received, reply, inGroup}) {
        api::VX_ReleaseMessage(message);
    }
}

TEST_F(ChatListItemTest, PartnersDifferByKindAndAccountAsWellAsById) {
    Q::Contact* const seven = contact(7);
    // Contact and group both have id 7 here, so only their kind tells them apart.
    EXPECT_FALSE(lists::SameConversationPartner(seven, lounge_));
    EXPECT_TRUE(lists::SameConversationPartner(seven, contact(7)));

    VX_SERVICEDATA data{};
    // A second service stands for another account. Id 7 there is a different person from id 7
    // here, even though kind and number agree.
    ServiceHandle* const other = api::VX_CreateService(&data);
    auto* const elsewhere = new Q::Contact();
    elsewhere->id = 7;
    elsewhere->setService(other);
    EXPECT_FALSE(lists::SameConversationPartner(seven, elsewhere));
    // The contact was made here with new, so its reference is given back here, before the service
    // it points to.
    elsewhere->release();
    // The list of services holds the one reference, which nothing else gives back.
    api::VX_ReleaseService(other);
}

TEST_F(ChatListItemTest, ItemHoldsItsMessageAndTakesTheNewestTimeAndPreview) {
    Q::Message* const first = receivedMessage(bob_, me(), "text/plain", "one", qvtest::at(1000));
    ChatListItem item(first);
    api::VX_ReleaseMessage(first);
    // The item's reference keeps the message.
    EXPECT_EQ(item.messagePreview(), "one");
    EXPECT_EQ(item.timestamp().toSecsSinceEpoch(), 1000);

    Q::Message* const second = receivedMessage(bob_, me(), "text/plain", "two", qvtest::at(2000));
    // The new message replaces the first, whose last known holder is the item, and the preview and
    // time must follow it.
    item.setMessage(second);
    // Setting the message already held must keep the references balanced. If it dropped one too
    // many, the release below would take the last one and the item would be left with a dead
    // message.
    item.setMessage(second);
    api::VX_ReleaseMessage(second);
    EXPECT_EQ(item.pMessage(), second);
    EXPECT_EQ(item.messagePreview(), "two");
    EXPECT_EQ(item.timestamp().toSecsSinceEpoch(), 2000);
}

} // namespace
