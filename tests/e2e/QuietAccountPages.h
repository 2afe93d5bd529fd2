#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "ui/quorvane/account/AccountPages.h"
#include "ui/quorvane/account/ServiceEditView.h"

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

// The account window without its widgets: what the controller asks of it that a test reads.
class WindowRecord final : public account::ServiceEditView {
public:
    void setPages(const std::vector<int>& /*pages*/, bool /*tabsVisible*/) override {}
    void selectPage(int page) override { selected = page; }
    void setBackButtonVisible(bool /*visible*/) override {}
    void setHelpButtonVisible(bool /*visible*/) override {}
    void setDefaultButton(account::DefaultButton /*button*/) override {}
    void setRegisterDescription(const QString& /*text*/) override {}
    void showLoginForm(const account::LoginForm& /*form*/) override {}
    void showProgressSheet() override {}
    void hideProgressSheet() override {}
    void showCaptchaSheet(const QByteArray& /*image*/) override {}
    void hideCaptchaSheet() override {}
    void centreWindow() override {}
    void showWindow() override { visible = true; }
    void closeWindow() override { visible = false; }
    void openURL(const QString& /*url*/) override {}
    [[nodiscard]] const void* windowHandle() const override { return this; }

    int selected = -1;
    bool visible = true;
};

} // namespace e2e
