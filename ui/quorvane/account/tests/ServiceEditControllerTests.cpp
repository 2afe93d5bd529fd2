#include "ui/quorvane/account/tests/AccountFixture.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Records.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/SignInSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using account::DefaultButton;
using account::ServiceEditController;
using accounttest::AccountFixture;

class AccountWindowTest : public AccountFixture {
protected:
    // Puts the account online and marks online as the wanted state. Called before openWindow it
    // gives the signed-in tabs; called after the login button it plays the server's consent.
    void signIn() {
        VX_SERVICEDATA update{};
        update.uFlags = VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kDesiredOnlineStatus;
        update.nOnlineStatus = 1;
        update.nDesiredOnlineStatus = 1;
        api::VX_UpdateService(service_, &update);
    }

    std::unique_ptr<ServiceEditController> openWindow() {
        auto window = makeWindow();
        // Pages are dropped and the first one selected here, so settings and sign-in state must be
        // in place before the call. Tests that act earlier use makeWindow directly.
        window->awakeFromNib(kAllPages);
        return window;
    }
};

TEST(AccountPagesTest, PagesThatStayDependOnBeingSignedIn) {
    // The ids 8 and -1 appear in neither result: they are dropped whether or not the user is
    // signed in.
    const std::vector<int> nib = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
    EXPECT_EQ(account::keptPages(nib, true), (std::vector<int>{3, 4}));
    EXPECT_EQ(account::keptPages(nib, false), (std::vector<int>{0, 1, 2, 5, 6, 7}));
    // The order of the input is kept, 4 before 3, and the unknown 9 is left out.
    EXPECT_EQ(account::keptPages({4, 9, 3}, true), (std::vector<int>{4, 3}));
    EXPECT_TRUE(account::keptPages({3, 4}, false).empty());
}

TEST_F(AccountWindowTest, SignedInUserGetsTheIdentityAndProfileTabs) {
    signIn();
    auto window = openWindow();

    EXPECT_EQ(window->pages(), (std::vector<int>{3, 4}));
    EXPECT_EQ(view_.pages, (std::vector<int>{3, 4}));
    EXPECT_TRUE(view_.tabsVisible);
    EXPECT_EQ(window->selectedPage(), account::kIdentityPage);
    EXPECT_EQ(pages_.identityLoaded, 1);
    EXPECT_EQ(pages_.profileScrolled, 1);
    // The profile is scrolled at the start but not loaded; that waits until its tab is selected.
    EXPECT_EQ(pages_.profileLoaded, 0);
    EXPECT_EQ(pages_.identityAwoken, 1);
    EXPECT_FALSE(window->helpButtonVisible());
    EXPECT_FALSE(window->backButtonVisible());
    EXPECT_EQ(view_.centred, 1);
    // The expected beginning is 26 characters long, so left(26) cuts exactly there.
    EXPECT_EQ(view_.registerDescription.left(26), "To use Quorvane you need a");
}

TEST_F(AccountWindowTest, NewUserStartsOnTheWelcomePageWithHelp) {
    // Neither signed in nor a stored user name: that combination leads to the welcome page.
    auto window = openWindow();

    EXPECT_EQ(window->pages(), (std::vector<int>{0, 1, 2, 5, 6, 7}));
    EXPECT_FALSE(view_.tabsVisible);
    EXPECT_EQ(window->selectedPage(), account::kWelcomePage);
    EXPECT_TRUE(window->helpButtonVisible());
    EXPECT_FALSE(window->backButtonVisible());
    EXPECT_EQ(window->defaultButton(), DefaultButton::None);
    // A fresh installation: both switches on.
    EXPECT_TRUE(view_.loginForm.remember);
    EXPECT_TRUE(view_.loginForm.signInAuto);
}

TEST_F(AccountWindowTest, ReturningUserStartsOnTheLoginPage) {
    // The stored name alone makes a returning user, without a password. It is set first because
    // opening the window reads it.
    api::VX_SetSettingString(account::kUserSetting, "jo");
    auto window = openWindow();

    EXPECT_EQ(window->selectedPage(), account::kLoginPage);
    EXPECT_EQ(view_.selected, account::kLoginPage);
    EXPECT_TRUE(window->backButtonVisible());
    EXPECT_FALSE(window->helpButtonVisible());
    EXPECT_EQ(window->defaultButton(), DefaultButton::Login);
    EXPECT_EQ(view_.loginForm.username, "jo");
}

