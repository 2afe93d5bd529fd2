/*
 * Gives each test its own user defaults, kept in an ini file in the fixture's temporary folder,
 * and wires a client to the fakes and recorders that the tests inspect.
 */
#include "support/facebook/tests/LxFacebookFixture.h"

#include "platform/foundation/UserDefaults.h"

#include <QTimeZone>

namespace facebooktest {

LxFacebookTest::LxFacebookTest() {
    platform::UserDefaults::setStandard(
        std::make_unique<platform::UserDefaults>(folder_.path() + "/quorvane.ini"));
}

LxFacebookTest::~LxFacebookTest() {
    // The client goes while its defaults and delegate still exist; only then is the standard store
    // taken away.
    client_.reset();
    platform::UserDefaults::setStandard(nullptr);
}

facebook::LxFacebook& LxFacebookTest::makeClient() {
    client_.reset();
    facebook::LxFacebookParts parts;
    parts.transport = transport_;
    parts.makeDialog = [this] {
        auto dialog = std::make_unique<FakeDialog>();
        // Just a plain pointer stays here. Ownership goes to the caller, so an entry is good only
        // while its new owner keeps the dialog.
        dialogs_.push_back(dialog.get());
        return dialog;
    };
    parts.clearWebCookies = [this](const facebook::LxFacebookHosts& hosts) {
        webCookiesCleared_.push_back(hosts);
    };
    parts.now = [this] { return now_; };
    client_ = std::make_unique<facebook::LxFacebook>(QStringLiteral("100000000000001"), &delegate_,
                                                     std::move(parts));
    return *client_;
}

std::optional<std::string> LxFacebookTest::stored(const char* key) {
    return platform::UserDefaults::standard().stringForKey(key);
}

void LxFacebookTest::store(const char* key, const std::string& value) {
    platform::UserDefaults::standard().setString(key, value);
}

} // namespace facebooktest
