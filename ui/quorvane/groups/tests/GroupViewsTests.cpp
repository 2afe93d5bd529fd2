/*
 * Drives the group widgets with key presses, clicks and model changes, and checks what they show
 * and report. The sheets and the join window are tested for their opening, closing and the calls
 * they make to a delegate. A GroupItemView is given a GroupModel and must repaint its texts when
 * the underlying group notifies. The grid builds such items from a list of models and passes on
 * their join clicks by index. Menus, tooltips and eliding are compared by their text.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/Group.h"
#include "platform/appkit/ElidedLabel.h"
#include "platform/appkit/PlainText.h"
#include "platform/appkit/WindowTitleWidth.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupItemView.h"
#include "ui/quorvane/groups/GroupModel.h"
#include "ui/quorvane/groups/JoinGroupWindow.h"
#include "ui/quorvane/groups/JoinGroupWindowWidget.h"
#include "ui/quorvane/groups/VXGroupPasswordWindowController.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using groups::GroupItemView;

// Gives each test a shown window to serve as parent. It is a pointer filled in the constructor
// body because a QWidget member would be built before testApplication has made the QApplication
// that widgets need.
class GroupViewsTest : public groupstest::GroupsFixture {
protected:
    GroupViewsTest() {
        qvtest::testApplication<QApplication>();
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 300);
        window_->show();
    }

    std::unique_ptr<QWidget> window_;
};

// Records what the password sheet reports. It also notes whether the sheet was still on screen at
// that moment, which cannot be found out after the call.
class PasswordListener final : public groups::GroupPasswordSheetDelegate {
public:
    void joinWithPassword(const QString& password, groups::GroupPasswordSheet& sheet) override {
        joined.push_back(password);
        // A cast across from the interface to the widget; it throws std::bad_cast for a sheet that
        // is not a QWidget.
        sheetShownWhenTold = dynamic_cast<QWidget&>(sheet).isVisible();
    }
    void groupPasswordWindowControllerCancelled(groups::GroupPasswordSheet& /*sheet*/) override {
        ++cancelled;
    }
    std::vector<QString> joined;
    // Starts as true so that the check for false passes only if joinWithPassword has run and found
    // the sheet closed.
    bool sheetShownWhenTold = true;
    int cancelled = 0;
};

