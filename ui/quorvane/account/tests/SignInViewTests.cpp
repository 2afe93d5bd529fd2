/*
 * Drives the account window through its real widgets with simulated clicks and keys, and checks
 * that they reach the controller and come back as visible pages and sheets. The fixture joins
 * controller, profile page and window; a test then starts from the welcome page or prefills the
 * login page. Registration calls are recorded instead of answered, so a test completes each one by
 * hand and can look at the sheets before and after.
 */
#include "ui/quorvane/account/tests/AccountFixture.h"

#include "platform/appkit/WindowTitleWidth.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/account/CaptchaSheet.h"
#include "ui/quorvane/account/PleaseWaitSheet.h"
#include "ui/quorvane/account/ProfilePageController.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/ServiceEditWindowView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using account::ServiceEditWindowView;
using accounttest::AccountFixture;

// Builds the window on top of the account fixture. The window takes references to the controller
// and the profile page, while the controller is given a pointer back to the window, so the order
// of setup and teardown matters.
class SignInViewTest : public AccountFixture {
protected:
    SignInViewTest() {
        // Qt needs its application object before the first widget is made, so this comes before
        // the window.
        qvtest::testApplication<QApplication>();
        // As the program names itself: the sheets' titles carry the name.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
        controller_ = makeWindow();
        window_ = std::make_unique<ServiceEditWindowView>(*controller_, profile_);
        // The controller gets its view before it is woken with the pages the window has built.
        controller_->setView(window_.get());
        controller_->awakeFromNib(ServiceEditWindowView::builtPages());
        window_->show();
    }
    ~SignInViewTest() override {
        // The controller lets go of the window before the window is destroyed, so it is never left
        // with a dangling pointer. The controller goes last because the window was built on a
        // reference to it.
        controller_->setView(nullptr);
        window_.reset();
        controller_.reset();
    }

    // The profile page the window builds, never shown here.
    qvtest::FakeWebApiClient webApi_;
    account::ProfilePageController profile_{alerts_, webApi_};
    std::unique_ptr<account::ServiceEditController> controller_;
    std::unique_ptr<ServiceEditWindowView> window_;
};

TEST_F(SignInViewTest, TheLoginPageControlsDriveTheSignIn) {
    const account::LoginPage& page = window_->loginPage();
    // The login page is reached as a user would reach it, by a click on the welcome page.
    QTest::mouseClick(window_->welcomePage().existingUserButton, Qt::LeftButton);
    EXPECT_EQ(window_->currentPage(), account::kLoginPage);
    EXPECT_TRUE(window_->backButton().isVisible());
    EXPECT_FALSE(window_->helpButton().isVisible());

    QTest::keyClicks(page.usernameTextField, "Jo.Smith");
    QTest::keyClicks(page.passwordTextField, "secret");
    QTest::keyClicks(page.debugServer, "127.0.0.1:5222");
    // The form already holds the name before the button is pressed, so the fields pass on their
    // text while it is typed.
    EXPECT_EQ(controller_->login().form().username, "Jo.Smith");

    // Remember-me off takes automatic sign-in with it; automatic sign-in on brings it back.
    ASSERT_TRUE(page.rememberSwitch->isChecked());
    // A click toggles the switch, so the assertion above makes sure that this one turns it off.
    QTest::mouseClick(page.rememberSwitch, Qt::LeftButton);
    EXPECT_FALSE(page.signInAutoSwitch->isChecked());
    QTest::mouseClick(page.signInAutoSwitch, Qt::LeftButton);
    EXPECT_TRUE(page.rememberSwitch->isChecked());

    // Labels come from the text table, not as their keys.
    EXPECT_EQ(page.loginButtonCell->text(), "Sign In");
    // This one click must store the digest, split the typed server into host and port 5222, go
    // online and hide the window.
    QTest::mouseClick(page.loginButtonCell, Qt::LeftButton);

    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>{1});
    EXPECT_EQ(accountUserName(), "jo.smith");
    EXPECT_EQ(storedDigest(), md5Hex("secret"));
    EXPECT_EQ(servers_.host, "127.0.0.1");
    EXPECT_EQ(servers_.port, 5222);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(SignInViewTest, ReturnPressesTheLoginPagesDefaultButton) {
    // Prefilling fills in the fields without a walk through the welcome page.
    controller_->prefillSignIn({QString("jo"), QString("pw"), std::nullopt});
    EXPECT_EQ(window_->loginPage().usernameTextField->text(), "jo");
    EXPECT_TRUE(window_->loginPage().loginButtonCell->isDefault());

    // The key goes to the password field and not to the button, so it signs in only if Return is
    // passed on to the default button.
    QTest::keyClick(window_->loginPage().passwordTextField, Qt::Key_Return);

    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>{1});
}