TEST_F(AccountWindowTest, ReturningFacebookUserStartsOnTheWelcomePage) {
    // A name ending in this suffix belongs to a Facebook account. It could not be used in the
    // login form, so the field stays empty and the welcome page comes first.
    api::VX_SetSettingString(account::kUserSetting,
                             ("99" + std::string(account::kFacebookAccountSuffix)).c_str());
    auto window = openWindow();

    EXPECT_EQ(window->selectedPage(), account::kWelcomePage);
    EXPECT_TRUE(view_.loginForm.username.isEmpty());
}

TEST_F(AccountWindowTest, ButtonsAndBackMoveBetweenThePages) {
    auto window = openWindow();

    window->newUserButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kRegistrationPage);
    EXPECT_EQ(window->defaultButton(), DefaultButton::Register);
    EXPECT_TRUE(window->backButtonVisible());
    EXPECT_FALSE(window->helpButtonVisible());

    window->backButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kWelcomePage);
    EXPECT_FALSE(window->backButtonVisible());
    EXPECT_TRUE(window->helpButtonVisible());

    window->helpButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kHelpPage);
    window->backButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kWelcomePage);

    window->existingUserButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kLoginPage);
    EXPECT_EQ(view_.defaultButton, DefaultButton::Login);

    struct Case {
        int from;
        int to;
    };
    // Back has a fixed target for a page and does not retrace the visit: from 7 it goes to 6,
    // which was not shown before, then from 6 to 1 and from 1 to 0.
    for (const Case& row : {Case{7, 6}, Case{6, 1}, Case{1, 0}}) {
        window->selectTab(row.from);
        window->backButtonPressed();
        EXPECT_EQ(window->selectedPage(), row.to) << "back from " << row.from;
    }
}

TEST_F(AccountWindowTest, BackFromAnEditorPageDoesNothing) {
    signIn();
    auto window = openWindow();
    // The back button is hidden on this page, yet the handler can still be called and has to
    // ignore it.
    window->backButtonPressed();
    EXPECT_EQ(window->selectedPage(), account::kIdentityPage);
}

TEST_F(AccountWindowTest, RemovedPagesCannotBeSelected) {
    auto window = openWindow();
    // The profile page was dropped for this signed-out user, so the selection stays put and no
    // load starts.
    window->selectTab(account::kProfilePage);
    EXPECT_EQ(window->selectedPage(), account::kWelcomePage);
    EXPECT_EQ(pages_.profileLoaded, 0);
}

TEST_F(AccountWindowTest, TheProfileLoadsOnceWhateverTheTabSwitching) {
    signIn();
    auto window = openWindow();

    // These are the view's reports of a tab change. The profile is selected twice, but the second
    // time finds it loaded.
    window->tabViewDidSelectPage(account::kProfilePage);
    window->tabViewDidSelectPage(account::kIdentityPage);
    window->tabViewDidSelectPage(account::kProfilePage);

    EXPECT_EQ(pages_.profileLoaded, 1);
    EXPECT_TRUE(window->profileLoaded());
    EXPECT_EQ(window->selectedPage(), account::kProfilePage);
}

TEST_F(AccountWindowTest, ProfileSaveSavesBothPagesAndClosesOnlyWhenTheProfileWasSaved) {
    signIn();
    auto window = openWindow();
    pages_.profileSaves = false;
    window->onProfileSaveButton();
    // The identity page is saved even though the profile fails, so trying again saves it a second
    // time.
    EXPECT_EQ(pages_.identitySaved, 1);
    EXPECT_EQ(pages_.profileSaved, 1);
    EXPECT_EQ(view_.closed, 0);

    pages_.profileSaves = true;
    window->onProfileSaveButton();
    EXPECT_EQ(pages_.identitySaved, 2);
    EXPECT_EQ(view_.closed, 1);
}

