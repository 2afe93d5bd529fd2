/*
 * Drives the home controller with a fake view and a fake clock, and checks which sections it
 * builds, when it rebuilds them and what a double click on a row does. Changes to variables,
 * events, requests or the account start a delay of 100 ms, after which the data source is rebuilt
 * and the view is told to reload. Tests therefore change something, move the clock and then read
 * the sections or the recorded calls. Rows are fetched again after a rebuild, as it may replace
 * them.
 */
#include "ui/quorvane/lists/home/tests/HomeFixture.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "ui/quorvane/lists/home/AwaitingContacts.h"
#include "ui/quorvane/lists/home/HomeCellLayout.h"
#include "ui/quorvane/lists/home/HomeListDataSource.h"
#include "ui/quorvane/lists/home/HomeListItems.h"
#include "ui/quorvane/lists/home/HomeViewController.h"
#include "ui/quorvane/lists/home/LocationListItem.h"
#include "ui/quorvane/lists/home/ServiceListItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using lists::HomeViewController;
using Calls = std::vector<std::string>;

class HomeListTest : public hometest::HomeFixture {
protected:
    // The view is set before awakeFromNib so that it is there when the controller starts up. The
    // first build is ready on return and is not reported as a reload.
    HomeViewController& makeHome() {
        home_ = std::make_unique<HomeViewController>(homeParts());
        home_->setView(&view_);
        home_->awakeFromNib();
        return *home_;
    }

    [[nodiscard]] std::vector<std::string> sections() const {
        std::vector<std::string> titles;
        for (const QString& title : home_->dataSource()->sections()) {
            titles.push_back(title.toStdString());
        }
        return titles;
    }

    // The first row of a section, still owned by the data source. at() throws for a section that
    // does not exist. Index 0 is the Services section without requests and the Account section
    // with them.
    [[nodiscard]] lists::VXSectionedItem* row(std::size_t section) const {
        return home_->dataSource()->items().at(section)->front().get();
    }

    // Counts over the whole call list, so a test that clears view_.calls also starts this count
    // anew.
    [[nodiscard]] long reloads() const {
        return std::count(view_.calls.begin(), view_.calls.end(), "reload");
    }

    // The controller has to go before view_ and the fixture's timers, both of which it uses.
    ~HomeListTest() override { home_.reset(); }

    hometest::FakeHomeView view_;
    std::unique_ptr<HomeViewController> home_;
};

TEST_F(HomeListTest, SectionsInOrderWithTheFriendRequestCount) {
    makeHome();
    EXPECT_EQ(sections(), (std::vector<std::string>{"Services"}));
    EXPECT_NE(dynamic_cast<lists::ServiceListItem*>(row(0)), nullptr);

    addRequest(11);
    advanceMs(100);
    ASSERT_EQ(sections(), (std::vector<std::string>{"Account", "Services"}));
    auto* requests = dynamic_cast<lists::ContactRequestsItem*>(row(0));
    ASSERT_NE(requests, nullptr);
    EXPECT_EQ(requests->firstLineText(), QStringLiteral("1 Friend Request"));
    EXPECT_TRUE(requests->secondLineText().isEmpty());

    addRequest(12);
    addRequest(13);
    advanceMs(100);
    // The row is looked up again because the pointer taken earlier belongs to the list before this
    // rebuild.
    EXPECT_EQ(dynamic_cast<lists::ContactRequestsItem*>(row(0))->firstLineText(),
              QStringLiteral("3 Friend Requests"));

    location_.shown = true;
    // Setting shown alone tells nobody; this call makes the plugin announce its state.
    location_.updatePluginState();
    advanceMs(100);
    EXPECT_EQ(sections(), (std::vector<std::string>{"Account", "Services", "Location"}));
    EXPECT_NE(dynamic_cast<lists::LocationListItem*>(row(2)), nullptr);
}

TEST_F(HomeListTest, LocationShownAtCreationAppearsInTheFirstBuild) {
    location_.shown = true;
    makeHome();
    EXPECT_EQ(location_.announcements, 1);
    EXPECT_EQ(sections(), (std::vector<std::string>{"Services", "Location"}));
    // The announcement came before the updater: no extra rebuild follows.
    advanceMs(1000);
    EXPECT_EQ(reloads(), 0);
}

