/*
 * Drives the contact and group list widgets as a user would, with key presses, double clicks,
 * right clicks and the back button, and checks what they then show. The accounts, groups and
 * timers come from ListFixture, so groups and members are set up before the page or widget that
 * reads them. Where a list is built or rebuilt through the main loop, the test pumps it before
 * looking at rows. Time moves only when a test advances it. Model indexes are asked for afresh
 * after a rebuild, since an old QModelIndex is not valid across a change of the model.
 */
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/lists/contacts/ContactListCellView.h"
#include "ui/quorvane/lists/contacts/ContactListItem.h"
#include "ui/quorvane/lists/contacts/ContactListModel.h"
#include "ui/quorvane/lists/contacts/ContactListOutlineView.h"
#include "ui/quorvane/lists/contacts/ContactListPages.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"
#include "ui/quorvane/lists/contacts/ContactListWidget.h"
#include "ui/quorvane/lists/contacts/GroupListWidget.h"
#include "ui/quorvane/lists/contacts/tests/ListFixture.h"
#include "ui/quorvane/lists/menus/MnuContact.h"
#include "ui/quorvane/lists/menus/MnuGroup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace liststest {
namespace {

class ListWidgetTest : public ListFixture {
protected:
    // Qt needs a QApplication before the first widget is made. Asking for it here puts it ahead of
    // every test body.
    ListWidgetTest() { (void)qvtest::testApplication<QApplication>(); }

    // sendEvent delivers the event before it returns, so a check right after a press sees its
    // effect, and the event may live on the stack.
    static void press(QWidget& widget, int key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&widget, &event);
    }

