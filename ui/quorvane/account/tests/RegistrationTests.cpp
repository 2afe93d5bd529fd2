/*
 * Takes a new account through registration without a server. The fixture opens the window on the
 * registration page, and pressing Register stores the credentials and leaves a request in
 * registerCalls_. The test then plays the client's answer by passing that request and a completion
 * code to completeRegistration, which leads to getting started, a captcha round, a repeated
 * attempt or a failure alert. Connection state matters on the way: a first attempt is refused
 * while connected, and a retry waits for offline and a further turn of the event loop.
 */
#include "ui/quorvane/account/tests/AccountFixture.h"

#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "ui/quorvane/account/RegistrationPageController.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/SignInSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using account::RegistrationPageController;
using accounttest::AccountFixture;
using accounttest::completeRegistration;

// Opening of the failure alerts' informative text; the reason is appended to it and may be empty.
const QString kFailureIntro = "Unfortunately we couldn't create your account at this time:\n\n";

class RegistrationTest : public AccountFixture {
protected:
    RegistrationTest() {
        window_ = makeWindow();
        window_->awakeFromNib(kAllPages);
        // With no stored user the window opens on the welcome page, and this button leads from
        // there to the registration page.
        window_->newUserButtonPressed();
    }

    void fill(const char* user, const char* password, const char* confirm) {
        // form() returns a reference, so the assignments land in the controller's own form, as if
        // typed on the page. The alias is declared further down, which is allowed because member
        // bodies see the whole class.
        RegisterFormRef form = window_->registration().form();
        form.username = user;
        form.password = password;
        form.passwordConfirm = confirm;
    }

    // Registers "Mixed.Case" / "secret" as far as the first completion.
    void startRegistering() {
        fill("Mixed.Case", "secret", "secret");
        window_->OnRegisterButton();
        // The count is a total, not a difference, so registerCalls_ has to be empty beforehand;
        // the tests then rely on front() being this request.
        ASSERT_EQ(registerCalls_.size(), 1u);
    }

    // The client's round failed: it empties the account's credentials, as it does.
    void clientEmptiesCredentials() {
        // The name goes from the account and the settings, and the digest from the settings, so a
        // retry that finds them again must have kept them on the window's side.
        setAccountUserName("");
        api::VX_SetSettingString(account::kUserSetting, "");
        api::VX_SetSettingEncrypted(account::kPasswordDigestSetting, "");
    }

    using RegisterFormRef = account::RegisterForm&;
    std::unique_ptr<account::ServiceEditController> window_;
};

TEST_F(RegistrationTest, VerifyNeedsAllThreeFieldsAndAnExactConfirmation) {
    struct Case {
        const char* user;
        const char* password;
        const char* confirm;
        const char* problem;
    };
    // One empty field is enough for the first message. The fourth row differs only in the capital
    // S, so the comparison must respect case. A null problem marks the row that passes.
    const Case cases[] = {
        {"", "secret", "secret", "You must enter a username and password."},
        {"jo", "", "secret", "You must enter a username and password."},
        {"jo", "secret", "", "You must enter a username and password."},
        {"jo", "secret", "Secret", "Password and confirm password must be the same."},
        {"jo", "secret", "secret", nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.user << "/" << row.password << "/" << row.confirm);
        fill(row.user, row.password, row.confirm);
        // Alerts pile up over the rows because the fixture is shared, so a row looks for one more
        // than before rather than for exactly one.
        const std::size_t before = alerts_.alerts().size();

        EXPECT_EQ(window_->registration().Verify(), row.problem == nullptr);

        if (row.problem != nullptr) {
            ASSERT_EQ(alerts_.alerts().size(), before + 1);
            EXPECT_EQ(alerts_.alerts().back().message, "Missing Information");
            EXPECT_EQ(alerts_.alerts().back().informativeText, row.problem);
            EXPECT_EQ(alerts_.alerts().back().sheetWindow, &view_);
        }
    }
}

TEST_F(RegistrationTest, RefusedFieldsChangeNothing) {
    fill("jo", "a", "b");
    window_->OnRegisterButton();
    EXPECT_TRUE(registerCalls_.empty());
    // No value at all, which differs from the empty string that a cancelled captcha leaves behind.
    EXPECT_FALSE(stored(account::kUserSetting).has_value());
    EXPECT_FALSE(window_->progressVisible());
}

TEST_F(RegistrationTest, RegisteringStoresTheLowerCasedUserAndRemembersThePassword) {
    const int resetsBefore = resets_;
    startRegistering();

    // Exactly one reset for the attempt, counted from a reading taken before it because the
    // counter runs for the whole fixture.
    EXPECT_EQ(resets_, resetsBefore + 1);
    EXPECT_EQ(accountUserName(), "mixed.case");
    EXPECT_EQ(stored(account::kUserSetting), "mixed.case");
    // What is remembered is the MD5 digest in hex, not the password as typed.
    EXPECT_EQ(storedDigest(), md5Hex("secret"));
    const api::RegisterRequest& request = registerCalls_.front();
    EXPECT_EQ(request.size, 32u);
    EXPECT_NE(request.callback, nullptr);
    EXPECT_FALSE(request.facebook);
    EXPECT_TRUE(window_->progressVisible());
    EXPECT_EQ(view_.progressShown, 1);
}

