/*
 * Runs a chat list page against the fixture's roster, windows, alerts and timers, and checks what
 * its model, table, tooltips and row painting show. Messages enter through receive() with an
 * explicit time, and that time decides the row order, newest first. The assertions then read the
 * model, the selection or a painted image. The one-minute refresh runs on timers_, which a test
 * advances by hand, so nothing waits for real time. Alerts are read back from alerts_ instead of
 * being answered on screen.
 */
#include "ui/quorvane/lists/conversations/ChatListPage.h"

#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/lists/conversations/ChatListDelegate.h"
#include "ui/quorvane/lists/conversations/ChatListItem.h"
#include "ui/quorvane/lists/conversations/ChatListItemCell.h"
#include "ui/quorvane/lists/conversations/ChatListModel.h"
#include "ui/quorvane/lists/conversations/ChatListTableView.h"
#include "ui/quorvane/lists/conversations/tests/ChatListFixture.h"

#include "platform/appkit/PlainText.h"

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test two named contacts and a page that is already shown at 320 by 400. The size and
// the visibility matter: the mouse test needs rows with a real place on screen, and the refresh
// test starts from a visible page.
class ChatListViewTest : public liststest::ChatListFixture {
protected:
    ChatListViewTest() {
        (void)qvtest::testApplication<QApplication>();
        // The contacts get their nicknames before the page is built, so the page never sees them
        // unnamed.
        alice_ = contact(2);
        alice_->nickname = "Alice";
        bob_ = contact(3);
        bob_->nickname = "Bob";
        page_ = std::make_unique<lists::ChatListPage>(roster_, windows_, alerts_);
        page_->view()->resize(320, 400);
        page_->view()->show();
    }
    // The page goes first, while the fixture's roster_, windows_ and alerts_ that it was built
    // with still exist.
    ~ChatListViewTest() override { page_.reset(); }

    Q::Contact* alice_ = nullptr;
    Q::Contact* bob_ = nullptr;
    std::unique_ptr<lists::ChatListPage> page_;
};

TEST_F(ChatListViewTest, SelectionFollowsARowThatMovesToTheTop) {
    lists::ChatListModel& model = *page_->model();
    receive(alice_, me(), "one", 100);
    receive(bob_, me(), "two", 200);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "Bob");

    lists::ChatListTableView& view = *page_->tableView();
    // Bob's message at 200 is newer than Alice's at 100, so row 1 is Alice. Her next message at
    // 300 lifts her to row 0, and the selection must go with her instead of staying on row 1,
    // which is then Bob.
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    receive(alice_, me(), "three", 300);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "Alice");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), "three");
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows().front().row(), 0);
}

TEST_F(ChatListViewTest, RowsAreRedrawnEveryMinuteWhileThePageIsShown) {
    receive(alice_, me(), "hello", 100);
    settle();
    // The spy is attached only after settle(), so that it counts the timed redraws and not the
    // change that the message itself caused.
    QSignalSpy redrawn(page_->model(), &QAbstractItemModel::dataChanged);
    timers_.advance(lists::ChatListSource::kAgeRefreshMs);
    EXPECT_EQ(redrawn.count(), 1);

    // The main window hides the pages it does not show.
    page_->view()->hide();
    // Two whole intervals pass while the page is hidden and the count stays at 1. After the page
    // is shown again, one more interval brings it to 2, so the missed redraws are not made up for
    // later.
    timers_.advance(2 * lists::ChatListSource::kAgeRefreshMs);
    EXPECT_EQ(redrawn.count(), 1);
    page_->view()->show();
    timers_.advance(lists::ChatListSource::kAgeRefreshMs);
    EXPECT_EQ(redrawn.count(), 2);
}

