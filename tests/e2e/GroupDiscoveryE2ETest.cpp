// Discovering groups in the program against the demo world of the test chat server: the window
// lists the categories of the web API and the popular groups of the user's language, a category
// pages on with More until no group is left, a name finds its group, and a group found is
// joined.

#include "platform/appkit/ProgressSpinner.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "tests/support/ui/ProgramWindows.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupDiscoveryWidget.h"
#include "ui/quorvane/groups/GroupItemView.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class GroupDiscoveryE2ETest : public e2e::DemoProgramTest {
protected:
    GroupDiscoveryE2ETest() : DemoProgramTest("qv-groupdiscovery") {
        // The categories come from the demo's web API.
        ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    }
    ~GroupDiscoveryE2ETest() override { ui::ServiceHosts::setWebHostOverride({}); }

    // Opens the window from the application's command, as the menu does.
    groups::GroupDiscoveryWidget* openDiscovery() {
        program_->shell().delegate().groupDiscovery();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = dynamic_cast<groups::GroupDiscoveryWidget*>(window)) {
                return found;
            }
        }
        return nullptr;
    }
    // The names the grid shows, in order.
    static QStringList shownNames(const groups::GroupDiscoveryWidget& view) {
        QStringList names;
        const groups::GroupCollectionView& grid = view.resultsCollectionView();
        for (std::size_t index = 0; index < grid.count(); ++index) {
            names.push_back(grid.item(index)->groupItem()->name());
        }
        return names;
    }
    // No search in flight.
    static bool settled(const groups::GroupDiscoveryWidget& view) {
        return !view.progressIndicator().isVisible();
    }
    static QTreeWidgetItem* categoryRow(const groups::GroupDiscoveryWidget& view,
                                        const QString& name) {
        QTreeWidgetItem* categories = view.categoriesOutlineView().topLevelItem(1);
        for (int index = 0; categories != nullptr && index < categories->childCount(); ++index) {
            if (categories->child(index)->text(0) == name) {
                return categories->child(index);
            }
        }
        return nullptr;
    }
};

TEST_F(GroupDiscoveryE2ETest, CategoriesPageOnANameFindsItsGroupAndAGroupFoundIsJoined) {
    ASSERT_TRUE(server_.started());
    startAndSignIn();

    groups::GroupDiscoveryWidget* view = openDiscovery();
    ASSERT_NE(view, nullptr);
    // The categories arrive, "Popular" is chosen and its first page of English groups shows.
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return categoryRow(*view, "Gaming") != nullptr; }));
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return view->resultsCollectionView().count() == 10 && settled(*view); }));
    EXPECT_TRUE(shownNames(*view).contains("Hikers"));
    EXPECT_FALSE(shownNames(*view).contains("Wandern in den Alpen"));
    EXPECT_TRUE(view->moreButton().isEnabled());

    // Gaming: a page of 10, then the rest, then nothing more.
    QTreeWidget& outline = view->categoriesOutlineView();
    QTreeWidgetItem* gaming = categoryRow(*view, "Gaming");
    outline.scrollToItem(gaming);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {},
                      outline.visualItemRect(gaming).center());
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return settled(*view) && shownNames(*view).value(0) == "Indie Game Makers"; }));
    EXPECT_EQ(view->resultsCollectionView().count(), 10U);
    QTest::mouseClick(&view->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return view->resultsCollectionView().count() > 10; }));
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return settled(*view); }));
    const QStringList all = shownNames(*view);
    EXPECT_EQ(all.size(), 12);
    EXPECT_EQ(all.last(), "Arcade Legends");
    // The name with markup is the text the server sent.
    const int marked = static_cast<int>(all.indexOf("<b>x</b> Pixel & Co"));
    ASSERT_GE(marked, 0);
    const groups::GroupItemView* hostile =
        view->resultsCollectionView().item(static_cast<std::size_t>(marked));
    EXPECT_EQ(hostile->nameView().textFormat(), Qt::PlainText);
    EXPECT_EQ(hostile->descriptionView().fullText(), "<script>alert(1)</script> &amp; friends");
    QTest::mouseClick(&view->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(
        qvtest::runEventsUntil([&] { return settled(*view) && !view->moreButton().isEnabled(); }));
    EXPECT_EQ(view->resultsCollectionView().count(), 12U);
    // Groups were found: the list does not say that none were.
    EXPECT_FALSE(view->noResultsLabel().isVisible());

    // A name that no group has: now it says so.
    QTest::keyClicks(&view->searchField(), QStringLiteral("zzqx"));
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return settled(*view) && view->resultsCollectionView().count() == 0 &&
               view->noResultsLabel().isVisible();
    }));
    view->searchField().clear();

    // A name search, without category or language.
    QTest::keyClicks(&view->searchField(), QStringLiteral("retro"));
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return settled(*view) && shownNames(*view) == QStringList{"Retro Console Club"}; }));
    EXPECT_FALSE(view->noResultsLabel().isVisible());

    // Joining it: the group arrives in the user's list and the item says so.
    groups::GroupItemView* retro = view->resultsCollectionView().item(0);
    QTest::mouseClick(&retro->joinButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        groups::GroupItemView* item = view->resultsCollectionView().item(0);
        return item != nullptr && item->joined();
    }));
    EXPECT_EQ(view->resultsCollectionView().item(0)->joinButton().text(), "Joined");
    // The success message is a sheet on the window.
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return view->findChild<QMessageBox*>() != nullptr; }));
}

} // namespace
