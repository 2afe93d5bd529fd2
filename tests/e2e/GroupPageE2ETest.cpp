// The group page in the program against the demo world of the test chat server: opened from
// the group list's "Properties" menu it shows the group's details from the server's group info
// reply, its place, and its statistics tab; from the page the user leaves the group and joins
// it again; the group list's "Leave" asks first.

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "tests/support/web/PageScript.h"
#include "ui/quorvane/app/GroupPropertiesWindow.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/groups/GroupDetailController.h"
#include "ui/quorvane/groups/GroupDetailWindow.h"
#include "ui/quorvane/groups/GroupStatisticsView.h"
#include "ui/quorvane/lists/contacts/GroupListWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the signed-in program through its widgets and checks both sides of the result. The
// helpers poll for the group's row, build the list's menu at that row and trigger an action by its
// text. The first two tests keep the detail window this opens, read its web pages with scripts and
// answer alerts by button title. The last test works from the list's menu alone and asks the
// server who is a member. Replies arrive through the event loop, so state that depends on them is
// awaited with runEventsUntil.
constexpr long long kHikers = 7001;

class GroupPageE2ETest : public e2e::DemoProgramTest {
protected:
    GroupPageE2ETest() : DemoProgramTest("qv-grouppage") {}

    // The group list of the main window: the one list of groups that has the group.
    static lists::GroupListTableView* groupList(const QString& name) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (auto* list : top->findChildren<lists::GroupListTableView*>()) {
                // The search stops at the first hit, so a size of 1 means the name occurs at least
                // once, not exactly once. It covers only top-level rows of column 0, and an empty
                // model yields no match.
                if (list->model()
                        ->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                Qt::MatchExactly)
                        .size() == 1) {
                    return list;
                }
            }
        }
        return nullptr;
    }

    // The row of the group list that shows the name, with the list's page brought forward so
    // that its rows are laid out.
    static QModelIndex rowNamed(lists::GroupListTableView& list, const QString& name) {
        // Climbs from the list to its top-level window, which itself is left alone. A stack can
        // only switch to its own direct page, so the parent is tested at every level; tab widgets
        // are covered too, as they keep their pages in a stacked widget.
        for (QWidget* child = &list; child->parentWidget() != nullptr;
             child = child->parentWidget()) {
            if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget())) {
                stack->setCurrentWidget(child);
            }
            // isHidden is true only for a widget hidden itself, not for one that is invisible
            // because an ancestor is.
            if (child->isHidden()) {
                child->show();
            }
        }
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            const QModelIndex index = list.model()->index(row, 0);
            if (index.data(Qt::DisplayRole).toString() == name) {
                return index;
            }
        }
        return {};
    }

    // What the list shows, for a failure's message.
    static std::string describe(lists::GroupListTableView* list) {
        if (list == nullptr) {
            return "no group list";
        }
        QString out = QStringLiteral("visible %1, rows:").arg(list->isVisible());
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            out += QLatin1Char(' ') + list->model()->index(row, 0).data().toString();
        }
        return out.toStdString();
    }

    // Opens the group's page through the group list's menu.
    groups::GroupDetailWindow* openFromGroupList(const QString& name, long long id) {
        lists::GroupListTableView* list = nullptr;
        QModelIndex index;
        // Every poll looks up the list and the row afresh, so the index kept is the one from the
        // last poll. A row that is not laid out has an invalid rectangle, and the menu needs a
        // real point inside the row.
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            list = groupList(name);
            index = list != nullptr ? rowNamed(*list, name) : QModelIndex();
            return index.isValid() && list->visualRect(index).isValid();
        })) << describe(list);
        // The ASSERT macros return no value and cannot be used in a function that returns a
        // pointer, so this helper pairs EXPECT with an early null return, and the tests assert on
        // the result.
        if (!index.isValid()) {
            return nullptr;
        }
        // The menu is not popped up; its actions are triggered directly. It is owned here and
        // destroyed on return, after the action has run.
        std::unique_ptr<QMenu> menu(list->menuForPoint(list->visualRect(index).center()));
        EXPECT_NE(menu, nullptr);
        if (menu == nullptr) {
            return nullptr;
        }
        for (QAction* action : menu->actions()) {
            // The whole text is compared, so a label with a mnemonic ampersand would not match.
            if (action->text() == QStringLiteral("Properties")) {
                action->trigger();
            }
        }
        // The cast gives null both when there is no controller for the id and when it is of
        // another type.
        auto* properties = dynamic_cast<app::GroupPropertiesWindow*>(
            program_->shell().delegate().groupPropertiesController(id));
        EXPECT_NE(properties, nullptr);
        return properties != nullptr ? properties->window() : nullptr;
    }

    static QVariant js(QWebEnginePage& page, const QString& script) {
        return qvtest::pageScript(page, script);
    }

    // The page's rows as "caption=text|...".
    static QString rows(QWebEnginePage& page) {
        // A node list has no map of its own, so the array's is borrowed. Rows come in document
        // order, and a page without rows gives an empty string.
        return js(page, QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.row'),"
                                       "function(r){return r.querySelector('label').textContent+"
                                       "'='+r.querySelector('span').textContent;}).join('|')"))
            .toString();
    }

    // Presses the visible alert button with the title, once one is up.
    static bool pressAlertButton(const QString& title) {
        QAbstractButton* found = nullptr;
        const bool shown = qvtest::runEventsUntil([&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* button = qobject_cast<QAbstractButton*>(widget);
                // The group's own window is left out because its join/leave button can carry the
                // same title as an alert's button.
                if (button != nullptr && button->isVisible() && button->text() == title &&
                    button->window()->objectName() != QStringLiteral("GroupProperties")) {
                    found = button;
                    return true;
                }
            }
            return false;
        });
        // The click comes after the wait has ended, so whatever it sets off does not run inside
        // the polling condition.
        if (found != nullptr) {
            found->click();
        }
        return shown;
    }
};