    // Gives the raw action texts, so an ampersand meant to be seen appears doubled in them, and
    // separators show as "-".
    static QStringList actionTitles(const QMenu& menu) {
        QStringList titles;
        for (const QAction* action : menu.actions()) {
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return titles;
    }

    // Held by the fixture so that it outlives the pages and widgets, which are locals of the test
    // bodies.
    lists::MenuServices menus_;
};

// The nickname holds both markup and an ampersand, so a view that read either as formatting would
// show something else than the model's text.
TEST_F(ListWidgetTest, ContactsPageTypesIntoItsSearchBoxAsPlainText) {
    Q::Group* contacts = group(0);
    addMember(contacts, contact(1, "<b>a&b</b>"));
    addMember(contacts, contact(2, "carl"));
    lists::ContactsPage page(menus_);
    auto* widget = static_cast<lists::ContactListWidget*>(page.view());
    widget->resize(300, 400);
    widget->show();
    pump();
    lists::ContactListOutlineView& outline = *widget->outlineView();
    // Both contacts have the fixture's default online status of 1 and so share one section, which
    // is open without a click.
    EXPECT_EQ(outline.model()->rowCount(), 1);
    EXPECT_TRUE(outline.isExpanded(outline.model()->index(0, 0)));
    EXPECT_EQ(outline.model()->index(0, 0, outline.model()->index(0, 0)).data().toString(),
              QStringLiteral("<b>a&b</b>"));

    // Two presses build the term "<b". It matches "<b>a&b</b>" but not "carl", so the section goes
    // from two rows to one.
    press(outline, Qt::Key_Less, QStringLiteral("<"));
    press(outline, Qt::Key_B, QStringLiteral("b"));
    EXPECT_TRUE(widget->searchView()->isVisible());
    // A QLabel left to detect its format could take typed text for markup; plain text shows each
    // character as typed.
    EXPECT_EQ(widget->searchLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(widget->searchLabel()->text(), QStringLiteral("<b"));
    EXPECT_EQ(outline.model()->rowCount(outline.model()->index(0, 0)), 1);
    // The arrows do not move the selection or change the term.
    press(outline, Qt::Key_Down);
    EXPECT_EQ(page.controller().searchTerm(), QStringLiteral("<b"));

    // Escape routed from the main window.
    ASSERT_NE(page.contactListController(), nullptr);
    // Clearing the term must both hide the search box and bring back the row it had filtered out.
    page.contactListController()->clearSearchTerm();
    EXPECT_FALSE(widget->searchView()->isVisible());
    EXPECT_EQ(outline.model()->rowCount(outline.model()->index(0, 0)), 2);
}

// The different online statuses, 1 for ann and 0 for ben, give two sections, so one can be
// collapsed while the other stays open as the comparison.
TEST_F(ListWidgetTest, CollapsingASectionSurvivesARebuild) {
    Q::Group* contacts = group(0);
    addMember(contacts, contact(1, "ann", 1));
    addMember(contacts, contact(2, "ben", 0));
    lists::ContactsPage page(menus_);
    auto* widget = static_cast<lists::ContactListWidget*>(page.view());
    widget->show();
    pump();
    lists::ContactListOutlineView& outline = *widget->outlineView();
    outline.collapse(outline.model()->index(1, 0));

    // The search makes the source work out its sections again. The user's collapsed section must
    // stay closed, and the rebuild must not close the open one either.
    page.controller().dataSource()->search(QString());
    pump();
    EXPECT_TRUE(outline.isExpanded(outline.model()->index(0, 0)));
    EXPECT_FALSE(outline.isExpanded(outline.model()->index(1, 0)));
}

TEST_F(ListWidgetTest, RightClickSelectsTheRowAndMakesItsMenu) {
    Q::Group* room = group(4, "A&B club");
    addMember(room, contact(1, "ann"));
    addMember(room, contact(2, "ben"));
    lists::ContactListController controller(4);
    lists::ContactListWidget widget(controller, menus_);
    widget.resize(300, 400);
    widget.show();
    pump();
    lists::ContactListOutlineView& outline = *widget.outlineView();
    // The first section holds the group itself and the second its members, sorted by name, so ben
    // is the second row there, after ann.
    const QModelIndex groupRow = outline.model()->index(0, 0, outline.model()->index(0, 0));
    const QModelIndex ben = outline.model()->index(1, 0, outline.model()->index(1, 0));

    // The caller owns the menu it gets back. The unique_ptr deletes it, and each reset below
    // deletes the one before.
    std::unique_ptr<QMenu> menu(outline.menuForPoint(outline.visualRect(ben).center()));
    ASSERT_NE(dynamic_cast<lists::MnuContact*>(menu.get()), nullptr);
    // The comparison is with the whole selection, so the right click must leave ben as the only
    // selected index.
    EXPECT_EQ(outline.selectionModel()->selectedIndexes(), QModelIndexList{ben});
    menu.reset(outline.menuForPoint(outline.visualRect(groupRow).center()));
    EXPECT_NE(dynamic_cast<lists::MnuGroup*>(menu.get()), nullptr);
    // Section rows and empty space give no menu.
    menu.reset(outline.menuForPoint(outline.visualRect(outline.model()->index(0, 0)).center()));
    EXPECT_EQ(menu, nullptr);
    // A height of 390 in a widget 400 high lies below the last row.
    menu.reset(outline.menuForPoint(QPoint(5, 390)));
    EXPECT_EQ(menu, nullptr);
}

TEST_F(ListWidgetTest, GroupsPageSlidesTheMembersInAndOut) {
    Q::Group* chess = group(1, "chess & go");
    addMember(chess, contact(1, "ann"));
    group(2, "poker");
    lists::GroupsPage page(menus_);
    auto* widget = static_cast<lists::GroupListWidget*>(page.view());
    widget->resize(300, 400);
    widget->show();
    // Until a group is opened the page has no member list, so there is no controller to route
    // Escape to.
    EXPECT_EQ(page.contactListController(), nullptr);
    EXPECT_EQ(widget->tableView()->model()->rowCount(), 2);

    page.controller().doubleClick(0);
    lists::ContactListController* members = page.controller().contactListController();
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(page.contactListController(), members);
    // Qt reads a single ampersand in such a text as a shortcut mark, so "chess & go" has to be set
    // as "chess && go" to show one.
    EXPECT_EQ(widget->navigationTitle()->text(), QStringLiteral("chess && go"));
    EXPECT_FALSE(widget->navigationBackButton()->isHidden());
    lists::ContactListWidget* memberView = widget->memberListWidget(*members);
    ASSERT_NE(memberView, nullptr);
    // The group list already shows the title and the back button, so the member list hides its own
    // bar.
    EXPECT_TRUE(memberView->navigationView()->isHidden());

    page.controller().navigationDropDown();
    ASSERT_NE(widget->groupsMenu(), nullptr);
    EXPECT_EQ(actionTitles(*widget->groupsMenu()),
              (QStringList{QStringLiteral("chess && go"), QStringLiteral("poker")}));
    // The drop-down lists all groups and ticks the one whose members are showing.
    EXPECT_TRUE(widget->groupsMenu()->actions().first()->isChecked());
    widget->groupsMenu()->hide();

    // The page lets go of the member controller at once, but its view is looked for only after a
    // second of fake time, when the slide out is over.
    widget->navigationBackButton()->click();
    EXPECT_EQ(page.contactListController(), nullptr);
    EXPECT_TRUE(widget->navigationBackButton()->isHidden());
    advanceMs(1000);
    EXPECT_EQ(widget->memberListWidget(*members), nullptr);

    std::unique_ptr<QMenu> menu(widget->tableView()->menuForPoint(
        widget->tableView()->visualRect(widget->tableView()->model()->index(1, 0)).center()));
    EXPECT_NE(dynamic_cast<lists::MnuGroup*>(menu.get()), nullptr);
}

TEST_F(ListWidgetTest, CellViewFollowsItsContact) {
    Q::Contact* ann = contact(1, "ann");
    ann->statusMessage = "hello";
    // The member state of 256 is what gives "Awaiting Acceptance" below; it takes the place of the
    // status message "hello".
    auto row = std::make_shared<lists::ContactListItem>(ann, Q::GroupMemberData{256}, nullptr);
    row->setContext(2);
    lists::ContactListCellView cell;
    cell.setObject(row);
    EXPECT_EQ(cell.textLabel()->text(), QStringLiteral("ann"));
    EXPECT_EQ(cell.detailTextLabel()->text(), QStringLiteral("Awaiting Acceptance"));
    EXPECT_FALSE(cell.shouldDimAvatar());

    // The custom nickname wins over the nickname. The cell learns of it through notifyChanged, not
    // from the assignment.
    ann->customNickname = "Annie";
    ann->notifyChanged();
    EXPECT_EQ(cell.textLabel()->text(), QStringLiteral("Annie"));

    // Without an object the cell keeps its last text and stops observing. The contact's name is
    // now "changed", so a label that still says "Annie" proves that the notification did not reach
    // the cell.
    cell.setObject(nullptr);
    ann->nickname = "changed";
    ann->customNickname.clear();
    ann->notifyChanged();
    EXPECT_EQ(cell.textLabel()->text(), QStringLiteral("Annie"));
    // A cell left among the observers would be called after its destruction.
    EXPECT_TRUE(ann->observers().empty() ||
                std::find(ann->observers().begin(), ann->observers().end(),
                          static_cast<Q::ContactableObserver*>(&cell)) == ann->observers().end());
}

} // namespace
} // namespace liststest
