/*
 * Drives the banner and the notification centre's controller on a running client, with notices
 * sent by commands to the server. SetUp creates the account, counts two client events and attaches
 * the banner to a recording host. The test then installs the manager, signs in and opens the
 * centre, and checks what the rows show and what the recording fakes were told.
 */
#include "core/api/ScopedSubscription.h"
#include "core/client/UserNotificationManager.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/quorvane/app/UserNotificationManagerStore.h"
#include "ui/quorvane/notifications/VXNotificationUI.h"
#include "ui/quorvane/notifications/VXNotificationsController.h"
#include "ui/quorvane/notifications/tests/NotificationFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace notificationstest {
namespace {

// The banner and the notification centre's controller on the running client's
// user-notification manager, against the server's notices.
class NotificationCentreE2E : public connectiontest::SignedInClient {
protected:
    void SetUp() override {
        SignedInClient::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would run on a client that never started.
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        clearCache_ = api::ScopedSubscription::Event("notification/received/clearcache",
                                                     [this] { ++cacheClears_; });
        announced_ =
            api::ScopedSubscription::Event("notifications/new", [this] { ++announcements_; });
        banner_ = std::make_unique<notifications::VXNotificationUI>(store_);
        banner_->setHost(&host_);
    }

    // Takes things down in the reverse of their use: the controller holds the banner's raw pointer
    // and goes first, and the manager goes before the base class ends the client.
    void TearDown() override {
        controller_.reset();
        banner_.reset();
        clearCache_.reset();
        announced_.reset();
        manager_.reset();
        SignedInClient::TearDown();
    }

    // Needs the banner from SetUp. On a second call the new controller is built before the old one
    // is destroyed.
    notifications::VXNotificationsController& openCentre() {
        controller_ = std::make_unique<notifications::VXNotificationsController>(store_, actions_,
                                                                                 banner_.get());
        controller_->awakeFromNib(view_);
        return *controller_;
    }

    // Reads through controller_, so openCentre must have been called first.
    [[nodiscard]] std::vector<QString> rowTitles() {
        std::vector<QString> titles;
        auto& source = controller_->dataSource();
        for (int row = 0; row < source.numberOfRows(); ++row) {
            titles.push_back(source.objectValueForRow(row)->text());
        }
        return titles;
    }

    // Declared ahead of banner_ and controller_, which are built on it, so it is destroyed after
    // them.
    app::UserNotificationManagerStore store_;
    RecordingButtonHost host_;
    RecordingLinkActions actions_;
    RecordingWindowView view_;
    std::unique_ptr<notifications::VXNotificationUI> banner_;
    std::unique_ptr<notifications::VXNotificationsController> controller_;
    api::ScopedSubscription clearCache_;
    api::ScopedSubscription announced_;
    int cacheClears_ = 0;
    int announcements_ = 0;

    // The manager under test, made where the test says.
    std::optional<fwk::Singleton<UserNotificationManager>::Installed> manager_;
};

TEST_F(NotificationCentreE2E, ServerNoticesShowInTheCentreAndAClearCacheOrderIsAnnounced) {
    // Sent before the client signs in, so this notice has to be delivered at sign-in. Its creation
    // time of 100 places it below the later one of 200.
    ok(server.command(R"(NOTIFY alice {"title":"welcome","message":"hello","created":100,)"
                      R"("link":"quorvane://group/profile/31","announce":false})"));
    manager_.emplace(std::make_unique<UserNotificationManager>());
    ASSERT_TRUE(signIn());
    // Connecting hides the banner at every state short of signed in; the notices show it.
    ASSERT_TRUE(pumpUntil([this] { return !host_.calls.empty() && host_.calls.back() != "hide"; }));
    EXPECT_EQ(host_.calls.back(), "show animated");

    auto& centre = openCentre();
    EXPECT_EQ(rowTitles(), std::vector<QString>{"welcome"});
    EXPECT_EQ(centre.dataSource().objectValueForRow(0)->caption(), QStringLiteral("hello"));
    centre.doubleClick(0);
    // The link ends in 31, and the recorder notes 0 for a null group, so 31 also shows that a
    // group object was passed.
    EXPECT_EQ(actions_.groupIds, std::vector<std::int64_t>{31});

    ok(server.command(
        R"(NOTIFY alice {"scope":"private","type":9,"title":"clear caches","created":200})"));
    // The announcement waits a second of the client's (fake) time before it polls.
    ASSERT_TRUE(pumpUntil([this] { return announcements_ > 0; }));
    passSeconds(1);
    ASSERT_TRUE(pumpUntil([this] { return view_.reloads > 0; }));
    // The private notice of type 9 raises the clear-cache event once and still gets a row of its
    // own, on top because it is newer.
    EXPECT_EQ(cacheClears_, 1);
    EXPECT_EQ(rowTitles(), (std::vector<QString>{"clear caches", "welcome"}));
    EXPECT_EQ(centre.dataSource().objectValueForRow(0)->imageURL(),
              QStringLiteral("bundle://inline_basket.png"));

    centre.clearAll();
    EXPECT_EQ(view_.closes, 1);
    EXPECT_EQ(store_.notificationCount(), 0);
    EXPECT_TRUE(store_.loadAllNotifications().empty());
    // The store's "notifications/clearall", then the window's own removal.
    ASSERT_GE(host_.calls.size(), 2U);
    // Compares the last two calls only, as signing in has already recorded others. The size check
    // before it must be fatal because end() - 2 needs two elements.
    EXPECT_EQ(std::vector<std::string>(host_.calls.end() - 2, host_.calls.end()),
              (std::vector<std::string>{"hide", "hide animated"}));
}

} // namespace
} // namespace notificationstest
