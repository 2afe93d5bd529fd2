/*
 * Moves a sign-in between the settings, the public properties and the account record. load() fills
 * the properties from the stored sign-in, or the caller sets them itself; verify() checks them,
 * save() writes them to the account and the settings, and signIn() passes on the online status
 * alone, so save() has to come first for new credentials to count.
 */
#include "ui/quorvane/account/VXLoginController.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Commands.h"
#include "ui/quorvane/account/AccountCredentials.h"
#include "ui/quorvane/account/SignInSettings.h"

namespace account {

VXLoginController::VXLoginController(ServiceHandle* service)
    : hService_(api::VX_RetainService(service)) {}

VXLoginController::~VXLoginController() {
    api::VX_ReleaseService(hService_);
}

void VXLoginController::load() {
    const StoredSignIn stored = StoredSignIn::read();
    enterpriseZone = readSettingText(kZoneSetting);
    username = stored.userName;
    password = stored.clearPassword;
    if (!stored.passwordDigest.empty()) {
        isPasswordStored_ = true;
    }
    // The stored automatic sign-in flag counts only together with a remembered password; without
    // one, shouldAutoSignIn keeps the value it had.
    if (stored.remembersPassword()) {
        shouldRememberMe = true;
        if (stored.autoSignIn) {
            shouldAutoSignIn = true;
        }
    }
    desiredOnlineStatus = api::VX_GetSettingInt(kDefaultStateSetting, 1);
}

bool VXLoginController::verify() const {
    return !username.empty() &&
           (!readEncryptedSetting(kPasswordDigestSetting).empty() || !password.empty());
}

void VXLoginController::save() {
    // The account and the settings both get the lower-cased name; the username property keeps its
    // spelling.
    const std::string user = lowerCasedUserName(username);
    const std::string digest = applyCredentials(hService_, user, password);
    if (enterpriseZone) {
        api::VX_SetSettingString(kZoneSetting, enterpriseZone->c_str());
    }
    api::VX_SetSettingString(kUserSetting, user.c_str());
    storeRememberedPassword(shouldRememberMe, password, digest);
    api::VX_SetSettingInt(kAutoSignInSetting, shouldAutoSignIn ? 1 : 0);
    api::VX_SetSettingInt(kDefaultStateSetting, desiredOnlineStatus);
}

void VXLoginController::signIn() {
    (void)api::call<api::commands::SetPresenceStatus>(hService_, desiredOnlineStatus);
}

} // namespace account
