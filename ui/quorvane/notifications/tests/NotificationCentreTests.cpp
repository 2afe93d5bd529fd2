/*
 * Checks notification rows, cell layout, link parsing, the centre's controller and the banner
 * without a server. The first tests call the code directly. The fixture's tests fill a fake store,
 * open a controller on it, then emit events or set variables and read what the view, host and
 * action recorders noted. Filling the store tells no one: an open window learns of new entries
 * when the test emits "notifications/received", so that emit has to follow the fill.
 */
#include "core/api/ApiEvents.h"
#include "core/api/ApiVariables.h"
#include "tests/support/core/ConversationFixture.h"
#include "ui/quorvane/notifications/NotificationLinks.h"
#include "ui/quorvane/notifications/VXNotificationCellView.h"
#include "ui/quorvane/notifications/VXNotificationItem.h"
#include "ui/quorvane/notifications/VXNotificationUI.h"
#include "ui/quorvane/notifications/VXNotificationsController.h"
#include "ui/quorvane/notifications/tests/NotificationFakes.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <string>
#include <vector>

namespace notificationstest {
namespace {

using notifications::NotificationEntry;
using notifications::NotificationLink;
using notifications::VXNotificationItem;

// ---- Rows ----

TEST(VXNotificationItemTest, EmptyTextsShowTheirPlaceholdersAndNoTime) {
    NotificationEntry entry;
    // A default entry exercises the fallbacks: a fixed title, a dash for the message, and an empty
    // time in place of a date in 1970.
    const VXNotificationItem item = VXNotificationItem::itemWithNotification(entry);
    EXPECT_EQ(item.text(), QStringLiteral("Unknown Notification"));
    EXPECT_EQ(item.caption(), QStringLiteral("-"));
    EXPECT_TRUE(item.timestamp().isEmpty());
    EXPECT_TRUE(item.URL().isEmpty());

    entry.title = "Sale <b>now</b>";
    entry.message = "50% off";
    entry.link = "https://example.org/x";
    entry.createdSeconds = 1'700'000'000; // 14 November 2023, 22:13 UTC
    // The zone is passed in so that the result doesn't depend on the machine: at 22:13 UTC it is
    // already the 15th two hours further east, and the check for "14" would fail there. Only the
    // day and the year are looked for, which leaves the date's style open.
    const VXNotificationItem full =
        VXNotificationItem::itemWithNotification(entry, QTimeZone::utc());
    // Markup in a title comes through as it was sent, neither stripped nor escaped by the item.
    EXPECT_EQ(full.text(), QStringLiteral("Sale <b>now</b>"));
    EXPECT_EQ(full.caption(), QStringLiteral("50% off"));
    EXPECT_TRUE(full.timestamp().contains(QStringLiteral("2023")))
        << full.timestamp().toStdString();
    EXPECT_TRUE(full.timestamp().contains(QStringLiteral("14"))) << full.timestamp().toStdString();
    EXPECT_EQ(full.URL(), QStringLiteral("https://example.org/x"));
}

TEST(VXNotificationItemTest, TheIconFollowsTheType) {
    // Several types share an icon, such as 1, 8 and 9. Type 2 has the same icon as the values 0
    // and -3, which stand for types without an icon of their own.
    const std::vector<std::pair<int, const char*>> cases{
        {1, "inline_basket"},     {8, "inline_basket"},     {9, "inline_basket"},
        {3, "inline_reputation"}, {7, "inline_reputation"}, {4, "inline_cogs"},
        {5, "inline_members"},    {6, "inline_members"},    {2, "inline_online"},
        {0, "inline_online"},     {-3, "inline_online"},
    };
    for (const auto& [type, icon] : cases) {
        EXPECT_EQ(VXNotificationItem::imageURLForType(type),
                  QStringLiteral("bundle://") + QString::fromUtf8(icon) + QStringLiteral(".png"))
            << type;
    }
    EXPECT_EQ(notifications::VXNotificationCellView::iconResource(
                  QStringLiteral("bundle://inline_cogs.png")),
              QStringLiteral(":/images/notifications/inline_cogs.png"));
}

TEST(VXNotificationCellGeometryTest, TextsStackBelowTheTitleAndTheHeightAddsTwenty) {
    // The callback supplies the measured text heights: 15 for the title, 14 for the time and 30
    // for the description. From a top margin of 10 the time starts at 10 + 15 = 25 and the
    // description at 25 + 14 = 39. The height comes to 59 + 20 = 79, whatever the 52 of the
    // rectangle passed in.
    const auto geometry = notifications::VXNotificationCellGeometry::compute(
        QRectF(0, 0, 300, 52), QSizeF(16, 16), [](int part, double) {
            return part == 0 ? 15.0 : part == 1 ? 14.0 : 30.0;
        });
    // The icon is centred on the title line: 10 plus half of 15, less half of its own 16, gives
    // 9.5. The title begins where the icon ends, at 14 + 16 = 30.
    EXPECT_EQ(geometry.icon, QRectF(14, 10 + 7.5 - 8, 16, 16));
    EXPECT_EQ(geometry.title, QRectF(30, 10, 288 - 30, 15));
    EXPECT_EQ(geometry.timestamp, QRectF(6, 25, 288, 14));
    EXPECT_EQ(geometry.description, QRectF(6, 39, 288, 30));
    EXPECT_DOUBLE_EQ(geometry.height, 15 + 14 + 30 + 20);
}

// ---- Links ----

TEST(NotificationLinkTest, OnlyTheProgramsFormsAndWebPagesAreFollowed) {
    using Kind = NotificationLink::Kind;
    struct Case {
        const char* link;
        Kind kind;
        std::int64_t groupId;
    };
    const std::vector<Case> cases{
        {"", Kind::None, 0},
        {"quorvane://store", Kind::Store, 0},
        {"quorvane://store/offers", Kind::Store, 0},
        {"quorvane://group/profile/12345", Kind::GroupProfile, 12345},
        {"quorvane://group/profile/9223372036854775807", Kind::GroupProfile, INT64_MAX},
        {"quorvane://group/profile/9223372036854775808", Kind::None, 0},
        {"quorvane://group/profile/0", Kind::None, 0},
        {"quorvane://group/profile/-5", Kind::None, 0},
        {"quorvane://group/profile/+5", Kind::None, 0},
        {"quorvane://group/profile/12a", Kind::None, 0},
        {"quorvane://group/profile/ 12", Kind::None, 0},
        {"quorvane://group/profile/", Kind::None, 0},
        {"quorvane://group/12", Kind::None, 0},
        {"quorvane://settings", Kind::None, 0},
        {"http://example.org/page", Kind::Web, 0},
        {"HTTPS://Example.org/", Kind::Web, 0},
        {"https://", Kind::None, 0},
        {"javascript:alert(1)", Kind::None, 0},
        {"file:///etc/passwd", Kind::None, 0},
        {"ftp://example.org/x", Kind::None, 0},
        {"/relative/path", Kind::None, 0},
        {"mailto:someone@example.org", Kind::None, 0},
    };
    for (const Case& c : cases) {
        const NotificationLink link = NotificationLink::parse(QString::fromUtf8(c.link));
        EXPECT_EQ(link.kind, c.kind) << c.link;
        EXPECT_EQ(link.groupId, c.groupId) << c.link;
    }
    // The query must survive parsing, since this address is what gets opened.
    EXPECT_EQ(NotificationLink::parse(QStringLiteral("https://example.org/a?b=1")).url,
              QUrl(QStringLiteral("https://example.org/a?b=1")));
}

// ---- The window's controller and the banner, in a signed-in session ----

class NotificationCentreTest : public qvtest::ConversationFixture {
protected:
    // The members are already built when this body runs. The state is set before the host is
    // attached, so whatever the banner does about it reaches no host and host_.calls starts empty
    // in each test.
    NotificationCentreTest() {
        api::VX_SetVariableInt("connection.state", 100);
        banner_.setHost(&host_);
    }