TEST_F(GroupPageE2ETest, TheGroupListsPropertiesShowTheGroupsPage) {
    ASSERT_TRUE(server_.started());
    startAndSignIn();

    groups::GroupDetailWindow* window = openFromGroupList(QStringLiteral("Hikers"), kHikers);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return window->controller().extendedInfoReceived() && window->pageIsCurrent(0) &&
               window->pageIsCurrent(1);
    }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Hikers"));
    // The exact match also fixes the order of the rows. textContent returns decoded text, so the
    // ampersand in the details must read as a plain one; text escaped twice would differ.
    EXPECT_EQ(rows(*window->page(0)),
              QStringLiteral("Group ID=7001|Name=Hikers|Description=Weekend walks and trails|"
                             "Details=Easy and hard trails every weekend; bring water & good "
                             "shoes.|Members=6|Premium=Yes"));
    EXPECT_EQ(window->muteButton().text(), QStringLiteral("Mute"));
    EXPECT_EQ(window->joinLeaveButton().text(), QStringLiteral("Leave"));
    EXPECT_TRUE(window->joinLeaveButton().isEnabled());

    EXPECT_EQ(rows(*window->page(1)), QStringLiteral("Latitude=47.2692|Longitude=11.4041"));
    // Only the inline style's address is checked, so the test does not depend on the map picture
    // loading.
    EXPECT_TRUE(js(*window->page(1), QStringLiteral("document.querySelector('fieldset > div')"
                                                    ".style.backgroundImage"))
                    .toString()
                    .contains(QStringLiteral("/maps/api/staticmap?size=320x140")));

    // The statistics load when their tab is chosen.
    EXPECT_FALSE(window->statisticsView().controller().stats().has_value());
    window->tabs().setCurrentIndex(groups::GroupDetailController::kStatisticsTab);
    groups::GroupStatisticsView& stats = window->statisticsView();
    // The order matters: the script runs only once the loading view is gone and the controller has
    // its numbers. A first heading then shows that the page has been filled.
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return !stats.isShowingLoadingView() && stats.controller().stats().has_value() &&
               js(*stats.page(), QStringLiteral("document.querySelectorAll('h2').length")).toInt() >
                   0;
    }));
    EXPECT_TRUE(js(*stats.page(), QStringLiteral("document.forms[0].textContent"))
                    .toString()
                    .contains(QStringLiteral("users in group Hikers.")));
}

