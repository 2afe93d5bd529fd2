/*
 * Checks what signing in reads, stores and sends, once through the login page's controller and
 * once through the controller that works without a window. The tests put values into the settings,
 * load or fill in a form, then save or sign in. The results are read back from the settings, the
 * account, the recorded presence calls and the alerts. Both controllers must read the same stored
 * values alike, but they differ in what they write: only the windowless one stores the zone and
 * the default state.
 */
#include "ui/quorvane/account/tests/AccountFixture.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/connection/ServerList.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/quorvane/account/LoginPageController.h"
#include "ui/quorvane/account/SignInSettings.h"
#include "ui/quorvane/account/VXLoginController.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using account::LoginPageController;
using account::VXLoginController;
using accounttest::AccountFixture;

class SignInTest : public AccountFixture {
protected:
    // Built from the base fixture's alerts and servers, which exist by then because base members
    // are constructed first.
    LoginPageController page_{alerts_, servers_};

    static void store(const char* name, const std::string& text) {
        api::VX_SetSettingString(name, text.c_str());
    }
    // Takes the digest itself, not the password, and writes it through the encrypted setter.
    // Callers pass md5Hex of a password, or an empty string to leave no remembered password.
    static void remember(const std::string& digest) {
        api::VX_SetSettingEncrypted(account::kPasswordDigestSetting, digest.c_str());
    }
};

// One row of stored values and what both controllers must make of them. A clear password or a
// digest is enough to count as a password. Remember-me is then expected when user name and
// password are both there or both missing: "jo" with digest "0123" gives true, "jo" with neither
// gives false.
struct RememberCase {
    const char* user;
    const char* clearPassword;
    const char* digest;
    // -1: "Connection/AutoSignIn" unset.
    int autoSignIn;
    bool remember;
    // An unset automatic sign-in follows remember-me, while a stored 0 switches it off even where
    // remember-me is true.
    bool signInAuto;
};

// The remember-me rule: (P and U) or (not P and U = E).
constexpr RememberCase kRememberCases[] = {
    {"", "", "", -1, true, true}, // a fresh installation
    {"", "", "", 0, true, false}, // automatic sign-in switched off before
    {"jo", "", "0123", -1, true, true},
    {"jo", "", "", -1, false, false}, // a user name without any password
    {"jo", "secret", "", 1, true, true},
    {"jo", "secret", "0123", 0, true, false},
    {"", "", "0123", -1, false, false},
    {"", "secret", "", -1, false, false},
};

TEST_F(SignInTest, RememberMeAndAutomaticSignInFollowTheStoredValues) {
    for (const RememberCase& row : kRememberCases) {
        SCOPED_TRACE(testing::Message()
                     << "user '" << row.user << "' pass '" << row.clearPassword << "' digest '"
                     << row.digest << "' auto " << row.autoSignIn);
        store(account::kUserSetting, row.user);
        store(account::kClearPasswordSetting, row.clearPassword);
        remember(row.digest);
        // The settings outlive a row, so an unset value has to be removed actively. The second row
        // stores 0; if that stayed, the third row would read it and miss its expected automatic
        // sign-in. The value is taken out of the user defaults as well as the settings.
        if (row.autoSignIn >= 0) {
            api::VX_SetSettingInt(account::kAutoSignInSetting, row.autoSignIn);
        } else {
            api::VX_RemoveSetting(account::kAutoSignInSetting);
            platform::UserDefaults::standard().remove("vexilon.Connection/AutoSignIn");
        }

        // A new page for each row, so that no form value is carried over from the row before.
        LoginPageController page(alerts_, servers_);
        page.loadLogin();
        EXPECT_EQ(page.form().remember, row.remember);
        EXPECT_EQ(page.form().signInAuto, row.signInAuto);

        VXLoginController login(service_);
        login.load();
        EXPECT_EQ(login.shouldRememberMe, row.remember);
        EXPECT_EQ(login.shouldAutoSignIn, row.signInAuto);
        // Only the digest counts here: the row with "secret" in clear and no digest is remembered,
        // yet has no stored password in this sense.
        EXPECT_EQ(login.isPasswordStored(), row.digest[0] != '\0');
    }
}