    // The window opened on the store as it is now.
    notifications::VXNotificationsController& open() {
        // Calling open again replaces the window: the new controller is built first, then the
        // assignment destroys the old one. A reference from an earlier call is dangling after
        // that.
        controller_ =
            std::make_unique<notifications::VXNotificationsController>(store_, actions_, &banner_);
        controller_->awakeFromNib(view_);
        return *controller_;
    }

    // The order of these members matters. banner_ is initialised from store_, and controller_
    // refers to the members above it, so it stands last and is destroyed first.
    FakeStore store_;
    RecordingButtonHost host_;
    notifications::VXNotificationUI banner_{store_};
    RecordingLinkActions actions_;
    RecordingWindowView view_;
    std::unique_ptr<notifications::VXNotificationsController> controller_;
};

TEST_F(NotificationCentreTest, DoubleClickFollowsTheRowsLink) {
    struct Case {
        std::string link;
        std::size_t urls;
        std::size_t groups;
    };
    // The counts say which action a link leads to: a group link shows a group, the store and web
    // links open an address, and the rest do nothing at all.
    const std::vector<Case> cases{
        {"quorvane://group/profile/12345", 0, 1},
        {"quorvane://store", 1, 0},
        {"https://example.org/news", 1, 0},
        {"", 0, 0},
        {"javascript:alert(1)", 0, 0},
        {"quorvane://group/profile/x1", 0, 0},
    };
    for (const Case& c : cases) {
        // Clears the records of the previous case, so the counts below belong to one double click.
        actions_ = {};
        // fill puts the link on the first row only, which is why row 0 is the one clicked.
        store_.fill(2, c.link);
        auto& controller = open();
        controller.doubleClick(0);
        EXPECT_EQ(actions_.urls.size(), c.urls) << c.link;
        EXPECT_EQ(actions_.groupIds.size(), c.groups) << c.link;
    }

    actions_ = {};
    store_.fill(1, "quorvane://group/profile/12345");
    open().doubleClick(0);
    ASSERT_EQ(actions_.groupIds.size(), 1U);
    EXPECT_EQ(actions_.groupIds[0], 12345);
    // The group must come from the signed-in service, as the id alone doesn't say whose group it
    // is.
    EXPECT_EQ(actions_.groupServices[0], myService_);

    store_.fill(1, "quorvane://store");
    open().doubleClick(0);
    // The records were last cleared before the group link, which added no address, so the store
    // link accounts for this one.
    ASSERT_EQ(actions_.urls.size(), 1U);
    const QUrl store = actions_.urls[0];
    EXPECT_EQ(store.scheme(), QStringLiteral("https"));
    EXPECT_EQ(store.path(), QStringLiteral("/c/autosigninredirect.php"));
    // The store link isn't opened as written: it becomes a sign-in address that carries the target
    // page and the account. FullyDecoded makes the comparison independent of how the query escapes
    // the slash.
    EXPECT_EQ(QUrlQuery(store).queryItemValue(QStringLiteral("redirect"), QUrl::FullyDecoded),
              QStringLiteral("/store"));
    EXPECT_EQ(QUrlQuery(store).queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded),
              QStringLiteral("alice"));

