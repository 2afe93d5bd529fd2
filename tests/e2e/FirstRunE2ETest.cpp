// A new user's first minutes against the test chat server: the account window registers the
// account, the user walks through getting started, and joins one of the groups suggested in
// the language chosen there; the group then arrives in the client's group list.

#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/QuietAccountPages.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/TestApplication.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/account/FirstRunProfileAdapter.h"
#include "ui/quorvane/account/GettingStartedController.h"
#include "ui/quorvane/account/ProfilePageController.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/ServiceEditView.h"
#include "ui/quorvane/account/SignInSettings.h"
#include "ui/quorvane/app/ServerListEntry.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kLanguageReply = R"([{"name": "languages", "value": [
    {"name": "language", "value": {"language_id": 1, "name": "English", "code": "en"}},
    {"name": "language", "value": {"language_id": 3, "name": "Deutsch", "code": "de"}}]}])";

// The first-run pages without their widgets: the sheets only count.
class FirstRunRecord final : public account::GettingStartedView {
public:
    class Sheet final : public groups::GroupPasswordSheet {
    public:
        void beginSheetModalForWindow(const void* /*window*/) override { up = true; }
        void endSheet() override { up = false; }
        void setDelegate(groups::GroupPasswordSheetDelegate* /*delegate*/) override {}
        [[nodiscard]] groups::GroupPasswordSheetDelegate* delegate() const override {
            return nullptr;
        }
        [[nodiscard]] QString password() const override { return {}; }
        bool up = false;
    };

    void showLanguages(const std::vector<account::PopupItem>& /*items*/, int selected) override {
        language = selected;
    }
    void setLanguagesProgressVisible(bool /*visible*/) override {}
    void showCountries(const std::vector<account::PopupItem>& /*items*/,
                       int /*selected*/) override {}
    void showGender(bool /*male*/, bool /*female*/) override {}
    void setSuggestedGroupsProgressVisible(bool visible) override {
        loading = visible;
        loadingShown = loadingShown || visible;
    }
    void setSuggestedGroupsFailed(bool isFailed) override { failed = isFailed; }
    void showSuggestedGroups(const std::vector<std::shared_ptr<groups::GroupModel>>& /*models*/,
                             const std::vector<bool>& /*joined*/) override {}
    void showSuggestedGroupJoined(std::size_t /*index*/) override {}
    groups::ModalSheet& progressSheet() override { return progress; }
    groups::GroupPasswordSheet& passwordSheet() override { return password; }

    int language = -1;
    bool loading = false;
    // The search may be over before the test looks: whether the progress was ever up.
    bool loadingShown = false;
    bool failed = false;
    Sheet progress;
    Sheet password;
};

// The web API's languages, answered at once with English and German (German the device's).
class TwoLanguages final : public account::LanguageListLoader {
public:
    void loadLanguages(Done done) override {
        done(std::vector<account::FirstRunLanguage>{{1, "English", false}, {3, "Deutsch", true}});
    }
};

class FirstRunE2E : public connectiontest::SignedInClient {
protected:
    FirstRunE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {
        // The groups' pictures need the application object of a program with a display.
        qvtest::testApplication<QGuiApplication>();
    }

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT kira kira-pw id=2012 nick=Kira"));
        for (const char* group :
             {"7101 kira Photography\\x20Corner", "7201 kira Wandern\\x20in\\x20den\\x20Alpen",
              "7202 kira Deutsch\\x20lernen"}) {
            ok(server.command(std::string("GROUP ") + group));
        }
        ok(server.command(R"(GROUPINFO 7101 {"language":1})"));
        ok(server.command(R"(GROUPINFO 7201 {"language":3})"));
        ok(server.command(R"(GROUPINFO 7202 {"language":3})"));
        // The client is there before anybody signs in, as in the program.
        startClient();

