/*
 * Takes the profile page through saving, signing out and signing in again, and checks that the
 * server's copy restores what was entered. The same extended profile is seen from three sides: the
 * page's form, the local "ext" entry and the server's attributes. Language lists come from a fake
 * web client that answers on demand, while the profile travels to the real test server. Saves take
 * time to arrive, so tests pump until the server reports the value. A second test tries to save
 * while signed out and expects neither side to change.
 */
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/client/VexilonClient.h"
#include "tests/support/FakeWebApiClient.h"
#include "tests/support/e2e/SignedInClient.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/account/ProfilePageController.h"
#include "ui/quorvane/profile/MyExtendedProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using account::ProfileForm;
using account::ProfilePageController;

// Norsk has id 31 but is the second entry, and the page shows it as index 2. Positions for these
// entries thus count from 1 and are unrelated to the ids.
constexpr const char* kLanguageReply = R"([{"name": "languages", "value": [
    {"name": "language", "value": {"language_id": 1, "name": "English", "code": "en"}},
    {"name": "language", "value": {"language_id": 31, "name": "Norsk", "code": "no"}}]}])";

// Returns a copy, so a value taken earlier can still be compared after the entry is removed. A
// missing entry and an empty one both give an empty string.
std::string storedExt() {
    const std::string* const ext = api::MyProfileUserData()->map->Find("ext");
    return ext != nullptr ? *ext : std::string();
}

// The profile page against the test chat server: what it saves the server keeps, and a new
// sign-in brings it back.
class ProfilePageE2E : public connectiontest::SignedInClient {
protected:
    ProfilePageE2E()
        : SignedInClient({session::CorePart::ProtocolClient, session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
    }

    static std::size_t presence(std::int32_t status) {
        // The service reference is held only for the length of the command.
        ServiceHandle* const mine = api::VX_GetMyService();
        const std::size_t result = api::call<api::commands::SetPresenceStatus>(mine, status);
        api::VX_ReleaseService(mine);
        return result;
    }

    // The server's copy of one attribute of alice's profile, once it has it.
    bool serverHas(const std::string& key, const std::string& value) {
        // The command is sent anew on each try and the whole reply must match, so an error or an
        // older value just keeps the wait going.
        return pumpUntil(
            [&] { return server.command("USERDATA alice ext." + key) == "OK " + value; });
    }

    // A page loaded from the user's profile, with the language list answered.
    void loadPage(ProfilePageController& page) {
        // Loading comes first because it makes the request that the fake client then answers.
        page.loadProfile();
        ASSERT_TRUE(webApi_.replyBody(kLanguageReply));
    }

    ui::RecordingAlertPresenter alerts_;
    qvtest::FakeWebApiClient webApi_;
};

TEST_F(ProfilePageE2E, WhatThePageSavesComesBackAtTheNextSignIn) {
    ASSERT_TRUE(signIn());

    // The first-run screen set only gender, home town and language.
    {
        // The block ends this profile object before the page loads the data it saved.
        profile::MyExtendedProfile firstRun;
        firstRun.setGender(2);
        firstRun.setHometown("Bergen");
        firstRun.setLanguage(31);
        firstRun.save();
    }
    // The first save must have reached the server before the page builds on it.
    ASSERT_TRUE(serverHas("home", "Bergen"));

    ProfilePageController page(alerts_, webApi_);
    loadPage(page);
    EXPECT_TRUE(page.form().female);
    EXPECT_EQ(page.form().languageIndex, 2);
    page.form().firstName = "Kari";
    page.form().surname = "Nordmann";
    page.onDateOfBirthSelected(QDate(1991, 5, 17));
    page.form().lookingForDating = true;
    page.form().lookingForNetworking = true;
    page.onRelationshipStateChanged(account::RelationshipBox::Engaged, true);
    page.form().aboutMe = "Fjords and fiddles";
    page.form().websites = "kari.example, fjord.example";
    page.form().hideAge = true;
    ASSERT_TRUE(page.saveProfile());
    EXPECT_TRUE(alerts_.alerts().empty());
    // Snapshot of the local text, compared below with what the next sign-in delivers.
    const std::string saved = storedExt();
    ASSERT_TRUE(serverHas("about", "Fjords and fiddles"));
    // What the page does not show stayed as the first run left it.
    EXPECT_EQ(server.command("USERDATA alice ext.home"), "OK Bergen");
    EXPECT_EQ(server.command("USERDATA alice ext.after"), "OK 10");
    // A copy, taken for comparison with the form of a second page.
    const ProfileForm savedForm = page.form();

    // Signed out, the local copy gone: the next sign-in brings the server's.
    EXPECT_EQ(presence(0), 1U);
    // The sign-out has to finish before the local entry is removed; after that, only the server
    // can bring it back.
    ASSERT_TRUE(pumpUntilState(0));
    api::MyProfileUserData()->map->Remove("ext");
    EXPECT_EQ(presence(1), 1U);
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_EQ(storedExt(), saved);

    ProfilePageController again(alerts_, webApi_);
    loadPage(again);
    EXPECT_EQ(again.form(), savedForm);
    const profile::MyExtendedProfile readBack(false);
    EXPECT_EQ(readBack.hometown(), "Bergen");
    EXPECT_EQ(readBack.dateOfBirth(), QDate(1991, 5, 17));
    // The comma-separated text comes back as two entries, without the space after the comma.
    EXPECT_EQ(readBack.websiteArray(), (QStringList{"kari.example", "fjord.example"}));
}

TEST_F(ProfilePageE2E, OfflineTheServerHearsNothing) {
    ASSERT_TRUE(signIn());
    ProfilePageController page(alerts_, webApi_);
    // The page loads while still online, so that saving is the only step that meets the lost
    // connection.
    loadPage(page);
    EXPECT_EQ(presence(0), 1U);
    ASSERT_TRUE(pumpUntilState(0));

    page.form().aboutMe = "Never sent";
    EXPECT_FALSE(page.saveProfile());
    ASSERT_EQ(alerts_.alerts().size(), 1U);
    EXPECT_EQ(alerts_.alerts().front().message.toStdString(), "Not Connected");
    // A refused save must leave the local profile untouched as well.
    EXPECT_EQ(storedExt(), std::string());
    EXPECT_EQ(presence(1), 1U);
    ASSERT_TRUE(pumpUntilState(100));
    // Asked only after signing in again, so a save that had merely been held back would have a
    // chance to show up.
    EXPECT_EQ(server.command("USERDATA alice ext.about").substr(0, 3), "ERR");
}

} // namespace
