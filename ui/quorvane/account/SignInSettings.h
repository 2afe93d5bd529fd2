#pragma once

#include <string>
#include <string_view>

namespace account {

// The settings that sign-in reads and writes.
inline constexpr const char* kZoneSetting = "connection.zone";
inline constexpr const char* kUserSetting = "connection.user";
// The older clear-text password: read, never written here.
inline constexpr const char* kClearPasswordSetting = "connection.pass";
// The remembered password digest, enciphered.
inline constexpr const char* kPasswordDigestSetting = "connection.epwd";
inline constexpr const char* kAutoSignInSetting = "Connection/AutoSignIn";
inline constexpr const char* kDefaultStateSetting = "connection.defaultstate";

// A text setting read whole, however long it is; empty when unset.
[[nodiscard]] std::string readSettingText(const char* name);

// An enciphered setting's clear text, read whole; empty when unset or unreadable.
[[nodiscard]] std::string readEncryptedSetting(const char* name);

#ifndef QV_FACEBOOK_ACCOUNT_SUFFIX
#error "QV_FACEBOOK_ACCOUNT_SUFFIX names the user-name suffix of Facebook-linked accounts"
#endif

// The end of every Facebook-linked account's user name: an at sign and the service's domain
// for such accounts (configuration, set when the program is built).
inline constexpr std::string_view kFacebookAccountSuffix = QV_FACEBOOK_ACCOUNT_SUFFIX;

[[nodiscard]] bool isFacebookLinkedUserName(std::string_view userName);

// What sign-in finds stored from the last time.
struct StoredSignIn {
    std::string userName;
    std::string clearPassword;
    std::string passwordDigest;
    bool autoSignIn = true;

    // Reads the four settings.
    [[nodiscard]] static StoredSignIn read();

    // Whether remember-me starts on. With U, P and E standing for a stored user name, clear
    // password and digest: (P and U) or (not P and U = E). A fresh installation (nothing
    // stored) starts with it on; a user name without any password leaves it off.
    [[nodiscard]] bool remembersPassword() const;
};

} // namespace account
