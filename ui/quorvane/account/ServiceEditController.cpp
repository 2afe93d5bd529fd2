/*
 * Runs the account window: it chooses the pages that fit the sign-in state, moves between them and
 * passes button presses to the login, registration, identity, profile and Facebook parts. The
 * selection and the visible sheets are kept here and mirrored to the view, which may be null.
 * awakeFromNib reads the service given to setService, so that call comes first. Client
 * notifications arrive through subscriptions, and the work they cause is deferred through
 * parts_.defer with a handle from anchor_, so that it can find the controller gone.
 */
#include "ui/quorvane/account/ServiceEditController.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Records.h"
#include "support/logging/VxLog.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/AutoSignIn.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/AccountPages.h"
#include "ui/quorvane/account/ServerEntry.h"
#include "ui/quorvane/account/SignInSettings.h"

#include <algorithm>
#include <string>
#include <utility>

#ifndef QV_WEB_HOST
#error "QV_WEB_HOST names the service's web host"
#endif

namespace account {

namespace {

constexpr const char* kConnectionState = "connection.state";

// The service's addresses behind the welcome page's link buttons.
constexpr const char* kWebsiteUrl = "https://" QV_WEB_HOST "/";
constexpr const char* kSupportUrl = "https://" QV_WEB_HOST "/support";
constexpr const char* kTwitterUrl = "https://twitter.com/quorvane";
constexpr const char* kFacebookUrl = "https://www.facebook.com/quorvane";

bool contains(const std::vector<int>& pages, int page) {
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

} // namespace

// Signed in, only the two editor pages stay; otherwise only the wizard pages, which share a number
// range with the editor pages and so exclude them by name. Welcome, login, identity and profile
// become identity and profile when signed in, and welcome and login when not. The given order is
// kept.
std::vector<int> keptPages(const std::vector<int>& pages, bool signedIn) {
    std::vector<int> kept;
    for (const int page : pages) {
        const bool editorPage = page == kIdentityPage || page == kProfilePage;
        const bool wizardPage = page >= kWelcomePage && page <= kSuggestedGroupsPage && !editorPage;
        if (signedIn ? editorPage : wizardPage) {
            kept.push_back(page);
        }
    }
    return kept;
}

// login_ and registration_ are built from parts_, so parts_ must be declared before them.
// registration_ receives this object while it is still under construction, which works because its
// constructor only stores the reference.
ServiceEditController::ServiceEditController(ServiceEditParts parts)
    : parts_(std::move(parts)), login_(parts_.alerts, parts_.servers),
      registration_(*this, parts_.alerts) {}

ServiceEditController::~ServiceEditController() {
    VX_LOG(logging::kLogVerbose, "%s", "~ServiceEditController");
    // The subscriptions, the Facebook observer and the anchor go first, so no callback can arrive
    // once the members start to be destroyed.
    connectionState_.reset();
    signInChanges_.reset();
    parts_.facebook.removeStateObserver(this);
    anchor_.reset();
    api::VX_ReleaseService(hService_);
}

std::unique_ptr<ServiceEditController>
ServiceEditController::initWithPrimaryService(ServiceEditParts parts) {
    auto controller = std::make_unique<ServiceEditController>(std::move(parts));
    ServiceHandle* const own = api::VX_GetMyService();
    controller->setService(own);
    // setService has retained the service for the controller, so the reference obtained here is
    // given back.
    api::VX_ReleaseService(own);
    return controller;
}

void ServiceEditController::setService(ServiceHandle* service) {
    ServiceHandle* const previous = hService_;
    // The new service is retained before the old one is released, so passing the current service
    // again cannot drop its last reference.
    hService_ = api::VX_RetainService(service);
    api::VX_ReleaseService(previous);
}

void ServiceEditController::awakeFromNib(const std::vector<int>& pages) {
    if (view_ != nullptr) {
        view_->setRegisterDescription(ui::LocalizedString(
            "To use Quorvane you need an account, this account lets you participate in Group "
            "chat, create a profile and add all your other IM services under a single login."));
    }

    // Zeroed, so that without a service both statuses read 0 and the wizard pages are chosen.
    VX_SERVICEDATA record{};
    if (hService_ != nullptr) {
        api::VX_GetServiceInfo(hService_, &record);
    }
    // Both are needed: a sign-in still under way has a desired status but an online status of 0,
    // and gets the wizard pages.
    const bool signedIn = record.nDesiredOnlineStatus != 0 && record.nOnlineStatus != 0;

    pages_ = keptPages(pages, signedIn);
    tabsVisible_ = signedIn;
    // With no page left, -1 stands for no selection and the view is not asked to select one.
    selected_ = pages_.empty() ? -1 : pages_.front();
    if (view_ != nullptr) {
        view_->setPages(pages_, tabsVisible_);
        if (selected_ >= 0) {
            view_->selectPage(selected_);
        }
    }
    for (const int page : pages_) {
        switch (page) {
        case kIdentityPage:
            parts_.identity.loadIdentity();
            SetDefaultButtonForView(page);
            break;
        case kProfilePage:
            parts_.profile.scrollToTopOfProfile();
            SetDefaultButtonForView(page);
            break;
        case kWelcomePage:
            setHelpButtonVisible(true);
            break;
        case kLoginPage:
            loadLogin();
            break;
        default:
            break;
        }
    }

    // The loop may have set the button for a page that is not in front, so it is set once more for
    // the selected one.
    SetDefaultButtonForView(selected_);
    loadLogin();

    // A desired status of 0 also means that the wizard pages were kept. A remembered ordinary user
    // name then skips the welcome page and opens the login page.
    if (record.nDesiredOnlineStatus == 0) {
        const std::string user = readSettingText(kUserSetting);
        if (!user.empty() && !isFacebookLinkedUserName(user)) {
            selectWelcomeStep(kLoginPage);
        }
    }

    if (view_ != nullptr) {
        view_->centreWindow();
    }
    parts_.identity.identityAwakeFromNib();
    parts_.facebook.addStateObserver(this, [this](int state) { facebookStateChanged(state); });
    connectionState_ = api::ScopedSubscription::Variable(
        kConnectionState, this, &ServiceEditController::connectionStateChanged);
    // Set only after the pages and the login form are loaded; a prefill that came earlier has
    // waited in prefill_ and is applied now.
    awake_ = true;
    applyPrefill();
}

void ServiceEditController::prefillSignIn(const SignInPrefill& prefill) {
    // Before awakeFromNib a second prefill replaces the first whole, including fields that only
    // the first had set.
    prefill_ = prefill;
    if (awake_) {
        applyPrefill();
    }
}

void ServiceEditController::applyPrefill() {
    if (!prefill_) {
        return;
    }
    // Taken out of prefill_ so that it is applied once. Fields it leaves unset keep the values
    // already in the form.
    const SignInPrefill prefill = *std::exchange(prefill_, std::nullopt);
    LoginForm& form = login_.form();
    if (prefill.username) {
        form.username = *prefill.username;
    }
    if (prefill.password) {
        form.password = *prefill.password;
    }
    if (prefill.server) {
        form.debugServer = *prefill.server;
    }
    if (view_ != nullptr) {
        view_->showLoginForm(form);
    }
    // Checked here because selectWelcomeStep would show the Back button even when selectTab
    // ignores the page.
    if (contains(pages_, kLoginPage)) {
        selectWelcomeStep(kLoginPage);
    }
}

void ServiceEditController::SetDefaultButtonForView(int page) {
    defaultButton_ = page == kRegistrationPage ? DefaultButton::Register
                     : page == kLoginPage      ? DefaultButton::Login
                                               : DefaultButton::None;
    if (view_ != nullptr) {
        view_->setDefaultButton(defaultButton_);
    }
}

void ServiceEditController::selectTab(int page) {
    if (!contains(pages_, page) || page == selected_) {
        return;
    }
    // Updated before the view is told: if the view reports the change through
    // tabViewDidSelectPage, the page already matches and didSelectPage does not run twice.
    selected_ = page;
    if (view_ != nullptr) {
        view_->selectPage(page);
    }
    didSelectPage(page);
}

// For a change the view has made itself, so the view is not told to select the page again.
void ServiceEditController::tabViewDidSelectPage(int page) {
    if (!contains(pages_, page) || page == selected_) {
        return;
    }
    selected_ = page;
    didSelectPage(page);
}

void ServiceEditController::didSelectPage(int page) {
    SetDefaultButtonForView(page);
    // Loaded on the first visit only, so coming back to the tab does not load over edits made
    // there.
    if (page == kProfilePage && !profileLoaded_) {
        profileLoaded_ = true;
        parts_.profile.loadProfile();
    }
    if (page == kWelcomePage) {
        setHelpButtonVisible(true);
    }
}

void ServiceEditController::newUserButtonPressed() {
    selectWelcomeStep(kRegistrationPage);
}

void ServiceEditController::existingUserButtonPressed() {
    selectWelcomeStep(kLoginPage);
}

void ServiceEditController::helpButtonPressed() {
    selectWelcomeStep(kHelpPage);
}

void ServiceEditController::selectWelcomeStep(int page) {
    selectTab(page);
    setBackButtonVisible(true);
    setHelpButtonVisible(false);
}

void ServiceEditController::facebookConnectButtonPressed() {
    (void)applyServerOverride(login_.form().debugServer.toStdString(), parts_.servers);
    // The typed server has been applied by now; a text that does not parse is ignored and the
    // current server stays.
    parts_.facebook.authorizeFacebookConnect();
}

// Walks the wizard backwards: suggested groups, getting started, registration, welcome. Back is
// hidden only on reaching the welcome page, where didSelectPage shows Help again.
void ServiceEditController::backButtonPressed() {
    switch (selected_) {
    case kRegistrationPage:
    case kLoginPage:
    case kHelpPage:
        selectTab(kWelcomePage);
        setBackButtonVisible(false);
        break;
    case kGettingStartedPage:
        selectTab(kRegistrationPage);
        break;
    case kSuggestedGroupsPage:
        selectTab(kGettingStartedPage);
        break;
    default:
        break;
    }
}

void ServiceEditController::onWebsiteButton() {
    openURL(QString::fromLatin1(kWebsiteUrl));
}

void ServiceEditController::onSupportButton() {
    openURL(ui::VXString::stringWithAutoSignIn(QString::fromLatin1(kSupportUrl)));
}

void ServiceEditController::onTwitterButton() {
    openURL(QString::fromLatin1(kTwitterUrl));
}

void ServiceEditController::onFacebookButton() {
    openURL(QString::fromLatin1(kFacebookUrl));
}

void ServiceEditController::OnLoginButton() {
    // A false result leaves the window open and nothing is followed.
    if (login_.OnLoginButton(hService_, sheetWindow())) {
        // Followed before the window closes, so that its owner keeps it for the answer.
        followSignIn();
        closeWindow();
    }
}

void ServiceEditController::OnSwitchChanged(LoginPageController::Switch sender, bool on) {
    login_.OnSwitchChanged(sender, on);
    if (view_ != nullptr) {
        view_->showLoginForm(login_.form());
    }
}

void ServiceEditController::onIdentitySaveButton() {
    // Offline nothing goes out: the user hears so, and the window stays with the edits.
    if (!parts_.identity.saveIdentity()) {
        ui::Alert alert;
        alert.message = ui::LocalizedString("Not Connected");
        alert.informativeText = ui::LocalizedString("Cannot save your identity.");
        alert.buttons = {ui::LocalizedString("OK")};
        alert.sheetWindow = sheetWindow();
        parts_.alerts.present(alert, nullptr);
        return;
    }
    (void)parts_.profile.saveProfile();
    closeWindow();
}

void ServiceEditController::onProfileSaveButton() {
    // Offline the profile page says so itself and keeps the window open.
    (void)parts_.identity.saveIdentity();
    // Here the profile decides whether the window closes, and the result of the identity save just
    // before it is ignored.
    if (parts_.profile.saveProfile()) {
        closeWindow();
    }
}

void ServiceEditController::showProgress() {
    // Registration and Facebook connect share this one sheet. A registration retry asks for it
    // while it is still up, and the flag keeps the view from opening it twice.
    if (progressVisible_) {
        return;
    }
    progressVisible_ = true;
    if (view_ != nullptr) {
        view_->showProgressSheet();
    }
}

void ServiceEditController::hideProgress() {
    if (!progressVisible_) {
        return;
    }
    progressVisible_ = false;
    if (view_ != nullptr) {
        view_->hideProgressSheet();
    }
}

void ServiceEditController::facebookStateChanged(int state) {
    switch (state) {
    case kFacebookAuthorising:
        showProgress();
        break;
    // These states end the attempt but leave the window open on its current page.
    case kFacebookTokenInvalid:
    case kFacebookWindowDismissed:
    case kFacebookNoAnswer:
    case kFacebookAnswerUnreadable:
    case kFacebookRegistrationFailed:
    case kFacebookAccountCreated:
        hideProgress();
        break;
    case kFacebookExistingAccountRegistered:
    case kFacebookSignedIn:
        hideProgress();
        closeWindow();
        break;
    case kFacebookCreatedAndConnected:
        hideProgress();
        setHelpButtonVisible(false);
        // The groups are requested before their page is selected.
        parts_.gettingStarted.loadSuggestedGroups();
        selectTab(kSuggestedGroupsPage);
        break;
    default:
        // Asking Facebook, signing in, no such account yet, registering: still waiting.
        break;
    }
}

void ServiceEditController::showCaptcha(const QByteArray& image) {
    // Not guarded like hideCaptcha, since each new picture has to reach the view.
    captchaVisible_ = true;
    if (view_ != nullptr) {
        view_->showCaptchaSheet(image);
    }
}

void ServiceEditController::hideCaptcha() {
    if (!captchaVisible_) {
        return;
    }
    captchaVisible_ = false;
    if (view_ != nullptr) {
        view_->hideCaptchaSheet();
    }
}

void ServiceEditController::registrationSucceeded() {
    parts_.gettingStarted.loadGettingStarted();
    selectTab(kGettingStartedPage);
}

const void* ServiceEditController::sheetWindow() const {
    // Null without a view, so an alert presented then names no window to attach to.
    return view_ != nullptr ? view_->windowHandle() : nullptr;
}

void ServiceEditController::loadLogin() {
    login_.loadLogin();
    if (view_ != nullptr) {
        view_->showLoginForm(login_.form());
    }
}

void ServiceEditController::setBackButtonVisible(bool visible) {
    backVisible_ = visible;
    if (view_ != nullptr) {
        view_->setBackButtonVisible(visible);
    }
}

void ServiceEditController::setHelpButtonVisible(bool visible) {
    helpVisible_ = visible;
    if (view_ != nullptr) {
        view_->setHelpButtonVisible(visible);
    }
}

void ServiceEditController::closeWindow() {
    if (view_ != nullptr) {
        view_->closeWindow();
    }
}

void ServiceEditController::openURL(const QString& url) {
    if (view_ != nullptr) {
        view_->openURL(url);
    }
}

void ServiceEditController::connectionStateChanged() {
    // Only the drop to 0 matters, and without a defer function nothing is done, as the work must
    // not run inside the client's notification.
    if (api::VX_GetVariableInt(kConnectionState) != 0 || !parts_.defer) {
        return;
    }
    parts_.defer([self = anchor_.handle()] {
        if (ServiceEditController* const controller = self.get()) {
            controller->clientOffline();
        }
    });
}

void ServiceEditController::clientOffline() {
    // Read again because the client may have connected anew between the notification and this
    // deferred call.
    if (api::VX_GetVariableInt(kConnectionState) != 0) {
        return;
    }
    // A waiting registration takes the event for itself and returns early, because
    // startRegistration decides what becomes of the progress sheet.
    if (registration_.waitingForOffline()) {
        registration_.clientWentOffline();
        return;
    }
    // Facebook connect goes on to register a new account once the connection has dropped.
    if (progressVisible_ && parts_.facebook.state() != kFacebookNoSuchAccount) {
        hideProgress();
    }
}

void ServiceEditController::followSignIn() {
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(hService_, &record);
    // The client was busy and did not take the sign-in: there is nothing to follow.
    if (record.nDesiredOnlineStatus == 0) {
        return;
    }
    signInChanges_ =
        api::ScopedSubscription::Service(hService_, this, &ServiceEditController::signInProgressed);
}

// Desired 1 with online 0 is still under way and keeps the subscription. Desired 1 with online 1
// is a success and ends it silently. Desired 0 with a fail code or a reason is a refusal and is
// reported; desired 0 with neither means the user went offline.
void ServiceEditController::signInProgressed() {
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(hService_, &record);
    if (record.nDesiredOnlineStatus != 0 && record.nOnlineStatus == 0) {
        return;
    }
    // Dropped before anything is reported, so later changes of the service cannot report the same
    // sign-in again.
    stopFollowingSignIn();
    // Signed in, or the user went offline (which clears any failure): nothing to say.
    const std::string reason = record.szFailReason != nullptr ? record.szFailReason : "";
    if (record.nDesiredOnlineStatus != 0 || (record.nFailCode == 0 && reason.empty())) {
        return;
    }
    // Copied into a string of its own, because record is gone by the time the deferred call runs.
    QString text = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    if (!parts_.defer) {
        signInRefused(text);
        return;
    }
    // Not inside the client's handling of the server's answer.
    parts_.defer([self = anchor_.handle(), text] {
        if (ServiceEditController* const controller = self.get()) {
            controller->signInRefused(text);
        }
    });
}

void ServiceEditController::signInRefused(const QString& reason) {
    if (contains(pages_, kLoginPage)) {
        selectWelcomeStep(kLoginPage);
    }
    // The login button closed the window when the sign-in began, so it is shown again before the
    // alert takes it as its sheet window.
    if (view_ != nullptr) {
        view_->showWindow();
    }
    ui::Alert alert;
    alert.message = ui::LocalizedString("account - Sign In Failed");
    // A refusal that brought only a fail code has an empty reason and gets the general text.
    alert.informativeText =
        reason.isEmpty() ? ui::LocalizedString("account - sign in refused") : reason;
    alert.buttons = {ui::LocalizedString("OK")};
    alert.sheetWindow = sheetWindow();
    parts_.alerts.present(alert, nullptr);
}

void ServiceEditController::stopFollowingSignIn() {
    signInChanges_.reset();
}

} // namespace account