TEST_F(SignInTest, LoginPageShowsTheStoredUserAndHintsAtASavedPassword) {
    store(account::kUserSetting, "jo");
    store(account::kClearPasswordSetting, "old-clear");
    // The clear password and the digest belong to different passwords, so the test can tell them
    // apart. The clear one fills the field; a digest cannot be turned back into text and so shows
    // only as the placeholder.
    remember(md5Hex("secret"));

    page_.loadLogin();

    EXPECT_EQ(page_.form().username, "jo");
    EXPECT_EQ(page_.form().password, "old-clear");
    EXPECT_EQ(page_.form().passwordPlaceholder, "[Saved Password]");
}

TEST_F(SignInTest, FacebookLinkedUserLeavesTheFieldsAsTheyWere) {
    const std::string facebookUser = "1234" + std::string(account::kFacebookAccountSuffix);
    store(account::kUserSetting, facebookUser);
    remember(md5Hex("token"));
    // Typed before loading, because an empty field afterwards could not show whether loading had
    // left it alone or cleared it.
    page_.form().username = "typed";

    page_.loadLogin();

    EXPECT_EQ(page_.form().username, "typed");
    EXPECT_TRUE(page_.form().password.isEmpty());
    EXPECT_TRUE(page_.form().passwordPlaceholder.isEmpty());
    // The remember-me rule still applies to what is stored.
    EXPECT_TRUE(page_.form().remember);
}

TEST_F(SignInTest, StoredValuesLongerThanAFixedBufferAreReadWhole) {
    // Each value has its own length and letter, so both a shortened value and one read from the
    // wrong setting would fail the comparison.
    const std::string longName(300, 'n');
    const std::string longPassword(200, 'p');
    store(account::kUserSetting, longName);
    store(account::kClearPasswordSetting, longPassword);
    store(account::kZoneSetting, std::string(150, 'z'));

    page_.loadLogin();
    EXPECT_EQ(page_.form().username.toStdString(), longName);
    EXPECT_EQ(page_.form().password.toStdString(), longPassword);
    EXPECT_TRUE(page_.form().remember);

    // The windowless controller reads the settings itself, so it is checked separately, with the
    // zone that the page's form is not checked for.
    VXLoginController login(service_);
    login.load();
    EXPECT_EQ(login.username, longName);
    EXPECT_EQ(login.password, longPassword);
    EXPECT_EQ(login.enterpriseZone, std::string(150, 'z'));
}

TEST_F(SignInTest, SignInStoresTheUserNameLowerCasedAndGoesOnline) {
    page_.form().username = "Jo.Smith";
    page_.form().password = "Secret";
    page_.form().remember = true;
    page_.form().signInAuto = false;

    ASSERT_TRUE(page_.OnLoginButton(service_, &view_));

    EXPECT_EQ(stored(account::kUserSetting), "jo.smith");
    EXPECT_EQ(accountUserName(), "jo.smith");
    // Only the user name is lower-cased. The password is hashed as typed, and the account and the
    // settings must hold the same digest.
    EXPECT_EQ(accountDigest(), md5Hex("Secret"));
    EXPECT_EQ(storedDigest(), md5Hex("Secret"));
    EXPECT_EQ(stored(account::kAutoSignInSetting), "0");
    // The login page leaves the zone and the default state alone.
    EXPECT_FALSE(stored(account::kZoneSetting).has_value());
    // An unset setting has no value at all, which differs from a stored empty string.
    EXPECT_FALSE(stored(account::kDefaultStateSetting).has_value());
    // Comparing the whole list checks both that there was one presence call and that it asked for
    // state 1.
    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>{1});
    EXPECT_TRUE(alerts_.alerts().empty());
}

TEST_F(SignInTest, AnEmptyPasswordFieldKeepsTheRememberedPassword) {
    store(account::kUserSetting, "jo");
    remember(md5Hex("secret"));
    page_.loadLogin();
    // Loading must leave the field empty for this test to mean anything, as the sign-in below has
    // to rely on the digest alone.
    ASSERT_TRUE(page_.form().password.isEmpty());

    ASSERT_TRUE(page_.OnLoginButton(service_, &view_));

    // Saving must not replace the digest with one made from the empty field.
    EXPECT_EQ(storedDigest(), md5Hex("secret"));
    EXPECT_EQ(presenceCalls_.size(), 1u);
}

