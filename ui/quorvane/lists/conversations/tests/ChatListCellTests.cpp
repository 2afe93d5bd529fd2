/*
 * Checks what a conversation cell shows for its item: name, preview, unread badge, text rectangles
 * and strapline. Items are built from one received message each. A cell works its content out when
 * asked, from the item, the partner and the shared unread counter, so a test can change those and
 * ask the same cell again.
 */
#include "ui/quorvane/lists/conversations/ChatListItemCell.h"

#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "support/dates/DateHelpers.h"
#include "ui/common/RelativeTime.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/tests/ChatListFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using lists::ChatListItemCell;

class ChatListCellTest : public liststest::ChatListFixture {
protected:
    std::shared_ptr<lists::ChatListItem> itemFor(Q::Contact* sender, Q::Contactable* target,
                                                 std::int64_t seconds = 1000) {
        Q::Message* const message =
            receivedMessage(sender, target, "text/plain", "hello", qvtest::at(seconds));
        // The item takes a reference of its own, so the one that came with the new message is
        // given back here and the message lives on with the item.
        auto item = std::make_shared<lists::ChatListItem>(message);
        api::VX_ReleaseMessage(message);
        return item;
    }
};

TEST_F(ChatListCellTest, NameIsTheGroupNameOrTheNicknameOrElseTheUserName) {
    Q::Contact* const named = contact(2);
    named->nickname = "Alice & Co";
    named->username = "alice2";
    Q::Contact* const unnamed = contact(3);
    unnamed->username = "bob3";
    Q::Group* const lounge = group(9);
    lounge->name = "Lounge";

    // A private message to the user makes its sender the partner, so the name comes from the
    // sender; in the group below it comes from the target instead.
    EXPECT_EQ(ChatListItemCell(itemFor(named, me())).content().name, "Alice & Co");
    EXPECT_EQ(ChatListItemCell(itemFor(unnamed, me())).content().name, "bob3");
    const ChatListItemCell::Content group = ChatListItemCell(itemFor(named, lounge)).content();
    EXPECT_EQ(group.name, "Lounge");
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(group.preview, "Alice & Co: hello");
}

TEST_F(ChatListCellTest, BadgeShowsTheUnreadCountAndTheGroupsMutedFlag) {
    Q::Group* const lounge = group(9);
    const ChatListItemCell cell(itemFor(contact(2), lounge));
    EXPECT_EQ(cell.content().unreadCount, 0);

    // The count and the setting change after the cell was made and must still show: content reads
    // both afresh.
    ConversationUnreadCount::Instance()->SetCount(lounge, true, 3);
    lounge->userSettings = 1;
    const ChatListItemCell::Content content = cell.content();
    EXPECT_EQ(content.unreadCount, 3);
    EXPECT_TRUE(content.muted);
    EXPECT_EQ(ChatListItemCell::mutedBadgeColor(), QColor(203, 211, 227));
}

TEST_F(ChatListCellTest, TextColumnStartsPastTheAvatarAndEndsBeforeTheBadge) {
    const QRectF frame(0, 128, 300, 64);
    const ChatListItemCell::Geometry full = ChatListItemCell::geometry(frame);
    EXPECT_EQ(full.textLeft, 70);
    // The width is 300 - 70 - 10 = 220, leaving 10 free at the right edge. The three lines start
    // 3, 23 and 41 below the frame's top at 128; each is 20 high, so preview and strapline overlap
    // by 2.
    EXPECT_EQ(full.textWidth, 220);
    EXPECT_EQ(full.name, QRectF(70, 131, 220, 20));
    EXPECT_EQ(full.preview, QRectF(70, 151, 220, 20));
    EXPECT_EQ(full.strapline, QRectF(70, 169, 220, 20));

    // With a badge at 262 the preview and strapline shrink to 262 - 70 - 20 = 172, while the name
    // keeps its full 220.
    const ChatListItemCell::Geometry badged = ChatListItemCell::geometry(frame, 262.0);
    EXPECT_EQ(badged.name.width(), 220);
    EXPECT_EQ(badged.preview.width(), 172);
    EXPECT_EQ(badged.strapline.width(), 172);

    // The avatar is centred in the row's height: 128 + (64 - 52) / 2 = 134.
    EXPECT_EQ(ChatListItemCell::avatarOrigin(frame, QSizeF(52, 52)), QPointF(6, 134));
}

TEST_F(ChatListCellTest, StraplineStartsWithTheAgeOfTheNewestMessage) {
    clock_.set(10'000);
    const auto dateHelpers = ui::VXDate::makeDateHelpers(clock_);
    Q::Group* const lounge = group(9);
    // The message is 300 seconds older than the clock, which gives the five minutes below.
    const ChatListItemCell cell(itemFor(contact(2), lounge, 10'000 - 300));

    const lists::VXStrapline strapline = cell.makeStrapline(clock_, *dateHelpers);
    ASSERT_FALSE(strapline.items.empty());
    EXPECT_EQ(strapline.items.front().text, "5 minutes ago");
    EXPECT_EQ(strapline.items.front().importance, 1000);
    // In the conversation list a group adds its members and nothing else.
    EXPECT_EQ(strapline.items.size(), 2U);
}

} // namespace