TEST_F(HomeListTest, BurstsOfChangesRebuildOnceAfterTheLastAndPluginEventsOnlyOnChange) {
    makeHome();
    // Each change comes 90 ms after the one before and restarts the 100 ms wait. The last is made
    // at 810 ms and the loop ends at 900, so the reload falls due at 910. A wait that was not
    // restarted would have fired at 100 already.
    for (int i = 0; i < 10; ++i) {
        api::VX_SetVariableInt("credits/balance", i + 1);
        advanceMs(90);
    }
    EXPECT_EQ(reloads(), 0);
    advanceMs(10);
    EXPECT_EQ(reloads(), 1);

    // Hidden already: hiding again changes nothing.
    (void)api::VX_EmitEvent("location/hide_plugin", nullptr);
    advanceMs(200);
    EXPECT_EQ(reloads(), 1);
    (void)api::VX_EmitEvent("location/show_plugin", nullptr);
    advanceMs(200);
    (void)api::VX_EmitEvent("location/show_plugin", nullptr);
    advanceMs(200);
    // Two show events add one reload to the earlier one, as the second finds the plugin already
    // shown.
    EXPECT_EQ(reloads(), 2);

    // Each of the other sources asks for a rebuild.
    for (const char* event :
         {"services.changed", "my_profile/user_data/updated", "location/mode_changed"}) {
        SCOPED_TRACE(event);
        const long before = reloads();
        (void)api::VX_EmitEvent(event, nullptr);
        advanceMs(100);
        EXPECT_EQ(reloads(), before + 1);
    }
    const long before = reloads();
    // A change to the account record itself has to cause a rebuild as well, without a named event.
    setMyService(1, 1);
    advanceMs(100);
    EXPECT_EQ(reloads(), before + 1);
}

TEST_F(HomeListTest, LastRequestAnsweredWhileThePageIsOpenClosesIt) {
    addRequest(11);
    HomeViewController& home = makeHome();
    // The request was added before the home was made, so the first row is already the friend
    // request row.
    home.doubleClick(row(0));
    ASSERT_NE(home.awaitingContactsViewController(), nullptr);
    EXPECT_EQ(view_.calls, (Calls{"title Friend Requests", "attach", "slide in"}));

    view_.calls.clear();
    dropRequest(11);
    advanceMs(100);
    EXPECT_EQ(sections(), (std::vector<std::string>{"Services"}));
    // The controller is given up at once, while the view stays attached for the length of the
    // slide.
    EXPECT_EQ(home.awaitingContactsViewController(), nullptr);
    EXPECT_EQ(view_.calls, (Calls{"slide back", "title Services", "reload"}));

    // The page's view goes a second after it slid out.
    advanceMs(900);
    EXPECT_EQ(view_.calls.back(), "reload");
    advanceMs(100);
    EXPECT_EQ(view_.calls.back(), "detach");
}

TEST_F(HomeListTest, BackButtonWithoutAPageDoesNothing) {
    HomeViewController& home = makeHome();
    home.navigationBack();
    EXPECT_TRUE(view_.calls.empty());
}

TEST_F(HomeListTest, ClosingTheHomeWithAPageLeavingTakesThePageAway) {
    addRequest(11);
    HomeViewController& home = makeHome();
    home.doubleClick(row(0));
    // Starts the one-second wait before the detach. Destroying the home during that wait must do
    // the detach at once and leave no timer to fire for a controller that is gone.
    home.navigationBack();
    view_.calls.clear();
    home_.reset();
    EXPECT_EQ(view_.calls, Calls{"detach"});
    EXPECT_EQ(timers_.activeCount(), 0U);
}

TEST_F(HomeListTest, DoubleClickActsOnTheRowsClass) {
    HomeViewController& home = makeHome();
    // Neither this row nor the location row is in the list. They are handed over directly, which
    // shows that the row's class alone decides what happens.
    const auto store = lists::AccountListItem::item();
    lists::LocationListItem locationRow(location_);
    home.doubleClick(store.get());
    home.doubleClick(&locationRow);
    home.doubleClick(nullptr);
    EXPECT_EQ(windows_.calls, (Calls{"store", "location"}));
    EXPECT_TRUE(presenceCalls_.empty());
}

