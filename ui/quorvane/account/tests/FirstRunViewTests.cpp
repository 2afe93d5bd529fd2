/*
 * Drives the real first-run pages inside a real account window, checking that clicks reach the
 * controller and that its state comes back to the widgets. Language loads wait in a fake, while
 * group searches and joins land in functions the fixture registers with the API. Nothing answers
 * by itself: a test finishes a load or a search by hand, so the state in between can be checked
 * too.
 */
#include "ui/quorvane/account/tests/AccountFixture.h"
#include "ui/quorvane/account/tests/FirstRunFakes.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/CommandRecords.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/GroupSearchRecords.h"
#include "platform/appkit/ProgressSpinner.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/account/FirstRunPagesView.h"
#include "ui/quorvane/account/GettingStartedController.h"
#include "ui/quorvane/account/GettingStartedPage.h"
#include "ui/quorvane/account/ProfilePageController.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/ServiceEditWindowView.h"
#include "ui/quorvane/account/SuggestedGroupsPage.h"
#include "ui/quorvane/groups/GroupCollectionView.h"
#include "ui/quorvane/groups/GroupItemView.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using account::GettingStartedController;

// The account window with its real first-run pages, on fakes for the web API and the profile.
class FirstRunViewTest : public accounttest::AccountFixture {
protected:
    FirstRunViewTest() {
        qvtest::testApplication<QApplication>();
        api::VX_RegisterFunction("Connection/SearchGroups", &searchGroups, this);
        api::VX_RegisterFunction(api::ServiceFunctionName(service_, "GroupSubscribe").c_str(),
                                 &subscribe, this);
        setConnectionState(100);
        account::GettingStartedParts parts{alerts_, languages_, {}, {}, {}, {}, {}, {}};
        parts.newProfile = [this] {
            profiles_.emplace_back();
            return std::make_unique<accounttest::FakeProfile>(profiles_.back());
        };
        // This callback and the next read controller_ and window_ when they are called, not here,
        // so they can be set up before either exists. Neither may run until the constructor has
        // filled both pointers.
        parts.selectPage = [this](int page) { controller_->selectTab(page); };
        parts.sheetWindow = [this] { return window_->windowHandle(); };
        // Built before the account controller, which takes a reference to it; the window in turn
        // needs the account controller.
        firstRun_ = std::make_unique<GettingStartedController>(parts);
        controller_ = std::make_unique<account::ServiceEditController>(account::ServiceEditParts{
            alerts_, servers_, pages_, pages_, *firstRun_, facebook_, nullptr});
        controller_->setService(service_);
        window_ = std::make_unique<account::ServiceEditWindowView>(*controller_, profile_);
        firstRunPages_ =
            std::make_unique<account::FirstRunPagesView>(*firstRun_, window_.get(), window_.get());
        window_->setPage(account::kGettingStartedPage, &firstRunPages_->gettingStartedPage());
        window_->setPage(account::kSuggestedGroupsPage, &firstRunPages_->suggestedGroupsPage());
        controller_->setView(window_.get());
        controller_->awakeFromNib(account::ServiceEditWindowView::builtPages());
        // isVisible() is true only when the widget's window and parents are shown as well, so the
        // visibility checks in the tests depend on this call.
        window_->show();
    }
    // Takes things down from the view inwards: the controller lets go of the window first, the
    // pages go before the window they were given, and the window before the controller it refers
    // to. The found groups are released only when the first-run controller that showed them is
    // gone.
    ~FirstRunViewTest() override {
        controller_->setView(nullptr);
        firstRunPages_.reset();
        window_.reset();
        controller_.reset();
        firstRun_.reset();
        for (Q::Group* group : found_) {
            api::VX_ReleaseGroup(group);
        }
        api::VX_UnregisterFunction("Connection/SearchGroups");
        api::VX_UnregisterFunction(api::ServiceFunctionName(service_, "GroupSubscribe").c_str());
    }

    [[nodiscard]] account::GettingStartedPage& start() const {
        return firstRunPages_->gettingStartedPage();
    }
    [[nodiscard]] account::SuggestedGroupsPage& suggested() const {
        return firstRunPages_->suggestedGroupsPage();
    }
    // The fixture keeps the reference that VX_CreateGroup gave and releases it in the destructor,
    // so a test must not release the group itself.
    Q::Group* foundGroup(long long id, const char* name) {
        Q::Group* const group = api::VX_CreateGroup(nullptr);
        group->id = id;
        group->name = name;
        found_.push_back(group);
        return group;
    }