TEST_F(GroupPageE2ETest, TheUserLeavesAndJoinsAgainFromThePage) {
    ASSERT_TRUE(server_.started());
    startAndSignIn();

    groups::GroupDetailWindow* window = openFromGroupList(QStringLiteral("Hikers"), kHikers);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return window->joinLeaveButton().text() == QStringLiteral("Leave"); }));

    // "No" keeps the group.
    window->joinLeaveButton().click();
    // Checked before more events run: the click returns with the question still open, and the
    // button stays disabled until it is answered.
    EXPECT_FALSE(window->joinLeaveButton().isEnabled());
    ASSERT_TRUE(pressAlertButton(QStringLiteral("No")));
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return window->joinLeaveButton().isEnabled(); }));
    // A group that was found must be released again, so each lookup in these tests is paired with
    // a release.
    Q::Group* listed = api::VX_GetGroup(kHikers, false);
    EXPECT_NE(listed, nullptr);
    api::VX_ReleaseGroup(listed);

    // "Yes" leaves it: the server takes the user out and the page offers to join.
    window->joinLeaveButton().click();
    ASSERT_TRUE(pressAlertButton(QStringLiteral("Yes")));
    // All three must hold in the same poll: the group is gone from the client's list, the button
    // offers to join, and it can be pressed again. The pointer is only compared after its release,
    // not followed.
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        Q::Group* group = api::VX_GetGroup(kHikers, false);
        api::VX_ReleaseGroup(group);
        return group == nullptr && window->joinLeaveButton().text() == QStringLiteral("Join") &&
               window->joinLeaveButton().isEnabled();
    }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Hikers"));

    // Join puts the user back; the page shows the group of the list again.
    window->joinLeaveButton().click();
    ASSERT_TRUE(pressAlertButton(QStringLiteral("OK")));
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        Q::Group* group = api::VX_GetGroup(kHikers, false);
        api::VX_ReleaseGroup(group);
        // Compares addresses, not ids: the page must hold the very object that the list now has.
        return group != nullptr && window->controller().pGroup() == group &&
               window->joinLeaveButton().text() == QStringLiteral("Leave");
    }));
}

// The group list's "Leave" asks "Leave group 'Hikers'?" with Cancel the default: Cancel keeps
// the group, "Leave" takes the user out of it on the server.
TEST_F(GroupPageE2ETest, TheGroupListsLeaveAsksFirst) {
    ASSERT_TRUE(server_.started());
    startAndSignIn();
    const auto chooseLeave = [this] {
        lists::GroupListTableView* list = nullptr;
        QModelIndex index;
        EXPECT_TRUE(qvtest::runEventsUntil([&] {
            list = groupList(QStringLiteral("Hikers"));
            index = list != nullptr ? rowNamed(*list, QStringLiteral("Hikers")) : QModelIndex();
            return index.isValid() && list->visualRect(index).isValid();
        })) << describe(list);
        if (!index.isValid()) {
            return;
        }
        const std::unique_ptr<QMenu> menu(list->menuForPoint(list->visualRect(index).center()));
        // ASSERT is allowed here since the lambda returns nothing, but it ends only the lambda;
        // the test itself goes on to wait for the question.
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Leave")) {
                action->trigger();
            }
        }
    };
    const auto question = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Visibility is required because a message box that has been closed can still exist as
            // a hidden widget.
            if (auto* box = qobject_cast<QMessageBox*>(window);
                box != nullptr && box->isVisible()) {
                return box;
            }
        }
        // The cast gives both returns the same type, which the lambda's deduced return type needs.
        return static_cast<QMessageBox*>(nullptr);
    };
    const auto isMember = [this] {
        // Asks the server instead of the client's own list, so a change made only on the client
        // does not count.
        return server_.command("MEMBERS 7001").find("demo:") != std::string::npos;
    };

    chooseLeave();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return (box = question()) != nullptr; }));
    EXPECT_EQ(box->text(), QStringLiteral("Leave group 'Hikers'?"));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
    box->defaultButton()->click();
    // The box may be gone once its button is clicked, so from here on question() is asked again
    // and the old pointer is not used.
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return question() == nullptr; }));
    // Cancel sent nothing: the user is still in the group, here and on the server.
    qvtest::runEventsUntil([] { return false; }, 200);
    // The condition of the wait above is never true, so events run for its full length and a leave
    // request sent by mistake has time to show.
    EXPECT_TRUE(isMember());
    Q::Group* kept = api::VX_GetGroup(kHikers, false);
    EXPECT_NE(kept, nullptr);
    api::VX_ReleaseGroup(kept);

    chooseLeave();
    // The menu's entry of the same name is an action, not a button, so only the question's button
    // can match.
    ASSERT_TRUE(pressAlertButton(QStringLiteral("Leave")));
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return !isMember(); }))
        << server_.command("MEMBERS 7001");
}

} // namespace
