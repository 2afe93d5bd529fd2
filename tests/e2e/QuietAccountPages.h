#pragma once

#include "ui/quorvane/account/AccountPages.h"

namespace e2e {

// Parts of the account window that an end-to-end test of another page never reaches: they
// do nothing and start nothing.

class NoIdentityPage final : public account::IdentityPage {
public:
    void identityAwakeFromNib() override {}
    void loadIdentity() override {}
    void saveIdentity() override {}
};

class NoProfilePage final : public account::ProfilePage {
public:
    void loadProfile() override {}
    void scrollToTopOfProfile() override {}
    bool saveProfile() override { return false; }
};

class NoFirstRunPages final : public account::GettingStartedPages {
public:
    void loadGettingStarted() override {}
    void loadSuggestedGroups() override {}
};

class NoFacebook final : public account::FacebookConnectHelper {
public:
    [[nodiscard]] int state() const override { return account::kFacebookAuthorising; }
    void authorizeFacebookConnect() override {}
    void addStateObserver(const void* /*owner*/, StateObserver /*observer*/) override {}
    void removeStateObserver(const void* /*owner*/) override {}
};

} // namespace e2e