TEST_F(GroupViewsTest, ThePasswordSheetKeepsTwentyBytesAndStartsEmptyEachTime) {
    groups::VXGroupPasswordWindowController sheet;
    PasswordListener listener;
    sheet.setDelegate(&listener);
    sheet.beginSheetModalForWindow(window_.get());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.parentWidget(), window_.get());
    EXPECT_EQ(sheet.passwordField().echoMode(), QLineEdit::Password);

    // Twenty-one bytes: the last character would make it too long.
    QTest::keyClicks(&sheet.passwordField(), QStringLiteral("abcdefghijklmnopqrs"));
    // The umlaut takes two bytes in UTF-8, so 19 + 2 = 21 exceeds the limit of 20 although it
    // would be just the twentieth character. It is refused whole, with no half of it left in the
    // field.
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ü"));
    QApplication::sendEvent(&sheet.passwordField(), &umlaut);
    EXPECT_EQ(sheet.password(), "abcdefghijklmnopqrs");
    QTest::mouseClick(&sheet.joinButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(listener.sheetShownWhenTold) << "the sheet ends before the delegate hears";
    EXPECT_EQ(listener.joined, std::vector<QString>{"abcdefghijklmnopqrs"});

    // The same sheet is opened again to show that the password of the first round is gone, and
    // that cancelling adds no second join.
    sheet.beginSheetModalForWindow(window_.get());
    EXPECT_EQ(sheet.password(), "");
    QTest::mouseClick(&sheet.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(listener.cancelled, 1);
    EXPECT_EQ(listener.joined.size(), 1U);
}

TEST_F(GroupViewsTest, EscapeCancelsTheJoinGroupWindowFromItsField) {
    groups::JoinGroupWindow window(alerts_);
    window.showWindow();
    groups::JoinGroupWindowWidget& view = *window.view();
    ASSERT_TRUE(view.isVisible());
    QTest::keyClicks(&view.groupNameField(), QStringLiteral("rose"));
    // Escape with Shift held must leave the window open; the plain key closes it.
    QTest::keyClick(&view.groupNameField(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(view.isVisible());
    QTest::keyClick(&view.groupNameField(), Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    // No subscribe request went out, although a name had been typed.
    EXPECT_TRUE(subscribeCalls_.empty());
}

TEST_F(GroupViewsTest, TheProgressSheetTurnsWhileItIsUp) {
    // Qt can add the display name to the title a window shows, so it is set before the sheets are
    // built and their widths compared.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
    groups::VXProgressWindowController sheet;
    EXPECT_EQ(sheet.label().text(), "Please Wait...");
    // The window manager shows its whole title; so does the password sheet's.
    EXPECT_GE(sheet.width(), platform::appkit::widthForWholeTitle(sheet));
    groups::VXGroupPasswordWindowController password;
    EXPECT_GE(password.width(), platform::appkit::widthForWholeTitle(password));
    sheet.beginSheetModalForWindow(window_.get());
    EXPECT_TRUE(sheet.isVisible());
    // The animation is tied to the sheet being up: it runs from begin to end and must not go on
    // behind a closed sheet.
    EXPECT_TRUE(sheet.isAnimating());
    sheet.endSheet();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sheet.isAnimating());
}

TEST_F(GroupViewsTest, AnItemShowsItsGroupAsPlainTextAndFollowsItsChanges) {
    Q::Group* const group = makeFoundGroup(7001, "<b>Hikers</b>", 1);
    group->description = "Walks & <i>trails</i>";
    GroupItemView item(window_.get());
    // The test keeps no pointer to the model, so the item has to hold it for the later change to
    // arrive.
    item.setGroupItem(std::make_shared<groups::GroupModel>(group));
    EXPECT_EQ(item.nameView().fullText(), "<b>Hikers</b>");
    EXPECT_EQ(item.descriptionView().textFormat(), Qt::PlainText);
    EXPECT_EQ(item.descriptionView().fullText(), "Walks & <i>trails</i>");
    // Qt tooltips treat text that looks like HTML as rich text, so the expected value goes through
    // plainToolTip too. Name and description are parted by a line break.
    EXPECT_EQ(item.toolTip(),
              platform::appkit::plainToolTip("<b>Hikers</b>\nWalks & <i>trails</i>"));
    EXPECT_EQ(item.membersView().text(), "1 member");
    EXPECT_FALSE(item.avatarView().pixmap().isNull());

    group->setReportedMemberCount(0);
    group->notifyChanged();
    EXPECT_EQ(item.membersView().text(), "No members");
}

TEST_F(GroupViewsTest, ALongDescriptionShowsTwoWholeLinesAndTheTileTellsAll) {
    Q::Group* const group = makeFoundGroup(7203, "Deutsch lernen", 4);
    group->description = "Fragen zur Grammatik? Hier wird geholfen, jeden Tag und zu jeder "
                         "Uhrzeit, von Leuten aus aller Welt.";
    GroupItemView item(window_.get());
    item.setGroupItem(std::make_shared<groups::GroupModel>(group));
    // The fixed width makes the description too long for two lines. Showing the item and
    // processing events lets the layout settle before anything is measured.
    item.resize(260, item.sizeHint().height());
    item.show();
    QApplication::processEvents();

    const platform::appkit::ElidedLabel& description = item.descriptionView();
    // text() is what the label paints, with its line breaks put in, while the group's description
    // stays whole.
    const QStringList lines = description.text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << description.text().toStdString();
    EXPECT_TRUE(QString::fromStdString(group->description).startsWith(lines[0]));
    // U+2026 is the ellipsis, which marks that the second line was cut.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    for (const QString& line : lines) {
        EXPECT_LE(description.fontMetrics().horizontalAdvance(line),
                  description.contentsRect().width());
    }
    // Both lines fit the label's height: nothing is cut through the middle of a line.
    EXPECT_GE(description.contentsRect().height(), 2 * description.fontMetrics().lineSpacing());
    // The label has no tooltip of its own; the full text is found on the item, together with the
    // name.
    EXPECT_TRUE(description.toolTip().isEmpty());
    EXPECT_EQ(item.toolTip(), "Deutsch lernen\n" + QString::fromStdString(group->description));

    // A short one shows whole.
    group->description = "Kurz.";
    group->notifyChanged();
    EXPECT_EQ(description.text(), "Kurz.");
    EXPECT_EQ(item.toolTip(), "Deutsch lernen\nKurz.");
}

TEST_F(GroupViewsTest, TheMenuOpensThePropertiesAndJoinsWhenOffered) {
    Q::Group* const group = makeFoundGroup(7001, "Hikers", 3);
    std::vector<Q::Group*> opened;
    int joins = 0;
    GroupItemView item(window_.get());
    item.setGroupItem(std::make_shared<groups::GroupModel>(group));
    item.setPropertiesAction([&opened](Q::Group* shown) { opened.push_back(shown); });

    // The caller owns the returned menu, hence the unique_ptr. A menu shows the state at the time
    // of the call, so the test fetches a new one after each change.
    std::unique_ptr<QMenu> menu(item.menuForEvent());
    EXPECT_EQ(menu->title(), "Group Item Menu");
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Properties");
    // Asks for the button's own state: isVisible would be false in any case, as the item itself is
    // not shown here.
    EXPECT_TRUE(item.joinButton().isHidden());
    menu->actions()[0]->trigger();
    EXPECT_EQ(opened, std::vector<Q::Group*>{group});

    // A double click opens nothing.
    QTest::mouseDClick(&item, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1U);

    item.setJoinAction([&joins] { ++joins; });
    menu.reset(item.menuForEvent());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Join");
    menu->actions()[1]->trigger();
    QTest::mouseClick(&item.joinButton(), Qt::LeftButton);
    // One join came from the menu entry and one from the button, so both lead to the same action.
    EXPECT_EQ(joins, 2);

    // Once joined, the menu entry stays in its place but is disabled, like the button.
    item.setJoined(true);
    EXPECT_FALSE(item.joinButton().isEnabled());
    EXPECT_EQ(item.joinButton().text(), "Joined");
    menu.reset(item.menuForEvent());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
}

TEST_F(GroupViewsTest, TheGridHasOneItemPerModelAndOneSelection) {
    groups::GroupCollectionView grid(window_.get());
    std::vector<std::size_t> joined;
    // Set before there are any items; those made later by setContent must still report to it.
    grid.setJoinAction([&joined](std::size_t index) { joined.push_back(index); });
    std::vector<std::shared_ptr<groups::GroupModel>> models;
    for (long long id = 1; id <= 3; ++id) {
        models.push_back(std::make_shared<groups::GroupModel>(makeFoundGroup(id, "g", 0)));
    }
    grid.setContent(models);
    grid.show();
    ASSERT_EQ(grid.count(), 3U);
    // An index past the end gives null, so a caller can ask without checking the count first.
    EXPECT_EQ(grid.item(3), nullptr);

    QTest::mouseClick(grid.item(0), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(grid.item(2), Qt::LeftButton, {}, QPoint(4, 4));
    // Selecting the third item has to clear the first one.
    EXPECT_FALSE(grid.item(0)->selected());
    EXPECT_TRUE(grid.item(2)->selected());

    grid.item(1)->joinButton().click();
    // The action receives the zero-based position in the content, here 1 for the model with id 2.
    EXPECT_EQ(joined, std::vector<std::size_t>{1});

    // New content replaces the old, so a shorter list leaves no items behind.
    grid.setContent({models[0]});
    EXPECT_EQ(grid.count(), 1U);
}

} // namespace