TEST_F(SignInViewTest, RegistrationShowsItsSheetsAndTheCaptchaAnswerGoesBack) {
    QTest::mouseClick(window_->welcomePage().newUserButton, Qt::LeftButton);
    const account::RegistrationPage& page = window_->registrationPage();
    EXPECT_FALSE(page.registerDescriptionHeaderField->text().isEmpty());
    QTest::keyClicks(page.registerUsernameTextField, "newbie");
    QTest::keyClicks(page.registerPasswordTextField, "pw");
    QTest::keyClicks(page.registerPasswordConfirmField, "pw");
    QTest::mouseClick(page.registerButtonCell, Qt::LeftButton);

    // Must hold before front() is used below. The call stays unanswered for now, which keeps the
    // please-wait sheet open and animated.
    ASSERT_EQ(registerCalls_.size(), 1u);
    EXPECT_TRUE(window_->pleaseWaitSheet().isVisible());
    EXPECT_TRUE(window_->pleaseWaitSheet().isAnimating());

    // Answering the call this way asks for a captcha: the please-wait sheet has to give way to the
    // captcha sheet. The data is deliberately no image.
    accounttest::completeRegistration(registerCalls_.front(), 1, "not a picture");
    EXPECT_FALSE(window_->pleaseWaitSheet().isVisible());
    account::CaptchaSheet& captcha = window_->captchaSheet();
    ASSERT_TRUE(captcha.isVisible());
    // A picture that cannot be read leaves a note, shown as plain text.
    EXPECT_EQ(captcha.imageView().textFormat(), Qt::PlainText);

    QTest::keyClicks(&captcha.answerField(), "x7k2");
    QTest::mouseClick(&captcha.continueButton(), Qt::LeftButton);

    EXPECT_FALSE(captcha.isVisible());
    // The answer leads to a second registration call, and the waiting starts again because that
    // call is not completed.
    EXPECT_EQ(registerCalls_.size(), 2u);
    EXPECT_TRUE(window_->pleaseWaitSheet().isVisible());
    // The window manager shows the sheet's whole title.
    EXPECT_GE(window_->pleaseWaitSheet().width(),
              platform::appkit::widthForWholeTitle(window_->pleaseWaitSheet()));
}

TEST_F(SignInViewTest, CancelEscapeAndTheCloseButtonGiveTheCaptchaUp) {
    QTest::mouseClick(window_->welcomePage().newUserButton, Qt::LeftButton);
    const account::RegistrationPage& page = window_->registrationPage();
    QTest::keyClicks(page.registerUsernameTextField, "newbie");
    QTest::keyClicks(page.registerPasswordTextField, "pw");
    QTest::keyClicks(page.registerPasswordConfirmField, "pw");
    account::CaptchaSheet& captcha = window_->captchaSheet();
    EXPECT_EQ(captcha.cancelButton().text(), "Cancel");

    // Three ways to dismiss the sheet: its button, the Escape key and closing the window. The
    // lambdas have different types, so std::function lets them share an array.
    const std::function<void(account::CaptchaSheet&)> ways[] = {
        [](account::CaptchaSheet& sheet) {
            QTest::mouseClick(&sheet.cancelButton(), Qt::LeftButton);
        },
        [](account::CaptchaSheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); },
        [](account::CaptchaSheet& sheet) { sheet.close(); },
    };
    for (const auto& giveUp : ways) {
        // The fields are filled only once, before the loop. Every round registers again with them,
        // which works only if giving up leaves them as they were.
        QTest::mouseClick(page.registerButtonCell, Qt::LeftButton);
        ASSERT_FALSE(registerCalls_.empty());
        // Calls add up over the rounds, so the newest one is at the back.
        accounttest::completeRegistration(registerCalls_.back(), 1, "picture");
        ASSERT_TRUE(captcha.isVisible());

        giveUp(captcha);

        EXPECT_FALSE(captcha.isVisible());
        // Both the sheet and the controller's own state must say that the captcha is gone.
        EXPECT_FALSE(controller_->captchaVisible());
        EXPECT_FALSE(window_->pleaseWaitSheet().isVisible());
        EXPECT_EQ(window_->currentPage(), account::kRegistrationPage);
        EXPECT_EQ(page.registerUsernameTextField->text(), "newbie");
    }
    // One call for each way of giving up: dismissing the captcha sends no further registration.
    EXPECT_EQ(registerCalls_.size(), 3u);
    EXPECT_TRUE(alerts_.alerts().empty());
}

} // namespace
