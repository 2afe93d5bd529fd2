#pragma once

#include "core/api/DataStoreObjects.h"
#include "core/api/RegistrationRecords.h"
#include "core/api/ScopedSubscription.h"
#include "tests/support/TempFolder.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/account/AccountPages.h"
#include "ui/quorvane/account/LoginPageController.h"
#include "ui/quorvane/account/ServerEntry.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/account/ServiceEditView.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace accounttest {

// Everything the logging macro writes at every level while it lives.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::string text() const;

private:
    class Logger;
    std::shared_ptr<Logger> logger_;
    int level_ = 0;
};

class FakeServerEntry final : public account::ServerEntry {
public:
    void setCurrentServer(const std::string& newHost, int newPort) override {
        host = newHost;
        port = newPort;
        ++calls;
    }
    std::string host;
    int port = -1;
    int calls = 0;
};

class FakePages final : public account::IdentityPage,
                        public account::ProfilePage,
                        public account::GettingStartedPages {
public:
    void identityAwakeFromNib() override { ++identityAwoken; }
    void loadIdentity() override { ++identityLoaded; }
    bool saveIdentity() override {
        ++identitySaved;
        return identitySaves;
    }
    void loadProfile() override { ++profileLoaded; }
    void scrollToTopOfProfile() override { ++profileScrolled; }
    [[nodiscard]] bool saveProfile() override {
        ++profileSaved;
        return profileSaves;
    }
    void loadGettingStarted() override { ++gettingStartedLoaded; }
    void loadSuggestedGroups() override { ++suggestedGroupsLoaded; }

    int identityAwoken = 0;
    int identityLoaded = 0;
    int identitySaved = 0;
    // What saveIdentity answers (false: not connected).
    bool identitySaves = true;
    int profileLoaded = 0;
    int profileScrolled = 0;
    int profileSaved = 0;
    // What saveProfile answers.
    bool profileSaves = true;
    int gettingStartedLoaded = 0;
    int suggestedGroupsLoaded = 0;
};

// Facebook connect whose state the test sets.
class FakeFacebook final : public account::FacebookConnectHelper {
public:
    [[nodiscard]] int state() const override { return state_; }
    void authorizeFacebookConnect() override { ++authorisations; }
    void addStateObserver(const void* owner, StateObserver observer) override {
        observers_[owner] = std::move(observer);
    }
    void removeStateObserver(const void* owner) override { observers_.erase(owner); }

    void setState(int state) {
        state_ = state;
        const auto observers = observers_;
        for (const auto& entry : observers) {
            entry.second(state);
        }
    }
    [[nodiscard]] std::size_t observerCount() const { return observers_.size(); }

    int authorisations = 0;

private:
    int state_ = 0;
    std::map<const void*, StateObserver> observers_;
};

// Records what the controller asks of its window.
class FakeServiceEditView final : public account::ServiceEditView {
public:
    void setPages(const std::vector<int>& shown, bool tabs) override {
        pages = shown;
        tabsVisible = tabs;
    }
    void selectPage(int page) override { selected = page; }
    void setBackButtonVisible(bool visible) override { backVisible = visible; }
    void setHelpButtonVisible(bool visible) override { helpVisible = visible; }
    void setDefaultButton(account::DefaultButton button) override { defaultButton = button; }
    void setRegisterDescription(const QString& text) override { registerDescription = text; }
    void showLoginForm(const account::LoginForm& form) override { loginForm = form; }
    void showProgressSheet() override { ++progressShown; }
    void hideProgressSheet() override { ++progressHidden; }
    void showCaptchaSheet(const QByteArray& image) override {
        captchaImage = image;
        ++captchaShown;
    }
    void hideCaptchaSheet() override { ++captchaHidden; }
    void centreWindow() override { ++centred; }
    void showWindow() override { ++reopened; }
    void closeWindow() override { ++closed; }
    void openURL(const QString& url) override { urls.push_back(url); }
    [[nodiscard]] const void* windowHandle() const override { return this; }

    std::vector<int> pages;
    bool tabsVisible = false;
    int selected = -1;
    bool backVisible = false;
    bool helpVisible = false;
    account::DefaultButton defaultButton = account::DefaultButton::None;
    QString registerDescription;
    account::LoginForm loginForm;
    int progressShown = 0;
    int progressHidden = 0;
    QByteArray captchaImage;
    int captchaShown = 0;
    int captchaHidden = 0;
    int centred = 0;
    int reopened = 0;
    int closed = 0;
    std::vector<QString> urls;
};

// A fresh data store with its settings in a temporary file, the user's own account, and the
// client's two functions that sign-in and registration call, answered by the test.
class AccountFixture : public ::testing::Test {
protected:
    AccountFixture();
    ~AccountFixture() override;

    // What the user defaults hold for a setting.
    [[nodiscard]] static std::optional<std::string> stored(const char* name);
    [[nodiscard]] static std::string storedDigest();
    [[nodiscard]] static std::string md5Hex(const std::string& text);
    // The own account's user name and password digest.
    [[nodiscard]] std::string accountUserName() const;
    [[nodiscard]] std::string accountDigest() const;
    void setAccountUserName(const char* name);
    void setConnectionState(int state);

    // A controller on the own account with the fakes; awakeFromNib is left to the test.
    [[nodiscard]] std::unique_ptr<account::ServiceEditController> makeWindow();
    // Runs the tasks deferred to the next turn, and those they defer in turn.
    void runNextTurn();

    ServiceHandle* service_ = nullptr;
    ui::RecordingAlertPresenter alerts_;
    FakeServerEntry servers_;
    FakePages pages_;
    FakeFacebook facebook_;
    FakeServiceEditView view_;
    std::vector<std::function<void()>> deferred_;

    // Calls of "Service/%p/SetPresenceStatus", by status.
    std::vector<std::int32_t> presenceCalls_;
    // Calls of "ServiceType/%p/Register", and what the next ones return.
    std::vector<api::RegisterRequest> registerCalls_;
    std::size_t registerResult_ = 1;
    // Emissions of "user/changed", the data store's reset.
    int resets_ = 0;

    static const std::vector<int> kAllPages;

private:
    static std::size_t SetPresenceStatus(void* context, void* argument);
    static std::size_t Register(void* context, void* argument);

    qvtest::TempFolder folder_{"qv-account"};
    std::optional<vexilon::DataStoreObjects> store_;
    api::ScopedSubscription userChanged_;
};

// A registration round's outcome delivered as the client delivers it.
void completeRegistration(const api::RegisterRequest& request, std::uint32_t code,
                          const std::string& data = {});

} // namespace accounttest
