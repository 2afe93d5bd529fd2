/*
 * Drives the group discovery window with real mouse and key events and checks both what it shows
 * and what it asks for. The fixture puts its own function in place of "Connection/SearchGroups"
 * and keeps each command, so a test plays the server by calling a stored completion when it suits.
 * The category list comes through a fake web client in the same manner. A test usually opens the
 * window, answers the search that opening made, then clicks or types and looks at the next entry
 * in searches_.
 */
#include "ui/quorvane/groups/tests/GroupsFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiVariables.h"
#include "core/api/Group.h"
#include "core/api/GroupSearchRecords.h"
#include "platform/appkit/ElidedLabel.h"
#include "platform/appkit/ProgressSpinner.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupDiscoveryController.h"
#include "ui/quorvane/groups/GroupDiscoveryWidget.h"
#include "ui/quorvane/groups/GroupDiscoveryWindow.h"
#include "ui/quorvane/groups/GroupItemView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

class GroupDiscoveryWidgetTest : public groupstest::GroupsFixture {
protected:
    // The state has to be set before a test opens the window: at 100 it loads, at 0 it shows "Not
    // Connected". The fixture itself is registered as the context, which search() casts back.
    GroupDiscoveryWidgetTest() {
        qvtest::testApplication<QApplication>();
        api::VX_SetVariableInt("connection.state", 100);
        api::VX_RegisterFunction("Connection/SearchGroups", &search, this);
    }
    // The registration holds a pointer to this fixture, so it must go before searches_ is
    // destroyed. A destructor's body runs ahead of its members' destruction, which gives that
    // order.
    ~GroupDiscoveryWidgetTest() override { api::VX_UnregisterFunction("Connection/SearchGroups"); }

    // Nothing is answered here. The command is copied out of the argument, so its completion can
    // be called long after this call has returned, and the search counts as pending until then.
    static std::size_t search(void* context, void* argument) {
        static_cast<GroupDiscoveryWidgetTest*>(context)->searches_.push_back(
            *static_cast<const api::GroupSearchCommand*>(argument));
        return 1;
    }
    // Opens the window and loads a category list whose one name is markup.
    groups::GroupDiscoveryWidget& open() {
        // Showing comes first because it makes the web request that the next statement answers.
        window_.showWindow();
        web_.replyBody(R"([{"name":"categories","value":[{"name":"category","value":)"
                       R"({"category_id":12,"name":"<b>Gaming</b> & more"}}]}])");
        return *window_.view();
    }

    qvtest::FakeWebApiClient web_;
    std::vector<Q::Group*> opened_;
    groups::GroupDiscoveryWindow window_{alerts_, web_, [] { return std::int64_t{1}; },
                                         [this](Q::Group* group) { opened_.push_back(group); }};
    std::vector<api::GroupSearchCommand> searches_;
};

TEST_F(GroupDiscoveryWidgetTest, TheOutlineShowsHeadingsThatCannotBeChosenAndNamesAsText) {
    groups::GroupDiscoveryWidget& view = open();
    QTreeWidget& outline = view.categoriesOutlineView();
    EXPECT_EQ(view.windowTitle(), "Discover Groups");
    ASSERT_EQ(outline.topLevelItemCount(), 2);
    QTreeWidgetItem* recommendations = outline.topLevelItem(0);
    QTreeWidgetItem* categories = outline.topLevelItem(1);
    EXPECT_EQ(recommendations->text(0), "Recommendations");
    EXPECT_FALSE(recommendations->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(recommendations->isExpanded());
    // The label must equal the raw name, tags and ampersand included; a label that interpreted
    // markup or stripped it would fail here.
    ASSERT_EQ(categories->childCount(), 1);
    EXPECT_EQ(categories->child(0)->text(0), "<b>Gaming</b> & more");
    // "Popular" was chosen on opening.
    EXPECT_TRUE(recommendations->child(0)->isSelected());
    ASSERT_EQ(searches_.size(), 1U);
    EXPECT_EQ(searches_[0].category, 0);
    EXPECT_EQ(searches_[0].language, 1);

    // A click on a category searches it; one on a heading changes nothing.
    const QRect heading = outline.visualItemRect(categories);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, heading.center());
    EXPECT_EQ(searches_.size(), 1U);
    // The first search is answered before the next click, since a new search can be held back
    // while one is pending, as the typing test shows. The click then carries 12, the category_id
    // from the reply in open().
    searches_[0].completion({});
    const QRect gaming = outline.visualItemRect(categories->child(0));
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, gaming.center());
    ASSERT_EQ(searches_.size(), 2U);
    EXPECT_EQ(searches_[1].category, 12);
}