TEST_F(SignInTest, RememberMeOffForgetsThePassword) {
    // A digest is stored first so that there is something to forget.
    remember(md5Hex("secret"));
    page_.form().username = "jo";
    page_.form().password = "secret";
    page_.form().remember = false;

    ASSERT_TRUE(page_.OnLoginButton(service_, &view_));

    // The setting is expected to be present but empty. The presence call below shows that the
    // typed password still signs in.
    EXPECT_EQ(stored(account::kPasswordDigestSetting), "");
    EXPECT_EQ(presenceCalls_.size(), 1u);
}

TEST_F(SignInTest, OnlyAnotherUserNameResetsTheDataStore) {
    setAccountUserName("jo");
    // Resets are counted from here, so whatever the setup above caused does not matter.
    const int resetsBefore = resets_;
    // Differs from "jo" only in case. Names are stored in lower case, so this is the same user and
    // the data store must stay.
    page_.form().username = "JO";
    page_.form().password = "x";
    page_.saveLogin(service_);
    EXPECT_EQ(resets_, resetsBefore);

    page_.form().username = "someone";
    page_.saveLogin(service_);
    EXPECT_EQ(resets_, resetsBefore + 1);
    EXPECT_EQ(accountUserName(), "someone");
}

TEST_F(SignInTest, MissingUserOrPasswordIsRefusedWithAnAlert) {
    struct Case {
        const char* user;
        const char* password;
        const char* remembered;
    };
    // The last row has a remembered password but no user name, which must be refused too.
    const Case cases[] = {{"", "secret", ""}, {"jo", "", ""}, {"", "", "0123"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.user);
        remember(row.remembered);
        page_.form().username = row.user;
        page_.form().password = row.password;
        // Alerts pile up over the rows, so each row checks for exactly one more than before.
        const std::size_t before = alerts_.alerts().size();

        EXPECT_FALSE(page_.OnLoginButton(service_, &view_));

        // Stops the test if no alert came, since back() on an empty list is undefined.
        ASSERT_EQ(alerts_.alerts().size(), before + 1);
        const ui::Alert& alert = alerts_.alerts().back();
        EXPECT_EQ(alert.message, "Missing Information");
        EXPECT_EQ(alert.informativeText, "You must enter a username and password.");
        EXPECT_EQ(alert.buttons, QStringList{"OK"});
        EXPECT_EQ(alert.sheetWindow, &view_);
    }
    // Checked after all rows: a refused sign-in neither goes online nor stores the user name.
    EXPECT_TRUE(presenceCalls_.empty());
    EXPECT_FALSE(stored(account::kUserSetting).has_value());
}