TEST_F(AccountWindowTest, FacebookStatesDriveTheProgressSheet) {
    struct Case {
        int state;
        bool progressStays;
        bool closes;
    };
    // The sheet stays for 3, 6, 7 and 8 and goes for the other states listed. Only 11 and 13 also
    // close the window: for 11 the view must count one hide and one close.
    const Case cases[] = {
        {1, false, false}, {2, false, false},  {3, true, false},  {4, false, false},
        {5, false, false}, {6, true, false},   {7, true, false},  {8, true, false},
        {9, false, false}, {10, false, false}, {11, false, true}, {13, false, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.state);
        // Zeroes the counters before the new window writes to them, so the checks can expect 0 or
        // 1 instead of running totals.
        view_ = accounttest::FakeServiceEditView();
        auto window = openWindow();
        // Authorising brings the sheet up, which gives the state under test something to hide or
        // keep.
        facebook_.setState(account::kFacebookAuthorising);
        ASSERT_TRUE(window->progressVisible());

        facebook_.setState(row.state);

        EXPECT_EQ(window->progressVisible(), row.progressStays);
        EXPECT_EQ(view_.progressHidden, row.progressStays ? 0 : 1);
        EXPECT_EQ(view_.closed, row.closes ? 1 : 0);
    }
}

TEST_F(AccountWindowTest, ANewFacebookAccountGoesToTheSuggestedGroups) {
    auto window = openWindow();
    facebook_.setState(account::kFacebookAuthorising);
    facebook_.setState(account::kFacebookCreatedAndConnected);

    EXPECT_FALSE(window->progressVisible());
    EXPECT_FALSE(window->helpButtonVisible());
    // Besides hiding the sheet, this state loads the groups page and moves to it without a button
    // press.
    EXPECT_EQ(pages_.suggestedGroupsLoaded, 1);
    EXPECT_EQ(window->selectedPage(), account::kSuggestedGroupsPage);
}

TEST_F(AccountWindowTest, TheWindowStopsFollowingFacebookWhenItGoes) {
    {
        auto window = openWindow();
        EXPECT_EQ(facebook_.observerCount(), 1u);
    }
    EXPECT_EQ(facebook_.observerCount(), 0u);
    // Nothing is checked after this line: the notification just must not reach the destroyed
    // window.
    facebook_.setState(account::kFacebookAuthorising);
}

TEST_F(AccountWindowTest, FacebookButtonAppliesTheServerOverrideFirst) {
    auto window = openWindow();
    // The typed value is split at the colon into the host and port 8443.
    window->login().form().debugServer = "fb.example:8443";

    window->facebookConnectButtonPressed();

    EXPECT_EQ(servers_.host, "fb.example");
    EXPECT_EQ(servers_.port, 8443);
    EXPECT_EQ(facebook_.authorisations, 1);
}

TEST_F(AccountWindowTest, ProgressGoesWhenTheClientIsOfflineAgainOnTheNextTurn) {
    setConnectionState(40);
    auto window = openWindow();
    // A sign-in state is set and the sheet shown explicitly, so that the drop of the connection is
    // what can take it away.
    facebook_.setState(account::kFacebookSigningIn);
    window->showProgress();

    // The client passes through offline on its way to a reconnect: the sheet stays.
    setConnectionState(0);
    // The check queued by the drop looks at the state when it runs. By then it is 130 and no
    // longer 0, so the sheet stays.
    setConnectionState(130);
    runNextTurn();
    EXPECT_TRUE(window->progressVisible());

    setConnectionState(0);
    // Still visible right after the drop; only the turn that follows hides it.
    EXPECT_TRUE(window->progressVisible());
    runNextTurn();
    EXPECT_FALSE(window->progressVisible());
    EXPECT_EQ(view_.progressHidden, 1);
}

TEST_F(AccountWindowTest, ProgressStaysWhileFacebookRegistersAfterTheDrop) {
    setConnectionState(40);
    auto window = openWindow();
    facebook_.setState(account::kFacebookAuthorising);
    // In this state the account is still being registered, so going offline is a step on the way
    // and not the end of the attempt.
    facebook_.setState(account::kFacebookNoSuchAccount);

    setConnectionState(0);
    runNextTurn();

    EXPECT_TRUE(window->progressVisible());
}

TEST_F(AccountWindowTest, ADeferredCheckAfterTheWindowHasGoneDoesNothing) {
    setConnectionState(40);
    {
        auto window = openWindow();
        window->showProgress();
        // Queues the offline check; the window is then destroyed at the end of the block, before
        // the check has run.
        setConnectionState(0);
    }
    runNextTurn();
    // The view belongs to the fixture and outlives the window, so its counter would show a late
    // call.
    EXPECT_EQ(view_.progressHidden, 0);
}