        account::GettingStartedParts parts{alerts_, languages_, {}, {}, {}, {}, {}, {}};
        parts.newProfile = [] { return std::make_unique<account::FirstRunProfileAdapter>(); };
        parts.selectPage = [this](int page) { window_->selectTab(page); };
        parts.orderWindowOut = [this] { view_.closeWindow(); };
        parts.sheetWindow = [this] { return static_cast<const void*>(&view_); };
        parts.windowTitle = [] { return QStringLiteral("Quorvane"); };
        firstRun_ = std::make_unique<account::GettingStartedController>(parts);
        firstRun_->setView(&pages_);
        window_ = account::ServiceEditController::initWithPrimaryService(
            {alerts_, servers_, identity_, profile_, *firstRun_, facebook_, nullptr});
        window_->setView(&view_);
        window_->awakeFromNib({0, 1, 2, 3, 4, 5, 6, 7});
    }
    void TearDown() override {
        window_.reset();
        firstRun_.reset();
        SignedInClient::TearDown();
    }

    // The query text of the first group search the server saw; empty when none came.
    std::string searchSent() {
        const std::string seen = ok(server.command("WEBSEEN"));
        std::size_t index = 0;
        for (std::size_t at = 0; at < seen.size(); ++index) {
            const std::size_t end = std::min(seen.find(' ', at), seen.size());
            if (seen.compare(at, 23, "provif:quorvane_groups:") == 0) {
                const std::string body = ok(server.command("WEBURL " + std::to_string(index)));
                const std::size_t start = body.find("offset=");
                return start == std::string::npos ? body : body.substr(start, 40);
            }
            at = end + 1;
        }
        return {};
    }

    // The alert texts so far, the informative text after the message.
    [[nodiscard]] std::vector<std::string> alertTexts() const {
        std::vector<std::string> texts;
        for (const ui::Alert& alert : alerts_.alerts()) {
            texts.push_back((alert.message + ": " + alert.informativeText).toStdString());
        }
        return texts;
    }

    ui::RecordingAlertPresenter alerts_;
    app::ServerListEntry servers_;
    e2e::NoIdentityPage identity_;
    e2e::NoProfilePage profile_;
    e2e::NoFacebook facebook_;
    TwoLanguages languages_;
    qvtest::FakeWebApiClient webApi_;
    e2e::WindowRecord view_;
    FirstRunRecord pages_;
    std::unique_ptr<account::GettingStartedController> firstRun_;
    std::unique_ptr<account::ServiceEditController> window_;
};

TEST_F(FirstRunE2E, ANewUserRegistersChoosesGermanAndJoinsASuggestedGroup) {
    window_->newUserButtonPressed();
    window_->registration().form().username = "New.Friend@example.com";
    window_->registration().form().password = "correct horse";
    window_->registration().form().passwordConfirm = "correct horse";
    window_->OnRegisterButton();
    ASSERT_TRUE(pumpUntil([this] {
        return window_->selectedPage() == account::kGettingStartedPage;
    })) << progress();
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(ok(server.command("REGISTERED")), "new.friend@example.com:0");
    EXPECT_EQ(alertTexts().front(),
              "Account Created: Your account has been created, and you have been logged into the "
              "Quorvane network.");

    // German is the device's language, so it is chosen already. The user goes on with only
    // that, comes back, and tells the rest.
    EXPECT_EQ(pages_.language, 2);
    firstRun_->onGettingStartedContinueButtonPressed();
    ASSERT_TRUE(pumpUntil([this] {
        return server.command("USERDATA new.friend@example.com ext.lang") == "OK 3";
    })) << server.command("USERDATA new.friend@example.com");
    window_->backButtonPressed();
    EXPECT_EQ(window_->selectedPage(), account::kGettingStartedPage);
    const auto& countries = firstRun_->countryItems();
    const auto germany =
        std::find_if(countries.begin(), countries.end(),
                     [](const account::PopupItem& item) { return item.title == "Germany"; });
    firstRun_->selectCountry(static_cast<int>(germany - countries.begin()));
    firstRun_->onGettingStartedGenderSelected(account::GettingStartedController::Gender::Female,
                                              true);
    firstRun_->onGettingStartedContinueButtonPressed();
    // The profile reaches the server with the language, the home town and the gender.
    ASSERT_TRUE(pumpUntil([this] {
        return server.command("USERDATA new.friend@example.com ext.home") == "OK Germany";
    })) << server.command("USERDATA new.friend@example.com");
    EXPECT_EQ(server.command("USERDATA new.friend@example.com ext.lang"), "OK 3");
    EXPECT_EQ(server.command("USERDATA new.friend@example.com ext.sex"), "OK 2");
    EXPECT_EQ(window_->selectedPage(), account::kSuggestedGroupsPage);
    EXPECT_TRUE(pages_.loadingShown);
    ASSERT_TRUE(pumpUntil([this] { return !pages_.loading; }));
    EXPECT_FALSE(pages_.failed);
    ASSERT_EQ(firstRun_->suggestedGroups().size(), 2U);
    EXPECT_EQ(firstRun_->suggestedGroups()[0]->name(), "Wandern in den Alpen");
    EXPECT_EQ(firstRun_->suggestedGroups()[1]->name(), "Deutsch lernen");
    EXPECT_EQ(searchSent(), "offset=0&max_results=4&language=3&safe=1");

    firstRun_->joinSuggestedGroup(0);
    EXPECT_TRUE(pages_.progress.up);
    ASSERT_TRUE(pumpUntil([this] { return firstRun_->suggestedGroupJoined(0); }))
        << server.command("SESSION new.friend@example.com");
    ASSERT_TRUE(pumpUntil([this] { return alerts_.alerts().size() >= 2; }));
    EXPECT_FALSE(pages_.progress.up);
    EXPECT_EQ(alertTexts().back(), "Quorvane: You are now a member of Wandern in den Alpen.");
    Q::Group* const joined = api::VX_GetGroup(7201, false);
    ASSERT_NE(joined, nullptr) << "the group is in the client's list";
    EXPECT_EQ(joined->name, "Wandern in den Alpen");
    // The tile counts the new member: it shows the listed group now.
    const groups::GroupModel& tile = *firstRun_->suggestedGroups()[0];
    EXPECT_EQ(tile.pGroup(), joined);
    EXPECT_EQ(tile.numberOfMembers(), joined->memberCount());
    EXPECT_EQ(joined->memberCount(), 2U);
    api::VX_ReleaseGroup(joined);
    EXPECT_FALSE(firstRun_->suggestedGroupJoined(1));

    firstRun_->onSuggestedGroupsContinueButtonPressed();
    EXPECT_EQ(alertTexts().back(), "All Done: We hope you'll enjoy the Quorvane Community.");
    while (alerts_.answer(0)) {
    }
    EXPECT_FALSE(view_.visible);

    // Later the user opens the profile page: it shows what getting started saved.
    account::ProfilePageController profilePage(alerts_, webApi_);
    profilePage.loadProfile();
    ASSERT_TRUE(webApi_.replyBody(kLanguageReply));
    EXPECT_TRUE(profilePage.form().female);
    EXPECT_FALSE(profilePage.form().male);
    EXPECT_EQ(profilePage.form().languageIndex, 2);
}