TEST_F(ChatListViewTest, ARowsToolTipShowsTheLastMessageAsWritten) {
    lists::ChatListModel& model = *page_->model();
    const std::string messages[] = {"<img src=\"/dev/zero\">", "<a href=\"file:///etc\">x</a>",
                                    "plain & simple"};
    std::int64_t at = 100;
    for (const std::string& message : messages) {
        SCOPED_TRACE(message);
        // The time grows before each use, so the messages arrive at 200, 300 and 400 and each
        // becomes the row's last message.
        receive(alice_, me(), message, at += 100);
        const QString preview = model.itemAt(0)->messagePreview();
        ASSERT_TRUE(preview.contains(QString::fromStdString(message)));
        const QString tip = model.data(model.index(0, 0), Qt::ToolTipRole).toString();
        // Qt shows a tooltip as rich text when the string looks like HTML, so markup written by a
        // sender could otherwise load an image or show a link. The preview itself keeps the raw
        // text; only the tooltip is converted.
        EXPECT_EQ(tip, platform::appkit::plainToolTip(preview));
        // No tag of the message reaches Qt as a tag.
        EXPECT_FALSE(tip.contains(QStringLiteral("<img")) || tip.contains(QStringLiteral("<a ")));
    }
}

TEST_F(ChatListViewTest, DoubleClickOnARowOpensItsChat) {
    std::vector<void*> opened;
    // Stands in for the code that opens a chat. The lambda captures nothing: the vector reaches it
    // through the context pointer, and each call records the contact it was asked to open.
    api::VX_RegisterFunction(
        "Messaging/Chat/Contact",
        [](void* context, void* argument) -> std::size_t {
            static_cast<std::vector<void*>*>(context)->push_back(argument);
            return 1;
        },
        &opened);
    receive(alice_, me(), "one", 100);
    lists::ChatListTableView& view = *page_->tableView();
    // Pending events run first, so that the table has placed its row before the row's rectangle is
    // read.
    QApplication::processEvents();
    const QRect row = view.visualRect(page_->model()->index(0, 0));
    ASSERT_FALSE(row.isEmpty());
    // A double click as the platform delivers it: a click, then the second press.
    const auto doubleClick = [&view](QPoint at) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(row.center());
    // The second double click lands at the same x but far below the only row. The expected list
    // holds alice_ once, so a double click on empty space must open nothing.
    doubleClick(QPoint(row.center().x(), 390));
    api::VX_UnregisterFunction("Messaging/Chat/Contact");
    EXPECT_EQ(opened, std::vector<void*>({alice_}));
}

TEST_F(ChatListViewTest, DeleteButtonAsksOnTheMainWindow) {
    auto* const button = page_->view()->findChild<QPushButton*>(QStringLiteral("delete-all"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    // The alert has to name the top-level window around the page, not the page's own widget or the
    // button.
    EXPECT_EQ(alerts_.alerts().front().sheetWindow, page_->view()->window());
}

TEST_F(ChatListViewTest, RowWithAnUnreadBadgeIsPainted) {
    Q::Group* const lounge = group(4);
    lounge->name = "Lounge";
    receive(bob_, lounge, "a line that is long enough to be cut at the end of the row", 100);
    ConversationUnreadCount::Instance()->SetCount(lounge, true, 3);

    lists::ChatListDelegate delegate;
    QImage canvas(320, lists::ChatListItemCell::kRowHeight, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = canvas.rect();
    {
        // The inner block ends the painter before the canvas is read, so that all drawing has
        // reached the image.
        QPainter painter(&canvas);
        delegate.paint(&painter, option, page_->model()->index(0, 0));
    }
    // Something is drawn in the text column and at the badge's place at the right.
    const auto inked = [&canvas](int left, int right) {
        // Looks through the columns from left up to but not including right, over the full row
        // height, and stops at the first pixel that is not the white of the background.
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = left; x < right; ++x) {
                if (canvas.pixelColor(x, y) != QColor(Qt::white)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(inked(70, 200));
    EXPECT_TRUE(inked(280, 320));
    // The height is compared with a literal, so a change of the row height shows up here even if
    // the delegate and its constant change together.
    EXPECT_EQ(delegate.sizeHint(option, page_->model()->index(0, 0)).height(), 64);
}

} // namespace