TEST_F(AccountWindowTest, SignInFromTheLoginPageClosesTheWindow) {
    auto window = openWindow();
    window->existingUserButtonPressed();
    window->login().form().username = "Jo";
    window->login().form().password = "secret";

    window->OnLoginButton();

    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>{1});
    // The window closes as soon as the request for presence 1 is made; no answer has been played
    // here.
    EXPECT_EQ(view_.closed, 1);
}

TEST_F(AccountWindowTest, ASignInTheServerRefusesBringsTheWindowBackWithTheReason) {
    // The account's record as the client writes it once the server has answered.
    struct Outcome {
        const char* name;
        std::int32_t desired;
        const char* reason;
        std::int32_t code;
        const char* shown; // the alert's text; null: no alert
    };
    // A given reason is shown as it is. Without one, a code other than 0 brings the general
    // sentence, and code 0 means that nothing failed, so the window stays silent.
    const Outcome outcomes[] = {
        {"wrong password", 0, "Login incorrect", 6, "Login incorrect"},
        {"refused without a reason", 0, "", 4, "The server did not accept the sign-in."},
        {"the user went offline meanwhile", 0, "", 0, nullptr},
    };
    for (const Outcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.name);
        auto window = openWindow();
        window->existingUserButtonPressed();
        window->login().form().username = "jo";
        window->login().form().password = "wrong";
        window->OnLoginButton();
        ASSERT_EQ(view_.closed, 1);
        // Its owner keeps the closed window for the answer.
        EXPECT_TRUE(window->followingSignIn());
        // The presenter is shared by the rows, so the checks count from here.
        const std::size_t alertsBefore = alerts_.alerts().size();

        VX_SERVICEDATA answer{};
        answer.uFlags = VX_SERVICEDATA::kFailReason | VX_SERVICEDATA::kFailCode |
                        VX_SERVICEDATA::kDesiredOnlineStatus;
        answer.szFailReason = outcome.reason;
        answer.nFailCode = outcome.code;
        answer.nDesiredOnlineStatus = outcome.desired;
        api::VX_UpdateService(service_, &answer);
        // The update only announces the answer; the window acts on it in the next turn.
        runNextTurn();
        // Following ends with the first answer, the silent one included.
        EXPECT_FALSE(window->followingSignIn());

        if (outcome.shown == nullptr) {
            EXPECT_EQ(view_.reopened, 0);
            EXPECT_EQ(alerts_.alerts().size(), alertsBefore);
        } else {
            EXPECT_EQ(view_.reopened, 1);
            EXPECT_EQ(window->selectedPage(), account::kLoginPage);
            // The name is still in the form, so the user can correct the password alone.
            EXPECT_EQ(window->login().form().username, "jo");
            ASSERT_EQ(alerts_.alerts().size(), alertsBefore + 1);
            const ui::Alert& alert = alerts_.alerts().back();
            EXPECT_EQ(alert.message, "Sign In Failed");
            EXPECT_EQ(alert.informativeText, outcome.shown);
            EXPECT_EQ(alert.sheetWindow, &view_);
        }
        // Only the sign-in it started: a later failure says nothing more.
        api::VX_UpdateService(service_, &answer);
        runNextTurn();
        EXPECT_EQ(alerts_.alerts().size(), alertsBefore + (outcome.shown != nullptr ? 1 : 0));
        // The window has to go before its view is replaced, and the next row then starts with
        // counters at zero.
        window.reset();
        view_ = {};
    }
}