    accounttest::FakeLanguages languages_;
    // A FakeProfile refers to its record in this vector. Adding another record can move the
    // earlier ones, so only the newest profile may still be used after that.
    std::vector<accounttest::ProfileRecord> profiles_;
    std::unique_ptr<GettingStartedController> firstRun_;
    // The profile page the window builds, never shown here.
    qvtest::FakeWebApiClient webApi_;
    account::ProfilePageController profile_{alerts_, webApi_};
    std::unique_ptr<account::ServiceEditController> controller_;
    std::unique_ptr<account::ServiceEditWindowView> window_;
    std::unique_ptr<account::FirstRunPagesView> firstRunPages_;
    std::vector<api::GroupSearchCommand> searches_;
    std::vector<std::string> subscribed_;

private:
    static std::size_t searchGroups(void* context, void* argument) {
        // The command is copied with its completion, because the test answers the search long
        // after this call has returned.
        static_cast<FirstRunViewTest*>(context)->searches_.push_back(
            *static_cast<api::GroupSearchCommand*>(argument));
        return 1;
    }
    static std::size_t subscribe(void* context, void* argument) {
        static_cast<FirstRunViewTest*>(context)->subscribed_.emplace_back(
            static_cast<api::GroupSubscribeRequest*>(argument)->name);
        return 1;
    }

    std::vector<Q::Group*> found_;
};

TEST_F(FirstRunViewTest, TheGettingStartedControlsReachTheController) {
    firstRun_->loadGettingStarted();
    controller_->selectTab(account::kGettingStartedPage);
    EXPECT_EQ(window_->currentPage(), account::kGettingStartedPage);
    // The load is still unanswered here, so the spinner can be seen running before the answer and
    // stopped after it.
    EXPECT_TRUE(start().languagesProgressIndicator().isVisible());
    languages_.answer(std::vector<account::FirstRunLanguage>{{1, "English", true}, {3, "Deutsch"}});
    EXPECT_FALSE(start().languagesProgressIndicator().isVisible());

    QComboBox& speak = start().iSpeakPopupButton();
    // Three rows: the placeholder, English and Deutsch. English is current because its last field
    // marks it as the device's language. Deutsch, with id 3, is at index 2.
    ASSERT_EQ(speak.count(), 3);
    EXPECT_EQ(speak.currentText(), "English");
    QComboBox& live = start().iLiveInPopupButton();
    auto* const countries = dynamic_cast<QStandardItemModel*>(live.model());
    ASSERT_NE(countries, nullptr);
    EXPECT_EQ(live.itemText(1), "A");
    EXPECT_FALSE(countries->item(1)->isEnabled());
    EXPECT_EQ(live.itemText(2), "Afghanistan");
    EXPECT_TRUE(countries->item(2)->isEnabled());

    // The user picks German, Austria and then both genders in turn.
    speak.setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to bring the new index to the controller.
    emit speak.activated(2);
    live.setCurrentIndex(live.findText("Austria"));
    emit live.activated(live.currentIndex());
    QTest::mouseClick(&start().maleCheckBox(), Qt::LeftButton);
    // The second tick has to clear the first box, since a profile holds one gender. Female is
    // written as 2 below.
    QTest::mouseClick(&start().femaleCheckBox(), Qt::LeftButton);
    EXPECT_FALSE(start().maleCheckBox().isChecked());
    EXPECT_TRUE(start().femaleCheckBox().isChecked());

    QTest::mouseClick(&start().continueButton(), Qt::LeftButton);
    ASSERT_EQ(profiles_.size(), 1U);
    EXPECT_EQ(profiles_[0].language, 3);
    EXPECT_EQ(profiles_[0].hometown, QString("Austria"));
    EXPECT_EQ(profiles_[0].gender, 2);
    EXPECT_EQ(window_->currentPage(), account::kSuggestedGroupsPage);
    ASSERT_EQ(searches_.size(), 1U);
    // The language just written to the profile, id 3, also steers the search for groups.
    EXPECT_EQ(searches_[0].language, 3);
}

