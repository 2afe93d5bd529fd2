// Signing in with Facebook in the program, against the test chat server and the fake of
// the social network (its OAuth dialog in the web engine): a new Facebook user is registered
// with the service and ends signed in on the suggested groups; after a restart (which signed
// out of Facebook) the same user signs in again through the dialog, now known to the service.
// The demo world serves the same, its captcha for new accounts notwithstanding.

#include "core/api/ApiSettings.h"
#include "support/facebook/tests/server/FacebookServerProcess.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ProgramWindows.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/quorvane/account/SignInSettings.h"
#include "ui/quorvane/account/VXFacebookConnectHelper.h"
#include "ui/quorvane/app/QuorvaneProgram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr const char* kFacebookId = "100000123456789";

class FacebookSignInE2ETest : public ::testing::Test {
protected:
    FacebookSignInE2ETest() {
        qvtest::webEngineApplication(&shell::ShellApplication::createApplication);
    }
    ~FacebookSignInE2ETest() override { quit(); }

    void SetUp() override {
        ASSERT_TRUE(chat_->started()) << "the test chat server did not start";
        ASSERT_TRUE(facebook_.started()) << "the fake Facebook did not start";
        facebookPort_ = facebook_.port();
    }

    // The demo world, whose web server stands in for the social network too.
    void useDemoWorld() {
        chat_ = std::make_unique<connectiontest::ChatServerProcess>(QV_DEMO_SERVER_SCRIPT);
        ASSERT_TRUE(chat_->started() && chat_->webPort() != 0) << "the demo did not start";
        facebookPort_ = chat_->webPort();
    }

    void start() {
        shell::CommandLineOptions options;
        options.configDir = QString::fromStdString(folder_.path());
        options.server = ui::ServerOverride{"127.0.0.1", chat_->port()};
        options.facebookHost = ui::ServerOverride{"127.0.0.1", facebookPort_};
        program_ = std::make_unique<app::QuorvaneProgram>(options);
        program_->launch();
    }
    void quit() {
        if (program_ != nullptr) {
            program_->terminate();
            program_.reset();
            QCoreApplication::processEvents();
        }
    }

    [[nodiscard]] QWidget* accountWindow() const { return qvtest::accountWindow(*program_); }
    [[nodiscard]] bool online() const {
        return qvtest::statusTitle(*program_).endsWith(QStringLiteral(" - Online"));
    }
    [[nodiscard]] static int facebookState() {
        return fwk::Singleton<account::VXFacebookConnectHelper>::Instance()->state();
    }
    static QWidget* facebookWindow() {
        for (QWidget* const window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("FacebookBrowser") && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    // The sign-in window's Facebook button, then Allow on the dialog page.
    void signInWithFacebook() {
        ASSERT_TRUE(qvtest::runEventsUntil(
            [this] { return accountWindow() != nullptr && accountWindow()->isVisible(); }));
        auto* button =
            accountWindow()->findChild<QAbstractButton*>(QStringLiteral("facebookConnectButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);

        ASSERT_TRUE(qvtest::runEventsUntil([] { return facebookWindow() != nullptr; }))
            << "state " << facebookState();
        auto* view = facebookWindow()->findChild<QWebEngineView*>(QStringLiteral("webView"));
        ASSERT_NE(view, nullptr);
        // One script at a time: a second one queued behind a click would press Allow again
        // on a slow machine, and the fake would issue a second token. The state is shared
        // with the script's answer, which may come after a failed wait has returned.
        struct Click {
            bool pressed = false;
            bool asking = false;
        };
        const auto click = std::make_shared<Click>();
        ASSERT_TRUE(qvtest::runEventsUntil([&] {
            if (!click->pressed && !click->asking) {
                click->asking = true;
                view->page()->runJavaScript(
                    QStringLiteral("(function () { var b = document.getElementById('allow');"
                                   " if (!b) return false; b.click(); return true; })()"),
                    [click](const QVariant& value) {
                        click->pressed = click->pressed || value.toBool();
                        click->asking = false;
                    });
            }
            return click->pressed;
        }));
    }

    std::string ok(const std::string& reply) {
        EXPECT_EQ(reply.substr(0, 2), "OK") << reply;
        return reply.size() > 3 ? reply.substr(3) : std::string();
    }

    const std::string user_ = kFacebookId + std::string(account::kFacebookAccountSuffix);
    std::unique_ptr<connectiontest::ChatServerProcess> chat_ =
        std::make_unique<connectiontest::ChatServerProcess>();
    facebooktest::FacebookServerProcess facebook_;
    int facebookPort_ = 0;
    qvtest::TempFolder folder_{"qv-facebook-e2e"};
    std::unique_ptr<app::QuorvaneProgram> program_;
};

TEST_F(FacebookSignInE2ETest, ANewUserIsRegisteredThenKnownAfterARestart) {
    start();
    signInWithFacebook();

    // Not known to the service: refused, registered with the token, then signed in.
    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return online() && facebookState() == account::kFacebookCreatedAndConnected;
    })) << "state "
        << facebookState() << ", " << qvtest::statusTitle(*program_).toStdString();
    EXPECT_EQ(ok(chat_->command("REGISTERED")), user_ + ":1");
    EXPECT_EQ(account::readSettingText(account::VXFacebookConnectHelper::kFacebookUserSetting),
              user_);
    EXPECT_EQ(account::readSettingText(account::kUserSetting), user_);
    EXPECT_EQ(facebookWindow(), nullptr);
    // The account window goes on to the first-run pages.
    ASSERT_NE(accountWindow(), nullptr);
    EXPECT_TRUE(accountWindow()->isVisible());

    // Quitting signs out of Facebook: the next start asks the dialog again.
    quit();
    start();
    signInWithFacebook();

    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return online() && facebookState() == account::kFacebookSignedIn;
    })) << "state "
        << facebookState() << ", " << qvtest::statusTitle(*program_).toStdString();
    // Known now: no second registration, and the window has closed.
    EXPECT_EQ(ok(chat_->command("REGISTERED")), user_ + ":1");
    EXPECT_TRUE(accountWindow() == nullptr || !accountWindow()->isVisible());
    EXPECT_EQ(ok(facebook_.command("FBISSUED")).size(),
              2 * (std::string(kFacebookId).size() + 1 + 32) + 1);
}

TEST_F(FacebookSignInE2ETest, TheDemoWorldRegistersItsFacebookUserWithoutACaptcha) {
    useDemoWorld();
    start();
    signInWithFacebook();

    ASSERT_TRUE(qvtest::runEventsUntil([this] {
        return online() && facebookState() == account::kFacebookCreatedAndConnected;
    })) << "state "
        << facebookState() << ", " << qvtest::statusTitle(*program_).toStdString();
    EXPECT_EQ(ok(chat_->command("REGISTERED")), user_ + ":1");
    // The new account bears the Facebook user's name, not its service user name.
    EXPECT_EQ(qvtest::statusTitle(*program_), QStringLiteral("Casey Demo - Online"));
}

} // namespace