TEST_F(AccountWindowTest, ASignInThatSucceedsIsFollowedNoLonger) {
    auto window = openWindow();
    window->existingUserButtonPressed();
    window->login().form().username = "jo";
    window->login().form().password = "secret";
    window->OnLoginButton();
    // The server accepts, which ends the window's interest in this sign-in.
    signIn();

    // Signed on elsewhere later: the home page tells of it, the sign-in window does not.
    VX_SERVICEDATA ghosted{};
    ghosted.uFlags = VX_SERVICEDATA::kFailCode | VX_SERVICEDATA::kDesiredOnlineStatus;
    // A code other than 0 would have brought the general alert had the window still been
    // following, so silence here is telling.
    ghosted.nFailCode = 1;
    ghosted.nDesiredOnlineStatus = 0;
    api::VX_UpdateService(service_, &ghosted);
    runNextTurn();
    EXPECT_EQ(view_.reopened, 0);
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(AccountWindowTest, ARefusalAfterTheWindowHasGoneSaysNothing) {
    auto window = openWindow();
    window->existingUserButtonPressed();
    window->login().form().username = "jo";
    window->login().form().password = "wrong";
    window->OnLoginButton();
    VX_SERVICEDATA refused{};
    refused.uFlags = VX_SERVICEDATA::kFailReason | VX_SERVICEDATA::kFailCode |
                     VX_SERVICEDATA::kDesiredOnlineStatus;
    refused.szFailReason = "Login incorrect";
    refused.nFailCode = 6;
    refused.nDesiredOnlineStatus = 0;
    api::VX_UpdateService(service_, &refused);
    // Destroyed between the refusal and the turn that would report it, so the pending report must
    // find no window and drop out.
    window.reset();
    runNextTurn();
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(AccountWindowTest, AFailedVerifyKeepsTheWindowOpen) {
    auto window = openWindow();
    // Nothing has been filled in, so the check of the form fails and no sign-in starts.
    window->OnLoginButton();
    EXPECT_EQ(view_.closed, 0);
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts().front().sheetWindow, &view_);
}

TEST_F(AccountWindowTest, SwitchChangesReachTheWindow) {
    auto window = openWindow();
    // On a fresh installation both switches are on. Turning Remember off takes automatic sign-in
    // with it, since that needs the remembered password.
    window->OnSwitchChanged(account::LoginPageController::Switch::Remember, false);
    EXPECT_FALSE(view_.loginForm.remember);
    EXPECT_FALSE(view_.loginForm.signInAuto);
}

TEST_F(AccountWindowTest, ProgramValuesFillTheLoginPageSoOnlySignInIsLeft) {
    auto window = makeWindow();
    // Given before awakeFromNib, so the user name counts when the first page is chosen: login
    // rather than welcome, although no user is stored.
    window->prefillSignIn({QString("Tester"), QString("pw"), QString("127.0.0.1:5222")});
    window->awakeFromNib(kAllPages);

    EXPECT_EQ(window->selectedPage(), account::kLoginPage);
    EXPECT_EQ(view_.loginForm.username, "Tester");
    EXPECT_EQ(view_.loginForm.password, "pw");
    EXPECT_EQ(view_.loginForm.debugServer, "127.0.0.1:5222");

    window->OnLoginButton();

    // The account gets the lower-cased name while the form keeps the capital.
    EXPECT_EQ(accountUserName(), "tester");
    EXPECT_EQ(servers_.host, "127.0.0.1");
    EXPECT_EQ(servers_.port, 5222);
    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>{1});
}

TEST_F(AccountWindowTest, APrefillLeavesUnsetValuesAsLoaded) {
    api::VX_SetSettingString(account::kUserSetting, "jo");
    auto window = openWindow();
    // Here the window is already awake, so the password must reach the view at once, while a
    // nullopt leaves the loaded name alone.
    window->prefillSignIn({std::nullopt, QString("pw"), std::nullopt});

    EXPECT_EQ(view_.loginForm.username, "jo");
    EXPECT_EQ(view_.loginForm.password, "pw");
}

TEST_F(AccountWindowTest, LinkButtonsOpenTheServiceAddresses) {
    auto window = openWindow();
    window->onWebsiteButton();
    window->onSupportButton();
    window->onTwitterButton();
    window->onFacebookButton();

    // The view collects the addresses in the order of the calls, so the index tells which button
    // is meant.
    ASSERT_EQ(view_.urls.size(), 4u);
    EXPECT_TRUE(view_.urls[0].startsWith("https://"));
    EXPECT_TRUE(view_.urls[1].contains("autosigninredirect"));
    EXPECT_TRUE(view_.urls[2].startsWith("https://twitter.com/"));
    EXPECT_TRUE(view_.urls[3].startsWith("https://www.facebook.com/"));
}

TEST_F(AccountWindowTest, TheWindowHoldsItsAccount) {
    // Other holders may exist, so the counts are compared with this starting value.
    const std::uint32_t before = api::VX_GetRefCount(service_);
    {
        auto window = makeWindow();
        EXPECT_EQ(window->hService(), service_);
        EXPECT_EQ(api::VX_GetRefCount(service_), before + 1);
        // Setting the account it already holds must leave the count alone; an extra reference
        // would keep it above the starting value after the window has gone.
        window->setService(service_);
        EXPECT_EQ(api::VX_GetRefCount(service_), before + 1);
    }
    EXPECT_EQ(api::VX_GetRefCount(service_), before);
}

} // namespace