TEST_F(RegistrationTest, WhileConnectedNothingIsResetOrStoredAndTheAlertSaysWhy) {
    // The user is signed in and came back to the page from getting started.
    api::VX_SetSettingString(account::kUserSetting, "signed.in");
    setAccountUserName("signed.in");
    const int resetsBefore = resets_;
    registerResult_ = 0;
    setConnectionState(100);
    fill("jo", "secret", "secret");

    window_->OnRegisterButton();

    EXPECT_TRUE(registerCalls_.empty());
    EXPECT_EQ(resets_, resetsBefore);
    EXPECT_EQ(accountUserName(), "signed.in");
    EXPECT_EQ(stored(account::kUserSetting), "signed.in");
    EXPECT_FALSE(window_->progressVisible());
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts().front().message, "Registration Failed");
    EXPECT_EQ(alerts_.alerts().front().informativeText,
              kFailureIntro +
                  "You are still connected. Go offline first, then create the new account.");
}

TEST_F(RegistrationTest, ACaptchaGivenUpEndsTheAttemptAndKeepsTheFields) {
    startRegistering();
    completeRegistration(registerCalls_.front(), RegistrationPageController::kCaptchaRequired,
                         "img");
    ASSERT_TRUE(window_->captchaVisible());
    // Set by hand to a value other than 0, so that the check for 0 further down proves the cancel
    // cleared it.
    api::VX_SetVariableInt("Registration/Captcha/Key", 77);
    window_->registration().form().captchaAnswer = "x7";

    window_->OnCaptchaCancel();

    EXPECT_FALSE(window_->captchaVisible());
    EXPECT_FALSE(window_->progressVisible());
    EXPECT_TRUE(alerts_.alerts().empty());
    // Still the one call from the start: cancelling sends nothing.
    EXPECT_EQ(registerCalls_.size(), 1u);
    EXPECT_EQ(window_->selectedPage(), account::kRegistrationPage);
    // The form keeps the spelling the user typed, while the account got the lower-cased name.
    EXPECT_EQ(window_->registration().form().username, "Mixed.Case");
    EXPECT_EQ(window_->registration().form().password, "secret");
    EXPECT_EQ(window_->registration().form().captchaAnswer, "");
    // Nothing left to sign in with, and the next try asks for a new picture.
    EXPECT_EQ(accountUserName(), "");
    EXPECT_EQ(stored(account::kUserSetting), "");
    EXPECT_EQ(storedDigest(), "");
    EXPECT_EQ(api::VX_GetVariableInt("Registration/Captcha/Key"), 0);

    // The kept fields are enough to start again: the credentials are stored anew from the form and
    // a second request goes out.
    window_->OnRegisterButton();
    EXPECT_EQ(registerCalls_.size(), 2u);
    EXPECT_EQ(accountUserName(), "mixed.case");
    EXPECT_TRUE(window_->progressVisible());
}

TEST_F(RegistrationTest, CreatedAccountMovesToGettingStartedWithAnAlert) {
    startRegistering();
    completeRegistration(registerCalls_.front(), RegistrationPageController::kCreated);

    EXPECT_FALSE(window_->progressVisible());
    // Loading the page and selecting it are separate steps, so both are checked.
    EXPECT_EQ(pages_.gettingStartedLoaded, 1);
    EXPECT_EQ(window_->selectedPage(), account::kGettingStartedPage);
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts().front().message, "Account Created");
    EXPECT_EQ(alerts_.alerts().front().informativeText,
              "Your account has been created, and you have been logged into the Quorvane "
              "network.");
    EXPECT_EQ(alerts_.alerts().front().buttons, QStringList{"OK"});
}

TEST_F(RegistrationTest, CaptchaRoundShowsThePictureAndSendsTheAnswer) {
    startRegistering();
    // Eight signature bytes and the six of "-bytes" make 14. The first byte is not valid UTF-8 on
    // its own, so the picture has to travel as raw bytes to compare equal at the end.
    const std::string picture("\x89PNG\r\n\x1a\n-bytes", 14);
    completeRegistration(registerCalls_.front(), RegistrationPageController::kCaptchaRequired,
                         picture);

    EXPECT_FALSE(window_->progressVisible());
    EXPECT_TRUE(window_->captchaVisible());
    EXPECT_EQ(view_.captchaImage.toStdString(), picture);
    EXPECT_TRUE(alerts_.alerts().empty());

    // No answer has been typed yet, so the button sends nothing and the captcha stays up.
    window_->OnCaptchaButton();
    EXPECT_EQ(registerCalls_.size(), 1u);
    EXPECT_TRUE(window_->captchaVisible());

    // Offline, so the second request can go out at once instead of waiting for a connection to
    // close.
    setConnectionState(0);
    window_->registration().form().captchaAnswer = "x7k2";
    window_->OnCaptchaButton();

    char answer[16] = {};
    (void)api::VX_GetVariableString("Registration/Captcha/Response", answer, sizeof answer);
    // The answer reaches the client through this variable rather than through the form or the
    // request.
    EXPECT_STREQ(answer, "x7k2");
    EXPECT_FALSE(window_->captchaVisible());
    EXPECT_EQ(registerCalls_.size(), 2u);
    EXPECT_TRUE(window_->progressVisible());
}

