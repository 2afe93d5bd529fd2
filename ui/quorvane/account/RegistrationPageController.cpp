/*
 * Drives the registration of a new account in rounds. The form is checked and stored as the own
 * service's credentials, then the Register command is issued, and its outcome comes back through
 * the static Completion with a page number as context. The outcome code ends the attempt, asks for
 * a captcha or starts another round. userName_ and password_ outlive a round so that the
 * credentials can be stored again. A retry that finds the connection still open waits in
 * waitingForOffline_ until the window calls clientWentOffline.
 */
#include "ui/quorvane/account/RegistrationPageController.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiStore.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Records.h"
#include "core/api/RegistrationRecords.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/AccountCredentials.h"
#include "ui/quorvane/account/SignInSettings.h"

#include <unordered_map>

namespace account {

namespace {

constexpr const char* kCaptchaKeyVariable = "Registration/Captcha/Key";
constexpr const char* kCaptchaResponseVariable = "Registration/Captcha/Response";

// The pages that may still hear from a registration, by number. The client keeps the context
// of a round until it ends, which may be after the window has gone.
std::unordered_map<std::uint64_t, RegistrationPageController*>& livePages() {
    static std::unordered_map<std::uint64_t, RegistrationPageController*> pages;
    return pages;
}

// The increment comes first, so numbers start at 1 and a null context, which reads as 0, matches
// no page.
std::uint64_t nextPageNumber() {
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace

RegistrationPageController::RegistrationPageController(Host& host, ui::AlertPresenter& alerts)
    : host_(host), alerts_(alerts), id_(nextPageNumber()) {
    // The table holds the bare address, which stays valid because the class cannot be copied and
    // the destructor takes the entry out.
    livePages().emplace(id_, this);
}

RegistrationPageController::~RegistrationPageController() {
    livePages().erase(id_);
}

bool RegistrationPageController::Verify() {
    QString problem;
    // Empty fields are checked before the comparison, so "abc" with an empty confirmation gets the
    // first message and "abc" with "abd" the second.
    if (form_.password.isEmpty() || form_.passwordConfirm.isEmpty() || form_.username.isEmpty()) {
        problem = ui::LocalizedString("You must enter a username and password.");
    } else if (form_.password != form_.passwordConfirm) {
        problem = ui::LocalizedString("Password and confirm password must be the same.");
    } else {
        return true;
    }
    presentAlert(ui::LocalizedString("Missing Information"), problem);
    return false;
}

void RegistrationPageController::OnRegisterButton() {
    if (!Verify()) {
        return;
    }
    // The client registers only while offline. Signed in (the page reached again with Back
    // from the first-run pages), the user's data and stored account stay as they are, and
    // the alert says why nothing happened.
    if (api::VX_GetVariableInt("connection.state") != 0) {
        showFailure(ui::LocalizedString(
            "You are still connected. Go offline first, then create the new account."));
        return;
    }
    // The reset comes before applyCredentials, so the new name and password are written after it
    // and not before.
    api::VX_ResetData();
    // Copies are kept apart from the form: a later round stores these again even if the user has
    // edited the fields since.
    userName_ = lowerCasedUserName(form_.username.toStdString());
    password_ = form_.password.toStdString();
    applyCredentials();
    startRegistration(false);
}

void RegistrationPageController::OnCaptchaButton() {
    if (form_.captchaAnswer.isEmpty()) {
        return;
    }
    // The Register request has no field for the answer, so the variable must be set before the
    // next round starts.
    api::VX_SetVariableString(kCaptchaResponseVariable, form_.captchaAnswer.toStdString().c_str());
    host_.hideCaptcha();
    startRegistration(true);
}

void RegistrationPageController::OnCaptchaCancel() {
    // Without this, the next drop of the connection would start the round that the user has just
    // given up.
    waitingForOffline_ = false;
    host_.hideCaptcha();
    host_.hideProgress();
    form_.captchaAnswer.clear();
    // The key belongs to the picture given up; a new attempt asks for a new one.
    api::VX_SetVariableInt(kCaptchaKeyVariable, 0);
    // As a refused registration leaves it: no account of that name to sign in with.
    ServiceHandle* const own = api::VX_GetMyService();
    VX_SERVICEDATA update{};
    update.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
    update.szUserName = "";
    update.szPassword = "";
    api::VX_UpdateService(own, &update);
    api::VX_ReleaseService(own);
    api::VX_SetSettingString(kUserSetting, "");
    api::VX_SetSettingEncrypted(kPasswordDigestSetting, "");
}

void RegistrationPageController::applyCredentials() {
    ServiceHandle* const own = api::VX_GetMyService();
    VX_SERVICEDATA update{};
    // The flags name the two fields filled in below; the rest of the record stays zero.
    update.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
    update.szUserName = userName_.c_str();
    update.szPassword = password_.c_str();
    api::VX_UpdateService(own, &update);
    api::VX_ReleaseService(own);
    api::VX_SetSettingString(kUserSetting, userName_.c_str());
    api::VX_SetSettingEncrypted(kPasswordDigestSetting, update.md5Password);
}

// Starts one round; a non-zero result from the call means it was taken and Completion will report.
// If it is not taken while the connection is still up, a retry waits with the progress sheet
// showing. clientWentOffline passes false, so a second refusal ends in the failure alert and not
// in another wait.
void RegistrationPageController::startRegistration(bool mayWaitForOffline) {
    waitingForOffline_ = false;
    api::RegisterRequest request;
    request.size = 32;
    request.callback = &RegistrationPageController::Completion;
    // The page's number travels as the pointer value and not as an address, so nothing is
    // dereferenced when it comes back.
    request.context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id_));
    request.facebook = false;
    if (api::call<api::commands::Register>(host_.registrationService(), request) != 0) {
        host_.showProgress();
        return;
    }
    if (mayWaitForOffline && api::VX_GetVariableInt("connection.state") != 0) {
        waitingForOffline_ = true;
        host_.showProgress();
        return;
    }
    host_.hideProgress();
    showFailure(QString());
}

void RegistrationPageController::clientWentOffline() {
    if (waitingForOffline_) {
        startRegistration(false);
    }
}

void RegistrationPageController::Completion(void* context, api::RegistrationResult* result) {
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
    // A page destroyed during the round has erased its number, and numbers are not handed out
    // twice, so a late completion finds nothing and is dropped.
    const auto page = livePages().find(id);
    if (page == livePages().end() || result == nullptr) {
        return;
    }
    page->second->registrationCompleted(result->code, result->data, result->length);
}

void RegistrationPageController::registrationCompleted(std::uint32_t code, const char* data,
                                                       std::uint64_t length) {
    switch (code) {
    case kIncorrectCaptcha:
        // The failed round emptied the account's credentials; the new round needs them back.
        applyCredentials();
        // The progress sheet is left up here, as the retry either keeps it, waits under it or
        // takes it down on failure.
        startRegistration(true);
        return;
    case kCaptchaRequired: {
        host_.hideProgress();
        QByteArray image;
        // A picture of exactly 4194304 bytes still passes. A larger or absent one leaves the image
        // empty, and the captcha sheet opens all the same.
        if (data != nullptr && length <= kMaxCaptchaBytes) {
            image = QByteArray(data, static_cast<qsizetype>(length));
        }
        form_.captchaAnswer.clear();
        host_.showCaptcha(image);
        return;
    }
    case kCreated:
        host_.hideProgress();
        // The window moves on to the next page before the alert is presented, so the alert appears
        // over that page.
        host_.registrationSucceeded();
        presentAlert(ui::LocalizedString("Account Created"),
                     ui::LocalizedString("Your account has been created, and you have been "
                                         "logged into the Quorvane network."));
        return;
    case kConnectionError:
        host_.hideProgress();
        showFailure(ui::LocalizedString("A connection error occured"));
        return;
    case kRefused: {
        host_.hideProgress();
        // Shown as it came, up to a length that an alert can hold.
        const std::uint64_t shown = length < kMaxReasonBytes ? length : kMaxReasonBytes;
        showFailure(data != nullptr ? QString::fromUtf8(data, static_cast<qsizetype>(shown))
                                    : QString());
        return;
    }
    default:
        host_.hideProgress();
        showFailure(QString());
        return;
    }
}

// With an empty reason the alert ends after the general sentence and the blank line.
void RegistrationPageController::showFailure(const QString& reason) {
    presentAlert(
        ui::LocalizedString("Registration Failed"),
        ui::LocalizedString("Unfortunately we couldn't create your account at this time:") +
            QStringLiteral("\n\n") + reason);
}

void RegistrationPageController::presentAlert(const QString& message, const QString& informative) {
    ui::Alert alert;
    alert.message = message;
    alert.informativeText = informative;
    alert.buttons = {QStringLiteral("OK")};
    alert.sheetWindow = host_.sheetWindow();
    alerts_.present(alert, nullptr);
}

} // namespace account
