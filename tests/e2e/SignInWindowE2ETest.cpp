/*
 * Drives the sign-in window's controller against a running chat server, with recorders standing in
 * for its view and its alerts. Filling the form and pressing the button only starts an attempt;
 * its outcome arrives later, through the main queue and through tasks the window hands to the
 * fixture. The test therefore pumps until an alert or a client state shows up, first for a refused
 * password and then for a second try in the same window.
 */
#include "core/api/ApiServices.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/QuietAccountPages.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/account/ServerEntry.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/ServiceEditView.h"
#include "ui/quorvane/app/ServerListEntry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sign-in window's login page against the test chat server: the user types a user name and
// a password and presses Sign In.
class SignInWindowE2E : public connectiontest::SignedInClient {
protected:
    SignInWindowE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here.
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        // No credentials are stored first, so the client does not sign in by itself.
        startClient();
        window_ = account::ServiceEditController::initWithPrimaryService(
            {alerts_, servers_, identity_, profile_, gettingStarted_, facebook_,
             [this](std::function<void()> task) { deferred_.push_back(std::move(task)); }});
        window_->setView(&view_);
        window_->awakeFromNib({0, 1, 2, 3, 4, 5, 6, 7});
    }
    void TearDown() override {
        // The window goes first because the base class destroys the client.
        window_.reset();
        SignedInClient::TearDown();
    }

    void signIn(const char* user, const char* password) {
        window_->existingUserButtonPressed();
        window_->login().form().username = user;
        window_->login().form().password = password;
        window_->OnLoginButton();
    }
    // The main loop's turns, with what the window deferred to them.
    bool pumpUntilDone(const std::function<bool()>& done) {
        return pumpUntil([&] {
            std::vector<std::function<void()>> tasks;
            // A running task may defer another; the swap keeps this loop's iterators valid and
            // leaves the new task for the next turn.
            tasks.swap(deferred_);
            for (auto& task : tasks) {
                task();
            }
            return done();
        });
    }

    ui::RecordingAlertPresenter alerts_;
    app::ServerListEntry servers_;
    e2e::NoIdentityPage identity_;
    e2e::NoProfilePage profile_;
    e2e::NoFirstRunPages gettingStarted_;
    e2e::NoFacebook facebook_;
    e2e::WindowRecord view_;
    std::vector<std::function<void()>> deferred_;
    std::unique_ptr<account::ServiceEditController> window_;
};

TEST_F(SignInWindowE2E, AWrongPasswordBringsTheWindowBackWithTheServersReason) {
    signIn("alice", "wrong");
    EXPECT_FALSE(view_.visible);

    ASSERT_TRUE(pumpUntilDone([&] { return !alerts_.alerts().empty(); }));
    const ui::Alert& alert = alerts_.alerts().front();
    EXPECT_EQ(alert.message.toStdString(), "Sign In Failed");
    EXPECT_EQ(alert.informativeText.toStdString(), "Login incorrect");
    EXPECT_EQ(alert.sheetWindow, &view_);
    EXPECT_TRUE(view_.visible);
    EXPECT_EQ(view_.selected, account::kLoginPage);
    ASSERT_TRUE(pumpUntilState(0));

    // The user types the right password.
    alerts_.answer(0);
    signIn("alice", "secret");
    EXPECT_FALSE(view_.visible);
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_FALSE(view_.visible);
    // The answered alert stays in the record, so a count of one means the second attempt raised
    // none.
    EXPECT_EQ(alerts_.alerts().size(), 1u);
}

} // namespace