TEST_F(RegistrationTest, AWrongCaptchaRegistersAgainWithTheSameCredentials) {
    startRegistering();
    // Emptied before the completion arrives, so the second request can succeed only with
    // credentials the window restores to both the account and the settings.
    clientEmptiesCredentials();

    completeRegistration(registerCalls_.front(), RegistrationPageController::kIncorrectCaptcha);

    EXPECT_EQ(registerCalls_.size(), 2u);
    EXPECT_TRUE(window_->progressVisible());
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_EQ(accountUserName(), "mixed.case");
    EXPECT_EQ(accountDigest(), md5Hex("secret"));
    EXPECT_EQ(stored(account::kUserSetting), "mixed.case");
    EXPECT_EQ(storedDigest(), md5Hex("secret"));

    // back() is the retry's request. Answering it with a captcha shows that the second round is
    // followed like the first and that the wrong answer raised no alert.
    completeRegistration(registerCalls_.back(), RegistrationPageController::kCaptchaRequired,
                         "img");
    EXPECT_TRUE(window_->captchaVisible());
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(RegistrationTest, ARetryWaitsForThePreviousConnectionToClose) {
    startRegistering();
    // Any state other than 0 will do for a connection that is still open; together with the result
    // 0 it makes the client turn the retry down.
    setConnectionState(120);
    registerResult_ = 0;

    completeRegistration(registerCalls_.front(), RegistrationPageController::kIncorrectCaptcha);
    // The refused retry is counted too: one call from the start and one from here. The sheet stays
    // up because the attempt is only postponed.
    EXPECT_EQ(registerCalls_.size(), 2u);
    EXPECT_TRUE(window_->registration().waitingForOffline());
    EXPECT_TRUE(window_->progressVisible());

    registerResult_ = 1;
    // Reaching offline does not by itself settle the matter; the turn run next lets the waiting
    // retry go out as the third call.
    setConnectionState(0);
    runNextTurn();

    EXPECT_EQ(registerCalls_.size(), 3u);
    EXPECT_FALSE(window_->registration().waitingForOffline());
    EXPECT_TRUE(window_->progressVisible());
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(RegistrationTest, FailuresEndThePleaseWaitAndSayWhy) {
    struct Case {
        std::uint32_t code;
        std::string data;
        QString reason;
    };
    // Code 3 has a fixed text and code 4 passes the client's text on unchanged, markup included.
    // Code 5 drops its data and 77 has no text, so both alerts end after the introduction.
    const Case cases[] = {
        {3, "", "A connection error occured"},
        {4, "<b>Name taken</b> & more", "<b>Name taken</b> & more"},
        {5, "NOT_AUTHORISED", ""},
        {77, "", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.code);
        // startRegistering expects exactly one call and the checks below exactly one alert, so
        // both records start empty for a row. The window is the same throughout, so a failure must
        // leave it ready for another attempt.
        registerCalls_.clear();
        alerts_ = ui::RecordingAlertPresenter();
        startRegistering();

        completeRegistration(registerCalls_.front(), row.code, row.data);

        EXPECT_FALSE(window_->progressVisible());
        ASSERT_EQ(alerts_.alerts().size(), 1u);
        EXPECT_EQ(alerts_.alerts().front().message, "Registration Failed");
        EXPECT_EQ(alerts_.alerts().front().informativeText, kFailureIntro + row.reason);
        EXPECT_EQ(alerts_.alerts().front().buttons, QStringList{"OK"});
    }
}

TEST_F(RegistrationTest, ALongRefusalIsCutToWhatAnAlertHolds) {
    startRegistering();
    // One repeated ASCII letter makes bytes and characters equal in number, so the byte limit can
    // be compared with the length of the QString: introduction plus kMaxReasonBytes.
    completeRegistration(registerCalls_.front(), RegistrationPageController::kRefused,
                         std::string(100000, 'r'));
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    EXPECT_EQ(alerts_.alerts().front().informativeText.size(),
              kFailureIntro.size() +
                  static_cast<qsizetype>(RegistrationPageController::kMaxReasonBytes));
}

TEST_F(RegistrationTest, ACompletionAfterTheWindowHasGoneIsDropped) {
    startRegistering();
    const api::RegisterRequest request = registerCalls_.front();
    // The request is still open when its window is destroyed. The completion must notice that and
    // touch neither alerts nor pages, which belong to the fixture and can still be read.
    window_.reset();

    completeRegistration(request, RegistrationPageController::kCreated);

    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_EQ(pages_.gettingStartedLoaded, 0);
}

} // namespace