TEST_F(GroupDiscoveryWidgetTest, AWindowFirstOpenedOfflineGetsItsCategoriesOnceConnected) {
    // Overrides the 100 set by the constructor, so this first showing is refused: one alert, a
    // hidden view and no web request.
    api::VX_SetVariableInt("connection.state", 0);
    window_.showWindow();
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts()[0].message, "Not Connected");
    alerts_.answer(0);
    EXPECT_FALSE(window_.view()->isVisible());
    EXPECT_TRUE(web_.calls().empty());

    api::VX_SetVariableInt("connection.state", 100);
    window_.showWindow();
    ASSERT_EQ(web_.calls().size(), 1U);
    // Showing the window again must not fetch the list twice. No reply was given in this test, so
    // the two headings do not depend on a loaded list either.
    window_.showWindow();
    EXPECT_EQ(web_.calls().size(), 1U);
    EXPECT_EQ(window_.view()->categoriesOutlineView().topLevelItemCount(), 2);
    EXPECT_EQ(alerts_.alerts().size(), 1U);
}

TEST_F(GroupDiscoveryWidgetTest, ResultsFillTheGridMorePagesOnAndPropertiesOpensTheGroup) {
    groups::GroupDiscoveryWidget& view = open();
    EXPECT_TRUE(view.progressIndicator().isVisible());
    std::vector<Q::Group*> page;
    for (int i = 0; i < 10; ++i) {
        page.push_back(makeFoundGroup(100 + i, "Group", 2));
    }
    // The name is changed before the page is handed over, so the item is built with markup and an
    // entity in its name.
    page[0]->name = "<script>alert(1)</script> &amp;";
    searches_[0].completion(page);
    EXPECT_FALSE(view.progressIndicator().isVisible());
    groups::GroupCollectionView& grid = view.resultsCollectionView();
    ASSERT_EQ(grid.count(), 10U);
    // Shown and laid out at once, two to a row.
    EXPECT_TRUE(grid.isVisible());
    EXPECT_TRUE(grid.item(9)->isVisible());
    // Item 1 stands right of item 0 at the same height, and item 2 starts the next row directly
    // under item 0, which together prove two columns.
    EXPECT_GT(grid.item(1)->x(), grid.item(0)->x());
    EXPECT_EQ(grid.item(1)->y(), grid.item(0)->y());
    EXPECT_GT(grid.item(2)->y(), grid.item(0)->y());
    EXPECT_EQ(grid.item(2)->x(), grid.item(0)->x());
    EXPECT_TRUE(grid.item(0)->joinButton().isVisibleTo(grid.item(0)));
    EXPECT_TRUE(view.moreButton().isEnabled());
    EXPECT_FALSE(view.noResultsLabel().isVisible());

    QTest::mouseClick(&view.moreButton(), Qt::LeftButton);
    ASSERT_EQ(searches_.size(), 2U);
    // The offset is the number of results already shown, 10, so the next page starts after them.
    // The empty page that follows ends the paging and disables the button.
    EXPECT_EQ(searches_[1].offset, 10);
    searches_[1].completion({});
    EXPECT_EQ(grid.count(), 10U);
    // The ten shown stay, and the window does not say that none were found.
    EXPECT_FALSE(view.noResultsLabel().isVisible());
    EXPECT_FALSE(view.moreButton().isEnabled());

    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(grid.item(3)->menuForEvent());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions()[0]->text(), "Properties");
    menu->actions()[0]->trigger();
    // Compared by pointer: the window must pass on the very group it was given for that item, here
    // the one with id 103.
    EXPECT_EQ(opened_, std::vector<Q::Group*>{page[3]});
}

TEST_F(GroupDiscoveryWidgetTest, TypingANameSearchesItAndClearingTheFieldEmptiesTheGrid) {
    groups::GroupDiscoveryWidget& view = open();
    // The opening search must be finished first, or the typed name would wait behind it.
    searches_[0].completion({makeFoundGroup(1, "Hikers", 4)});
    QTest::keyClicks(&view.searchField(), QStringLiteral("hi"));
    // "h" went out; "hi" waits for its answer.
    ASSERT_EQ(searches_.size(), 2U);
    EXPECT_EQ(searches_[1].name, "h");
    // Answering "h" is what releases "hi". A typed name is searched with language 0, unlike
    // "Popular", which uses 1.
    searches_[1].completion({});
    ASSERT_EQ(searches_.size(), 3U);
    EXPECT_EQ(searches_[2].name, "hi");
    EXPECT_EQ(searches_[2].language, 0);
    // Clearing empties the grid at once and sends nothing, even though the search for "hi" is
    // still unanswered.
    view.searchField().clear();
    EXPECT_EQ(view.resultsCollectionView().count(), 0U);
    EXPECT_EQ(searches_.size(), 3U);
    // The outline chose nothing meanwhile: "Popular" searches again.
    EXPECT_TRUE(view.categoriesOutlineView().selectedItems().isEmpty());
    // The late answer is delivered so that no search is pending when "Popular" is clicked.
    searches_[2].completion({});
    QTreeWidget& outline = view.categoriesOutlineView();
    QTreeWidgetItem* popular = outline.topLevelItem(0)->child(0);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {},
                      outline.visualItemRect(popular).center());
    ASSERT_EQ(searches_.size(), 4U);
    EXPECT_EQ(searches_[3].name, "");
    EXPECT_EQ(searches_[3].language, 1);
}

} // namespace