TEST_F(FirstRunViewTest, TheSuggestedGroupsPageShowsLoadingGroupsAndFailure) {
    controller_->selectTab(account::kGettingStartedPage);
    QTest::mouseClick(&start().skipButton(), Qt::LeftButton);
    EXPECT_EQ(window_->currentPage(), account::kSuggestedGroupsPage);
    EXPECT_TRUE(suggested().progressIndicator().isVisible());
    EXPECT_TRUE(suggested().loadingLabel().isVisible());
    EXPECT_EQ(suggested().loadingLabel().text(), "Loading...");
    EXPECT_FALSE(suggested().failedLabel().isVisible());

    // A search that finds nothing is shown as a failure, not as an empty grid.
    searches_[0].completion({});
    EXPECT_FALSE(suggested().progressIndicator().isVisible());
    EXPECT_FALSE(suggested().loadingLabel().isVisible());
    EXPECT_TRUE(suggested().failedLabel().isVisible());
    EXPECT_EQ(suggested().failedLabel().text(), "Could not load suggested groups.");

    firstRun_->loadSuggestedGroups();
    // searches_ keeps the first, failed search as well, so the repeated load is number 1.
    searches_[1].completion({foundGroup(11, "Photography Corner"), foundGroup(12, "Night Owls")});
    EXPECT_FALSE(suggested().failedLabel().isVisible());
    groups::GroupCollectionView& grid = suggested().collectionView();
    ASSERT_EQ(grid.count(), 2U);
    // isHidden() looks only at the button's own state, so this holds whether or not the grid has
    // been laid out and shown yet.
    EXPECT_FALSE(grid.item(1)->joinButton().isHidden());

    // Join on a tile sends the group's name, with the progress sheet on the window.
    VX_SERVICEDATA online{};
    // uFlags names the one field of the record that is filled in; the rest stay zero.
    online.uFlags = VX_SERVICEDATA::kOnlineStatus;
    online.nOnlineStatus = 1;
    api::VX_UpdateService(service_, &online);
    // The fixture's subscribe function notes the name but never calls the request's callback, so
    // the join stays open and the progress sheet is still up when it is checked.
    QTest::mouseClick(&grid.item(1)->joinButton(), Qt::LeftButton);
    EXPECT_EQ(subscribed_, std::vector<std::string>{"Night Owls"});
    EXPECT_TRUE(firstRunPages_->progressWindow().isVisible());
    EXPECT_EQ(firstRunPages_->progressWindow().parentWidget(), window_.get());

    QTest::mouseClick(&suggested().continueButton(), Qt::LeftButton);
    EXPECT_EQ(alerts_.alerts().back().message, "All Done");
}

TEST_F(FirstRunViewTest, AfterAJoinTheFocusGoesToContinueWhichReturnPresses) {
    controller_->selectTab(account::kGettingStartedPage);
    QTest::mouseClick(&start().skipButton(), Qt::LeftButton);
    // Three tiles, so that a group that can still be joined follows the second one. Qt moves the
    // focus on when the focused widget is disabled, and the next Join would be a likely place for
    // it to land; a Return there could join a group nobody picked.
    searches_[0].completion({foundGroup(11, "Photography Corner"), foundGroup(12, "Night Owls"),
                             foundGroup(13, "Chess Club")});
    groups::GroupCollectionView& grid = suggested().collectionView();
    ASSERT_EQ(grid.count(), 3U);
    EXPECT_TRUE(suggested().continueButton().isDefault());

    // The user pressed the second tile's Join; the group has come and Join goes grey.
    grid.item(1)->joinButton().setFocus();
    // focusWidget() of the window is used because it also works when the window is not the active
    // one on the test machine.
    ASSERT_EQ(window_->focusWidget(), &grid.item(1)->joinButton());
    // Called on the page directly, without a join through the controller, so subscribed_ stays
    // empty unless the key press below reaches a Join button.
    suggested().showJoined(1);
    EXPECT_FALSE(grid.item(1)->joinButton().isEnabled());
    EXPECT_EQ(window_->focusWidget(), &suggested().continueButton());

    // Return is Continue, not another group's Join.
    QTest::keyClick(window_->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(subscribed_.empty());
    ASSERT_FALSE(alerts_.alerts().empty());
    EXPECT_EQ(alerts_.alerts().back().message, "All Done");
}

} // namespace
