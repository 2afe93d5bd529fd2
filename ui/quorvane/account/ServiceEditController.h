#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/WeakHandle.h"
#include "ui/quorvane/account/LoginPageController.h"
#include "ui/quorvane/account/RegistrationPageController.h"
#include "ui/quorvane/account/ServiceEditView.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct ServiceHandle;

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

class FacebookConnectHelper;
class GettingStartedPages;
class IdentityPage;
class ProfilePage;
class ServerEntry;

// What the account window's controller works with. Everything but `defer` must outlive it.
struct ServiceEditParts {
    ui::AlertPresenter& alerts;
    ServerEntry& servers;
    IdentityPage& identity;
    ProfilePage& profile;
    GettingStartedPages& gettingStarted;
    FacebookConnectHelper& facebook;
    // Runs a task on a later turn of the main loop.
    std::function<void(std::function<void()>)> defer;
};

// Sign-in values the program was started with; each one given replaces what the login page
// loaded, so that the user only presses Sign In.
struct SignInPrefill {
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> server;
};

// The pages that stay when the window wakes: the identity and profile pages for a signed-in
// user, the welcome, registration, login, help and first-run pages for anyone else.
[[nodiscard]] std::vector<int> keptPages(const std::vector<int>& pages, bool signedIn);

// Decides the account window: a welcome wizard (welcome, registration, login, help and the
// first-run pages) for a user who is not signed in, an editor of the account (identity and
// profile tabs) for one who is. It follows Facebook connect's states and the connection state
// to show and hide its please-wait sheet. Main thread only.
class ServiceEditController final : private RegistrationPageController::Host {
public:
    explicit ServiceEditController(ServiceEditParts parts);
    ~ServiceEditController() override;
    ServiceEditController(const ServiceEditController&) = delete;
    ServiceEditController& operator=(const ServiceEditController&) = delete;

    // A controller on the user's own account.
    [[nodiscard]] static std::unique_ptr<ServiceEditController>
    initWithPrimaryService(ServiceEditParts parts);

    // Keeps one reference of the account, giving up the previous one.
    void setService(ServiceHandle* service);
    [[nodiscard]] ServiceHandle* hService() const { return hService_; }

    // The window, once it exists; it must outlive the controller or be unset first.
    void setView(ServiceEditView* view) { view_ = view; }

    // The window has loaded with pages of the given numbers: decides which stay, fills the
    // login page and picks the first page.
    void awakeFromNib(const std::vector<int>& pages);
    [[nodiscard]] bool awake() const { return awake_; }

    // Values from the program's command line for the login page, applied once the window has
    // loaded; the login page is then the one shown.
    void prefillSignIn(const SignInPrefill& prefill);

    void SetDefaultButtonForView(int page);
    // Selects the page when the window has it.
    void selectTab(int page);
    // The user picked a tab.
    void tabViewDidSelectPage(int page);

    void newUserButtonPressed();
    void existingUserButtonPressed();
    void helpButtonPressed();
    void facebookConnectButtonPressed();
    void backButtonPressed();

    void onWebsiteButton();
    void onSupportButton();
    void onTwitterButton();
    void onFacebookButton();

    // The login page.
    void OnLoginButton();
    void OnSwitchChanged(LoginPageController::Switch sender, bool on);
    [[nodiscard]] LoginPageController& login() { return login_; }

    // The identity page's Save: the identity and the profile are sent, and the window closes
    // whatever the profile answers. While the client is not connected nothing is sent: a
    // "Not Connected" alert, and the window stays open with the edits.
    void onIdentitySaveButton();

    // The registration page.
    void OnRegisterButton() { registration_.OnRegisterButton(); }
    void OnCaptchaButton() { registration_.OnCaptchaButton(); }
    void OnCaptchaCancel() { registration_.OnCaptchaCancel(); }
    [[nodiscard]] RegistrationPageController& registration() { return registration_; }

    // The profile page's Save: the identity, then the profile; the window closes only when
    // the profile was saved.
    void onProfileSaveButton();

    void showProgress() override;
    void hideProgress() override;

    // A new state of Facebook connect.
    void facebookStateChanged(int state);

    [[nodiscard]] const std::vector<int>& pages() const { return pages_; }
    [[nodiscard]] bool tabsVisible() const { return tabsVisible_; }
    [[nodiscard]] int selectedPage() const { return selected_; }
    [[nodiscard]] bool backButtonVisible() const { return backVisible_; }
    [[nodiscard]] bool helpButtonVisible() const { return helpVisible_; }
    [[nodiscard]] DefaultButton defaultButton() const { return defaultButton_; }
    [[nodiscard]] bool progressVisible() const { return progressVisible_; }
    [[nodiscard]] bool captchaVisible() const { return captchaVisible_; }
    [[nodiscard]] bool profileLoaded() const { return profileLoaded_; }

private:
    // RegistrationPageController::Host.
    void showCaptcha(const QByteArray& image) override;
    void hideCaptcha() override;
    void registrationSucceeded() override;
    [[nodiscard]] ServiceHandle* registrationService() const override { return hService_; }
    [[nodiscard]] const void* sheetWindow() const override;

    void loadLogin();
    void didSelectPage(int page);
    void setBackButtonVisible(bool visible);
    void setHelpButtonVisible(bool visible);
    // One of the welcome page's own pages: Back leads back, Help goes.
    void selectWelcomeStep(int page);
    void applyPrefill();
    void closeWindow();
    void openURL(const QString& url);
    void connectionStateChanged();
    // A turn after the client went offline: a registration that waits goes on; otherwise a
    // please-wait sheet that nothing will end any more goes.
    void clientOffline();
    // After Sign In closed the window: follows the account until the sign-in is done, or
    // refused by the server, which brings the window back with the reason.
    void followSignIn();
    void signInProgressed();
    void signInRefused(const QString& reason);
    void stopFollowingSignIn();

public:
    // Between Sign In and the server's answer: the window has closed, but a refusal brings it
    // back, so whoever owns it keeps it until then.
    [[nodiscard]] bool followingSignIn() const { return signInChanges_.active(); }

private:
    ServiceEditParts parts_;
    ServiceHandle* hService_ = nullptr;
    ServiceEditView* view_ = nullptr;
    LoginPageController login_;
    RegistrationPageController registration_;

    bool awake_ = false;
    bool profileLoaded_ = false;
    std::vector<int> pages_;
    bool tabsVisible_ = false;
    int selected_ = -1;
    bool backVisible_ = false;
    bool helpVisible_ = false;
    DefaultButton defaultButton_ = DefaultButton::None;
    bool progressVisible_ = false;
    bool captchaVisible_ = false;
    std::optional<SignInPrefill> prefill_;

    // Tasks deferred to a later turn see whether the controller is still there.
    fwk::WeakAnchor<ServiceEditController> anchor_{*this};
    api::ScopedSubscription connectionState_;
    // The account's changes while a sign-in from the login page is under way.
    api::ScopedSubscription signInChanges_;
};

} // namespace account