TEST_F(FirstRunE2E, ACaptchaGivenUpLeavesThePageForAnotherTryAnsweredInLowerCase) {
    ok(server.command("CAPTCHA B7KQ"));
    window_->newUserButtonPressed();
    window_->registration().form().username = "Lena";
    window_->registration().form().password = "pw1";
    window_->registration().form().passwordConfirm = "pw1";
    window_->OnRegisterButton();
    ASSERT_TRUE(pumpUntil([this] { return window_->captchaVisible(); })) << progress();
    EXPECT_FALSE(window_->progressVisible());

    // Given up: no sheet, no alert, the fields kept, nothing stored of the account not made.
    window_->OnCaptchaCancel();
    EXPECT_FALSE(window_->captchaVisible());
    EXPECT_FALSE(window_->progressVisible());
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_EQ(window_->selectedPage(), account::kRegistrationPage);
    EXPECT_EQ(window_->registration().form().username, "Lena");
    EXPECT_EQ(account::readSettingText(account::kUserSetting), "");
    ASSERT_TRUE(pumpUntilState(0));
    EXPECT_EQ(ok(server.command("REGISTERED")), "");

    // Another try gets a new picture; its answer typed in lower case is taken.
    window_->OnRegisterButton();
    ASSERT_TRUE(pumpUntil([this] { return window_->captchaVisible(); })) << progress();
    // The user reads the picture while the client closes the captcha's connection.
    ASSERT_TRUE(pumpUntilState(0));
    window_->registration().form().captchaAnswer = "b7kq";
    window_->OnCaptchaButton();
    ASSERT_TRUE(pumpUntil([this] {
        return window_->selectedPage() == account::kGettingStartedPage;
    })) << progress();
    EXPECT_EQ(ok(server.command("REGISTERED")), "lena:0");
    ASSERT_FALSE(alerts_.alerts().empty());
    EXPECT_EQ(alerts_.alerts().front().message, "Account Created");
}

TEST_F(FirstRunE2E, ATakenNameIsRefusedWithTheServersSentence) {
    window_->newUserButtonPressed();
    window_->registration().form().username = "Kira";
    window_->registration().form().password = "another";
    window_->registration().form().passwordConfirm = "another";
    window_->OnRegisterButton();
    ASSERT_TRUE(pumpUntil([this] { return !alerts_.alerts().empty(); })) << progress();
    EXPECT_FALSE(window_->progressVisible());
    EXPECT_EQ(alertTexts().front(),
              "Registration Failed: Unfortunately we couldn't create your account at this "
              "time:\n\nThat user name is already taken.");
    EXPECT_EQ(window_->selectedPage(), account::kRegistrationPage);
}

} // namespace
