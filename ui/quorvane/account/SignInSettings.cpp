/*
 * Reads the settings that sign-in starts from into a StoredSignIn, and derives from them whether
 * remember-me starts on. Both text readers go through readWhole, which tries again with a larger
 * buffer when a value does not fit.
 */
#include "ui/quorvane/account/SignInSettings.h"

#include "core/api/ApiSettings.h"

namespace account {

namespace {

// Reads through a getter that reports the whole length and copies only what fits, growing
// the buffer to the length reported.
template <class Get>
std::string readWhole(Get get) {
    std::string text(128, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::size_t length = get(text.data(), text.size());
        // A length equal to the buffer's size counts as cut off, because the terminator needs a
        // place too: a value of 128 characters fails the first try and is read again into 129.
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.assign(length + 1, '\0');
    }
    // Reached when four tries in a row found the value too long; the caller gets the same empty
    // text as for an unset setting.
    return {};
}

} // namespace

std::string readSettingText(const char* name) {
    return readWhole([name](char* buffer, std::size_t size) {
        return api::VX_GetSettingString(name, "", buffer, size);
    });
}

std::string readEncryptedSetting(const char* name) {
    return readWhole([name](char* buffer, std::size_t size) {
        return api::VX_GetSettingEncrypted(name, "", buffer, size);
    });
}

bool isFacebookLinkedUserName(std::string_view userName) {
    return userName.find(kFacebookAccountSuffix) != std::string_view::npos;
}

StoredSignIn StoredSignIn::read() {
    StoredSignIn stored;
    stored.userName = readSettingText(kUserSetting);
    stored.clearPassword = readSettingText(kClearPasswordSetting);
    stored.passwordDigest = readEncryptedSetting(kPasswordDigestSetting);
    stored.autoSignIn = api::VX_GetSettingInt(kAutoSignInSetting, 1) != 0;
    return stored;
}

bool StoredSignIn::remembersPassword() const {
    const bool user = !userName.empty();
    const bool clear = !clearPassword.empty();
    const bool digest = !passwordDigest.empty();
    return (clear && user) || (!clear && user == digest);
}

} // namespace account