TEST_F(HomeListTest, DoubleClickingTheAccountRowTogglesItOnlineOrOffline) {
    HomeViewController& home = makeHome();
    // One settled status with what a double click asks for. From 0 the account is asked to go to
    // 1; from any of the others tested it is asked for 0, and the Facebook session is logged out
    // too.
    struct Case {
        std::int32_t online;
        std::int32_t asked;
        Calls calls;
    };
    const Case cases[] = {{0, 1, {}},
                          {1, 0, {"facebook logout"}},
                          {2, 0, {"facebook logout"}},
                          {3, 0, {"facebook logout"}},
                          {5, 0, {"facebook logout"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online);
        setMyService(c.online, c.online);
        // Lets the rebuild caused by the status change happen first, so that row(0) is the current
        // row and the lists cleared next hold just the click's effects.
        advanceMs(100);
        presenceCalls_.clear();
        windows_.calls.clear();
        home.doubleClick(row(0));
        ASSERT_EQ(presenceCalls_.size(), 1U);
        EXPECT_EQ(presenceCalls_[0].second, c.asked);
        EXPECT_EQ(windows_.calls, c.calls);
    }
    // Refused: the account window opens.
    setMyService(0, 0);
    advanceMs(100);
    windows_.calls.clear();
    // An answer of 0 from the command counts as a refusal, and the user is then sent to the
    // account window.
    presenceResult_[myService] = 0;
    home.doubleClick(row(0));
    EXPECT_EQ(windows_.calls, Calls{"edit primary"});
}

TEST_F(HomeListTest, StoreRowShowsTheBalance) {
    const auto store = lists::AccountListItem::item();
    EXPECT_EQ(store->firstLineText(), QStringLiteral("Quorvane Store"));
    EXPECT_TRUE(store->secondLineText().isEmpty());
    // Set after the row was made, so the row must read the balance when asked. The amount is above
    // the 32-bit range.
    api::VX_SetVariableInt64("credits/balance", 5'000'000'000LL);
    EXPECT_EQ(store->secondLineText(), QStringLiteral("5000000000 Quorvane Credits"));
    EXPECT_EQ(store->image(), QStringLiteral(":/images/cart.png"));
}

TEST_F(HomeListTest, OutlineDelegateRowsAndCells) {
    using lists::HomeCellKind;
    using lists::HomeListDelegate;
    makeHome();
    // A null item stands for a section's title row, which is lower than an item's row: 18 against
    // 48.
    EXPECT_TRUE(HomeListDelegate::isGroupItem(nullptr));
    EXPECT_EQ(HomeListDelegate::heightOfRowByItem(nullptr), 18);
    EXPECT_EQ(HomeListDelegate::heightOfRowByItem(row(0)), 48);
    EXPECT_EQ(HomeListDelegate::dataCellForItem(nullptr), HomeCellKind::Section);
    EXPECT_EQ(HomeListDelegate::dataCellForItem(row(0)), HomeCellKind::Service);
    EXPECT_EQ(HomeListDelegate::dataCellForItem(lists::AccountListItem::item().get()),
              HomeCellKind::TwoLineImage);
}

TEST_F(HomeListTest, FreedListLeavesItsAccountRowWithoutController) {
    makeHome();
    // A row kept past the list, as a cell may keep it.
    std::shared_ptr<lists::VXSectionedItem> kept = home_->dataSource()->items().at(0)->front();
    home_.reset();
    auto* account = dynamic_cast<lists::ServiceListItem*>(kept.get());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->controller(), nullptr);
    setMyService(1, 1);
    EXPECT_EQ(account->sdCache().nOnlineStatus, 1);
}

// Pure geometry, so it needs neither the fixture nor a view.
TEST(HomeCellLayoutTest, RowsKeepTheirMeasures) {
    const QRectF frame(0, 100, 300, 48);
    const lists::TwoLineCellGeometry two = lists::layoutTwoLineCell(frame, {42, 42}, true, 10);
    // The picture is centred in height: 100 + (48 - 42) / 2 = 103. The text runs from 44 to 10
    // points before the right edge, so it is 300 - 10 - 44 = 246 wide.
    EXPECT_EQ(two.image, QRectF(-2, 103, 42, 42));
    EXPECT_EQ(two.firstLine, QRectF(44, 105, 246, 20));
    EXPECT_EQ(two.secondLine, QRectF(44, 130, 246, 13));

    const lists::TwoLineCellGeometry one = lists::layoutTwoLineCell(frame, {42, 42}, false, 10);
    // A single line is centred too: 100 + (48 - 20) / 2 = 114 instead of 105.
    EXPECT_EQ(one.firstLine, QRectF(44, 114, 246, 20));
    EXPECT_TRUE(one.secondLine.isEmpty());

    // The account row's text stops 6 points before its light.
    const QRectF light = lists::stateLightRect(frame);
    EXPECT_EQ(light, QRectF(272, 113, 22, 22));
    const lists::TwoLineCellGeometry account =
        lists::layoutTwoLineCell(frame, {38, 38}, true, lists::serviceTextRightInset());
    // The light starts at 272, so the text has to end at 266, which makes the inset 34 in a frame
    // 300 wide.
    EXPECT_DOUBLE_EQ(account.firstLine.right(), light.left() - 6);
}

} // namespace