    // No row clicked, or a row past the end.
    open().doubleClick(-1);
    // The store has one row, so 5 is past the end. Its link would open an address, so an unchanged
    // count shows that neither click was taken for row 0.
    controller_->doubleClick(5);
    EXPECT_EQ(actions_.urls.size(), 1U);
}

TEST_F(NotificationCentreTest, RowsAreFiftyTwoHighUntilDrawnTaller) {
    store_.fill(2);
    auto& controller = open();
    EXPECT_EQ(controller.dataSource().numberOfRows(), 2);
    // 52 is the height before a row has been drawn. A row that doesn't exist has height 0.
    EXPECT_DOUBLE_EQ(controller.delegate().heightOfRow(0), 52);
    EXPECT_DOUBLE_EQ(controller.delegate().heightOfRow(-1), 0);

    // The second report of 75 changes nothing and isn't passed on to the view. Row 1's 40 is
    // passed on once, yet its height stays at the minimum of 52.
    controller.cellDrawn(0, 75);
    controller.cellDrawn(0, 75);
    controller.cellDrawn(1, 40);
    EXPECT_DOUBLE_EQ(controller.delegate().heightOfRow(0), 75);
    EXPECT_DOUBLE_EQ(controller.delegate().heightOfRow(1), 52);
    EXPECT_EQ(view_.heightChanges, (std::vector<int>{0, 1}));
}

TEST_F(NotificationCentreTest, NewNotificationsRefreshTheOpenWindow) {
    store_.fill(2);
    auto& controller = open();
    controller.cellDrawn(0, 90);
    EXPECT_EQ(controller.dataSource().objectValueForRow(0)->text(), QStringLiteral("N1"));

    store_.fill(3);
    store_.entries[0].title = "Newest";
    // Until this event the open window still shows the two rows it read at first.
    api::VX_EmitEvent("notifications/received", nullptr);
    EXPECT_EQ(view_.reloads, 1);
    EXPECT_EQ(controller.dataSource().numberOfRows(), 3);
    EXPECT_EQ(controller.dataSource().objectValueForRow(0)->text(), QStringLiteral("Newest"));
    // Drawn heights belong to row numbers. After the reload row 0 is another notice, so the 90
    // measured for the old one must be forgotten.
    EXPECT_DOUBLE_EQ(controller.delegate().heightOfRow(0), 52);

    // Destroying the controller has to end its subscription; otherwise the next event would call
    // into a deleted object.
    controller_.reset();
    api::VX_EmitEvent("notifications/received", nullptr);
    EXPECT_EQ(view_.reloads, 1);
}

TEST_F(NotificationCentreTest, RowsAreReadAPageAtATimeAsTheTableScrollsToItsEnd) {
    using Read = std::pair<std::uint64_t, int>;
    constexpr int kPage = notifications::VXNotificationsDataSource::kPageSize;
    // The title "N51" at index kPage below ties the page size to 50, so the store holds 120
    // entries, read as 50, 50 and 20.
    store_.fill(2 * kPage + 20);
    auto& controller = open();
    notifications::VXNotificationsDataSource& rows = controller.dataSource();
    EXPECT_EQ(rows.numberOfRows(), kPage);
    // Opening the window reads the first page and no more.
    EXPECT_EQ(store_.loads, std::vector<Read>{Read(0, kPage)});

    controller.scrolledToEnd();
    controller.scrolledToEnd();
    EXPECT_EQ(rows.numberOfRows(), 2 * kPage + 20);
    EXPECT_EQ(rows.objectValueForRow(kPage)->text(), QStringLiteral("N51"));
    EXPECT_EQ(rows.objectValueForRow(2 * kPage + 19)->text(), QStringLiteral("N120"));
    // Each pair is the first new row and the number of rows added: 50 from row 50, then 20 from
    // row 100.
    EXPECT_EQ(view_.appended, (std::vector<std::pair<int, int>>{{kPage, kPage}, {2 * kPage, 20}}));
    // The last read came back short: there is nothing more to read.
    controller.scrolledToEnd();
    // Three reads in all, at offsets 0, 50 and 100. The last gave 20 of the 50 asked for, which
    // marks the end, so the extra scroll doesn't reach the store.
    EXPECT_EQ(store_.loads.size(), 3U);
    EXPECT_EQ(view_.appended.size(), 2U);

    // New notices read as many rows as the table showed, and the next scroll reads on.
    store_.fill(2 * kPage + 25);
    store_.entries[0].title = "Newest";
    api::VX_EmitEvent("notifications/received", nullptr);
    // One read from offset 0 fetches all 120 rows again, so the table doesn't shrink to its first
    // page. It returns as many as were asked for, so the end mark is lifted and the next scroll
    // fetches the remaining 5 from row 120.
    EXPECT_EQ(store_.loads.back(), Read(0, 2 * kPage + 20));
    EXPECT_EQ(rows.objectValueForRow(0)->text(), QStringLiteral("Newest"));
    controller.scrolledToEnd();
    EXPECT_EQ(rows.numberOfRows(), 2 * kPage + 25);
    EXPECT_EQ(view_.appended.back(), (std::pair<int, int>{2 * kPage + 20, 5}));
}

TEST_F(NotificationCentreTest, AnEmptyCentreSaysSoAndCannotBeCleared) {
    auto& controller = open();
    EXPECT_TRUE(controller.isEmpty());
    EXPECT_EQ(controller.emptyStateText(), QStringLiteral("No Notifications"));
    EXPECT_FALSE(controller.canClearAll());
    // Scrolling an empty table reads nothing more.
    controller.scrolledToEnd();
    // The single read is the one made on opening. It returned nothing, which already counts as the
    // end.
    EXPECT_EQ(store_.loads.size(), 1U);

    store_.fill(1);
    api::VX_EmitEvent("notifications/received", nullptr);
    EXPECT_EQ(view_.reloads, 1);
    EXPECT_FALSE(controller.isEmpty());
    EXPECT_TRUE(controller.emptyStateText().isEmpty());
    EXPECT_TRUE(controller.canClearAll());
}

TEST_F(NotificationCentreTest, WhatWaitsIsListedFirstAndOpensWhereItIsAnswered) {
    using notifications::WaitingKind;
    // Each of these counters adds one row above the stored ones while it isn't zero. With both
    // set, stored entry i sits at row i + 2.
    api::VX_SetVariableInt("Connection/AwaitingContacts", 1);
    api::VX_SetVariableInt("messages.unread", 3);
    store_.fill(2, "https://example.org/news");
    auto& controller = open();
    notifications::VXNotificationsDataSource& rows = controller.dataSource();
    ASSERT_EQ(rows.numberOfRows(), 4);
    EXPECT_EQ(rows.objectValueForRow(0)->text(), QStringLiteral("Friend Requests"));
    EXPECT_EQ(rows.objectValueForRow(0)->caption(),
              QStringLiteral("1 person asks to be your friend"));
    EXPECT_EQ(rows.objectValueForRow(1)->text(), QStringLiteral("Unread Messages"));
    EXPECT_EQ(rows.objectValueForRow(1)->caption(), QStringLiteral("3 messages wait to be read"));
    EXPECT_EQ(rows.objectValueForRow(2)->text(), QStringLiteral("N1"));
    EXPECT_EQ(rows.objectValueForRow(3)->text(), QStringLiteral("N2"));

    // The two waiting rows have no link. They are reported by kind, in the order clicked, and open
    // no address.
    controller.doubleClick(0);
    controller.doubleClick(1);
    EXPECT_EQ(actions_.waiting,
              (std::vector<WaitingKind>{WaitingKind::FriendRequests, WaitingKind::UnreadMessages}));
    EXPECT_TRUE(actions_.urls.empty());
    // Row 2 is the first stored entry, the one with the link. Without the shift by two the click
    // would miss it.
    controller.doubleClick(2);
    EXPECT_EQ(actions_.urls.size(), 1U);

    // Reading the messages takes their row away while the window is open; the stored rows stay.
    api::VX_SetVariableInt("messages.unread", 0);
    // The number of reloads is left open; what counts is that the rows moved up, so that N1 is now
    // at row 1 below the friend requests.
    EXPECT_GE(view_.reloads, 1);
    ASSERT_EQ(rows.numberOfRows(), 3);
    EXPECT_EQ(rows.objectValueForRow(1)->text(), QStringLiteral("N1"));
}

TEST_F(NotificationCentreTest, AFriendRequestOrAnUnreadMessageAloneIsNotAnEmptyCentre) {
    api::VX_SetVariableInt("Connection/AwaitingContacts", 2);
    auto& controller = open();
    ASSERT_FALSE(controller.isEmpty());
    EXPECT_TRUE(controller.emptyStateText().isEmpty());
    // The plural takes its own wording: "2 people ask" here, against "1 person asks" for a single
    // request.
    EXPECT_EQ(controller.dataSource().objectValueForRow(0)->caption(),
              QStringLiteral("2 people ask to be your friend"));
    // Clear All clears the server's notifications: with none stored it has nothing to do.
    EXPECT_FALSE(controller.canClearAll());
    // The table's paging counts stored rows only.
    controller.scrolledToEnd();
    EXPECT_EQ(store_.loads.size(), 1U);

    // The counters change one after the other with the window open, so for a moment there is no
    // row at all before the unread message brings one back.
    api::VX_SetVariableInt("Connection/AwaitingContacts", 0);
    api::VX_SetVariableInt("messages.unread", 1);
    ASSERT_EQ(controller.dataSource().numberOfRows(), 1);
    EXPECT_EQ(controller.dataSource().objectValueForRow(0)->caption(),
              QStringLiteral("1 message waits to be read"));
    api::VX_SetVariableInt("messages.unread", 0);
    EXPECT_TRUE(controller.isEmpty());
    EXPECT_EQ(controller.emptyStateText(), QStringLiteral("No Notifications"));
}

TEST_F(NotificationCentreTest, ClearAllEmptiesTheStoreHidesTheBannerAndCloses) {
    store_.fill(3);
    open().clearAll();
    EXPECT_EQ(store_.clears, 1);
    // Only the animated hide appears here. On the running client the store's own
    // "notifications/clearall" event adds a plain hide before it.
    EXPECT_EQ(host_.calls, std::vector<std::string>{"hide animated"});
    EXPECT_EQ(view_.closes, 1);
}

TEST_F(NotificationCentreTest, TheBannerShowsOnlyWhileThereAreNotifications) {
    store_.fill(3);
    std::vector<QString> titles;
    // The button listens to the same event as the banner but reports through its callback, so its
    // titles and the host's calls are checked apart.
    notifications::VXNotificationBannerButton button(
        store_, [&titles](const QString& title) { titles.push_back(title); });
    api::VX_EmitEvent("notifications/received", nullptr);
    store_.fill(1);
    api::VX_EmitEvent("notifications/received", nullptr);
    store_.fill(0);
    api::VX_EmitEvent("notifications/received", nullptr);

    // Three events give two shows: with an empty store the banner neither shows nor hides, while
    // the button still writes its title with 0. The title is singular for 1 alone.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"show animated", "show animated"}));
    EXPECT_EQ(titles, (std::vector<QString>{"3 New Notifications", "1 New Notification",
                                            "0 New Notifications"}));
}

TEST_F(NotificationCentreTest, LeavingTheConnectedStateOrClearingHidesTheBanner) {
    // Setting the state to 100 leaves the banner alone. Both 40 and 140 hide it, so a state above
    // 100 doesn't count as connected either.
    api::VX_SetVariableInt("connection.state", 100);
    EXPECT_TRUE(host_.calls.empty());
    api::VX_SetVariableInt("connection.state", 40);
    api::VX_SetVariableInt("connection.state", 140);
    api::VX_EmitEvent("notifications/clearall", nullptr);
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"hide", "hide", "hide"}));

    // Without a main window nothing is driven.
    banner_.setHost(nullptr);
    store_.fill(2);
    api::VX_EmitEvent("notifications/received", nullptr);
    // The three calls are those from above; the event with two entries added none.
    EXPECT_EQ(host_.calls.size(), 3U);
}

} // namespace
} // namespace notificationstest