TEST_F(SignInTest, ServerOverrideSetsTheCurrentServerOnlyForHostColonPort) {
    struct Case {
        const char* text;
        bool applied;
        const char* host;
        int port;
    };
    // One colon decides whether the text is applied. With "chat.example:https" the port is not a
    // number and becomes 0, but the host is still set; no colon or two colons leave the server
    // alone.
    const Case cases[] = {
        {"chat.example:443", true, "chat.example", 443},
        {"chat.example:https", true, "chat.example", 0},
        {"chat.example", false, "", 0},
        {"a:b:c", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // A new fake for each row starts its call count at zero, and the page is built on it
        // instead of the fixture's servers.
        accounttest::FakeServerEntry servers;
        LoginPageController page(alerts_, servers);
        page.form().username = "jo";
        page.form().password = "secret";
        page.form().debugServer = row.text;

        page.saveLogin(service_);

        EXPECT_EQ(servers.calls, row.applied ? 1 : 0);
        if (row.applied) {
            EXPECT_EQ(servers.host, row.host);
            EXPECT_EQ(servers.port, row.port);
        }
    }
}

TEST_F(SignInTest, ServerListEntryChangesTheClientsCurrentServer) {
    // The entry is given no server list, so the shared one has to be installed before it is used
    // and stay in scope until the checks are done.
    const fwk::Singleton<ServerList>::Installed servers(std::make_unique<ServerList>());
    account::ServerListEntry entry;
    entry.setCurrentServer("chat.example", 4443);
    EXPECT_EQ(ServerList::Instance()->CurrentHost(), "chat.example");
    EXPECT_EQ(ServerList::Instance()->CurrentPort(), 4443);
}

// The rule is that automatic sign-in needs remember-me. Switching the first on switches the second
// on, and switching the second off takes the first with it. The other two directions change
// nothing else.
TEST_F(SignInTest, SwitchesStayConsistent) {
    page_.OnSwitchChanged(LoginPageController::Switch::SignInAuto, true);
    EXPECT_TRUE(page_.form().remember);
    EXPECT_TRUE(page_.form().signInAuto);

    page_.OnSwitchChanged(LoginPageController::Switch::SignInAuto, false);
    EXPECT_TRUE(page_.form().remember);

    page_.OnSwitchChanged(LoginPageController::Switch::SignInAuto, true);
    page_.OnSwitchChanged(LoginPageController::Switch::Remember, false);
    EXPECT_FALSE(page_.form().remember);
    EXPECT_FALSE(page_.form().signInAuto);

    // Remember-me coming back does not restore the automatic sign-in it took away.
    page_.OnSwitchChanged(LoginPageController::Switch::Remember, true);
    EXPECT_FALSE(page_.form().signInAuto);
}

TEST_F(SignInTest, WindowlessSignInSavesEverySettingAndUsesItsOnlineStatus) {
    VXLoginController login(service_);
    login.enterpriseZone = "zone-a";
    login.username = "Jo";
    login.password = "secret";
    login.shouldRememberMe = true;
    login.shouldAutoSignIn = true;
    // Differs from the default of 1, so the stored state and the presence call can only match if
    // this value was used.
    login.desiredOnlineStatus = 3;
    ASSERT_TRUE(login.verify());

    // Saving and going online are separate steps here, unlike the page's OnLoginButton, which does
    // both.
    login.save();
    login.signIn();

    EXPECT_EQ(stored(account::kZoneSetting), "zone-a");
    EXPECT_EQ(stored(account::kUserSetting), "jo");
    EXPECT_EQ(storedDigest(), md5Hex("secret"));
    EXPECT_EQ(stored(account::kAutoSignInSetting), "1");
    EXPECT_EQ(stored(account::kDefaultStateSetting), "3");
    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>{3});
}

TEST_F(SignInTest, WindowlessSignInWithoutLoadingWritesItsDefaults) {
    // As Facebook connect uses it: a token for a password, remember-me on, nothing loaded.
    store(account::kZoneSetting, "kept");
    VXLoginController login(service_);
    login.username = "1234" + std::string(account::kFacebookAccountSuffix);
    login.password = "access-token";
    login.shouldRememberMe = true;

    // With no load before it, save meets an empty zone and must not write it over "kept".
    // Automatic sign-in and online status still have their initial values and are written as 0 and
    // 1.
    login.save();
    login.signIn();

    EXPECT_EQ(stored(account::kZoneSetting), "kept");
    EXPECT_EQ(stored(account::kAutoSignInSetting), "0");
    EXPECT_EQ(stored(account::kDefaultStateSetting), "1");
    EXPECT_EQ(storedDigest(), md5Hex("access-token"));
    EXPECT_EQ(presenceCalls_, std::vector<std::int32_t>{1});
}

TEST_F(SignInTest, WindowlessVerifyNeedsAUserAndATypedOrRememberedPassword) {
    VXLoginController login(service_);
    EXPECT_FALSE(login.verify());
    login.username = "jo";
    EXPECT_FALSE(login.verify());
    // The same controller changes its answer without a new load, so verify has to look at the
    // stored digest when it is called.
    remember(md5Hex("secret"));
    EXPECT_TRUE(login.verify());
    // Takes the remembered password away again, leaving the typed one as the only reason to
    // accept.
    remember("");
    login.password = "typed";
    EXPECT_TRUE(login.verify());
    login.username.clear();
    EXPECT_FALSE(login.verify());
}

TEST_F(SignInTest, WindowlessControllerHoldsTheAccountWhileItLives) {
    // Counts are compared with this starting value, as others may hold the account already. The
    // inner scope ends the controller's life, which must give back the one reference it took.
    const std::uint32_t before = api::VX_GetRefCount(service_);
    {
        VXLoginController login(service_);
        EXPECT_EQ(api::VX_GetRefCount(service_), before + 1);
        EXPECT_EQ(login.hService(), service_);
        EXPECT_EQ(login.desiredOnlineStatus, 1);
    }
    EXPECT_EQ(api::VX_GetRefCount(service_), before);
}

} // namespace
