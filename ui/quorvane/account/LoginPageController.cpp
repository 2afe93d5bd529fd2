/*
 * Carries the sign-in form between the page, the stored settings and the account. The page edits
 * form_ directly; OnLoginButton then runs verify, saveLogin and the request to go online, and
 * stops at verify if something is missing. A remembered password may exist only as a stored
 * digest, which loadLogin shows as a placeholder and verify accepts in place of a typed one.
 */
#include "ui/quorvane/account/LoginPageController.h"

#include "core/api/ApiSettings.h"
#include "core/api/Commands.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/AccountCredentials.h"
#include "ui/quorvane/account/ServerEntry.h"
#include "ui/quorvane/account/SignInSettings.h"

#include <cstdint>
#include <string>

namespace account {

LoginPageController::LoginPageController(ui::AlertPresenter& alerts, ServerEntry& servers)
    : alerts_(alerts), servers_(servers) {}

void LoginPageController::loadLogin() {
    const StoredSignIn stored = StoredSignIn::read();
    const bool facebookLinked = isFacebookLinkedUserName(stored.userName);
    if (!facebookLinked) {
        form_.username = QString::fromStdString(stored.userName);
        form_.password = QString::fromStdString(stored.clearPassword);
        if (!stored.passwordDigest.empty()) {
            form_.passwordPlaceholder = ui::LocalizedString("[Saved Password]");
        }
    }
    // The switches are only ever turned on here, so one that is already on stays on when the
    // settings remember nothing.
    if (stored.remembersPassword()) {
        form_.remember = true;
        if (stored.autoSignIn) {
            form_.signInAuto = true;
        }
    }
}

void LoginPageController::saveLogin(ServiceHandle* service) {
    const std::string user = lowerCasedUserName(form_.username.toStdString());
    const std::string password = form_.password.toStdString();
    // This has to precede storeRememberedPassword, which takes the digest returned here.
    const std::string digest = applyCredentials(service, user, password);
    api::VX_SetSettingString(kUserSetting, user.c_str());
    storeRememberedPassword(form_.remember, password, digest);
    api::VX_SetSettingInt(kAutoSignInSetting, form_.signInAuto ? 1 : 0);
    (void)applyServerOverride(form_.debugServer.toStdString(), servers_);
}

bool LoginPageController::verify(const void* sheetWindow) {
    if (!form_.username.isEmpty() &&
        (!form_.password.isEmpty() || !readEncryptedSetting(kPasswordDigestSetting).empty())) {
        return true;
    }
    ui::Alert alert;
    alert.message = ui::LocalizedString("Missing Information");
    alert.informativeText = ui::LocalizedString("You must enter a username and password.");
    alert.buttons = {ui::LocalizedString("OK")};
    alert.sheetWindow = sheetWindow;
    alerts_.present(alert, nullptr);
    return false;
}

bool LoginPageController::OnLoginButton(ServiceHandle* service, const void* sheetWindow) {
    if (!verify(sheetWindow)) {
        return false;
    }
    // The credentials and the server override are applied before the account is asked to go
    // online. That request's result is ignored, so true means it was made, not that it succeeded.
    saveLogin(service);
    (void)api::call<api::commands::SetPresenceStatus>(service, 1);
    return true;
}

// With both on, turning Remember off leaves both off; with both off, turning SignInAuto on sets
// both.
void LoginPageController::OnSwitchChanged(Switch sender, bool on) {
    if (sender == Switch::Remember) {
        form_.remember = on;
        if (!on) {
            form_.signInAuto = false;
        }
    } else {
        form_.signInAuto = on;
        if (on) {
            form_.remember = true;
        }
    }
}

} // namespace account
