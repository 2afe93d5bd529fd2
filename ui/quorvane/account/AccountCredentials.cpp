/*
 * Applies a user name and password to the account and keeps the remembered password's digest in
 * the encrypted settings. The digest returned by applyCredentials is the kind of value
 * storeRememberedPassword takes.
 */
#include "ui/quorvane/account/AccountCredentials.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiStore.h"
#include "core/api/Records.h"
#include "ui/quorvane/account/SignInSettings.h"

#include <QString>

namespace account {

std::string lowerCasedUserName(std::string_view typed) {
    return QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()))
        .toLower()
        .toStdString();
}

std::string applyCredentials(ServiceHandle* service, const std::string& userName,
                             const std::string& password) {
    VX_SERVICEDATA current{};
    if (service != nullptr) {
        api::VX_GetServiceInfo(service, &current);
    }
    // A missing name is read as empty, since a string view cannot be built from a null pointer.
    const std::string_view currentName =
        current.szUserName != nullptr ? current.szUserName : std::string_view();
    // The comparison is case-sensitive: "Bob" against a stored "bob" would reset the data, hence
    // the lower-casing beforehand.
    if (currentName != userName) {
        api::VX_ResetData();
    }

    VX_SERVICEDATA update{};
    // The flags mark which fields count, so an empty password is left out, not applied.
    update.uFlags = VX_SERVICEDATA::kUserName;
    update.szUserName = userName.c_str();
    if (!password.empty()) {
        update.uFlags |= VX_SERVICEDATA::kPassword;
        update.szPassword = password.c_str();
    }
    api::VX_UpdateService(service, &update);
    // The digest is read from the update record after the call.
    return password.empty() ? std::string() : std::string(update.md5Password);
}

void storeRememberedPassword(bool rememberMe, const std::string& password,
                             const std::string& digest) {
    if (!rememberMe) {
        api::VX_SetSettingEncrypted(kPasswordDigestSetting, "");
    } else if (!password.empty()) {
        api::VX_SetSettingEncrypted(kPasswordDigestSetting, digest.c_str());
    }
}

} // namespace account
