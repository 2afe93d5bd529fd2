#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

struct ServiceHandle;

namespace api {
struct RegistrationResult;
} // namespace api

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

// What the registration page's controls and its captcha sheet show.
struct RegisterForm {
    QString username;
    QString password;
    QString passwordConfirm;
    QString captchaAnswer;
};

// The registration page of the account window: checks the new account's user name and
// password, stores them as the account's credentials and has the client register them, with
// the please-wait sheet while it runs, the captcha sheet when the server asks for one and an
// alert with the outcome. Main thread only.
class RegistrationPageController final {
public:
    // What the page asks of its window.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void showProgress() = 0;
        virtual void hideProgress() = 0;
        virtual void showCaptcha(const QByteArray& image) = 0;
        virtual void hideCaptcha() = 0;
        // The account exists: the first-run pages come next.
        virtual void registrationSucceeded() = 0;
        [[nodiscard]] virtual ServiceHandle* registrationService() const = 0;
        [[nodiscard]] virtual const void* sheetWindow() const = 0;

    protected:
        Host() = default;
        Host(const Host&) = default;
        Host& operator=(const Host&) = default;
    };

    // The completion codes of a registration round.
    enum Code : std::uint32_t {
        kCreated = 0,
        kCaptchaRequired = 1,
        kIncorrectCaptcha = 2,
        kConnectionError = 3,
        kRefused = 4,
    };

    // A captcha picture larger than this is not decoded.
    static constexpr std::uint64_t kMaxCaptchaBytes = 4u << 20;
    // The server's reason for a refusal is shown up to this many bytes.
    static constexpr std::uint64_t kMaxReasonBytes = 4096;

    RegistrationPageController(Host& host, ui::AlertPresenter& alerts);
    ~RegistrationPageController();
    RegistrationPageController(const RegistrationPageController&) = delete;
    RegistrationPageController& operator=(const RegistrationPageController&) = delete;

    // All three fields filled and the password equal to its confirmation; otherwise tells
    // the user and returns false.
    bool Verify();
    // Verifies, stores the lower-cased user name and the password as the account's (always
    // remembered) and starts registering with the please-wait sheet up. While the client is
    // not offline nothing is changed and the user is told why at once.
    void OnRegisterButton();
    // Sends the captcha answer and registers again; an empty answer does nothing.
    void OnCaptchaButton();
    // Gives the attempt up: the sheets go, the account keeps no credentials of the account
    // that was not made, the next attempt starts with a fresh captcha, and the page keeps
    // its fields.
    void OnCaptchaCancel();

    // A round's outcome, as the client reports it.
    void registrationCompleted(std::uint32_t code, const char* data, std::uint64_t length);

    // A retry waits for the previous round's connection to close; the window calls this
    // when the client is offline again.
    [[nodiscard]] bool waitingForOffline() const { return waitingForOffline_; }
    void clientWentOffline();

    [[nodiscard]] RegisterForm& form() { return form_; }
    [[nodiscard]] const RegisterForm& form() const { return form_; }

    // The registration completion that the client calls: the context is the number of a
    // live page, so a page that has gone is never called.
    static void Completion(void* context, api::RegistrationResult* result);

private:
    // Stores the credentials of the new account as its own and remembered.
    void applyCredentials();
    // Calls the client's registration. A retry right after a round may find the client
    // still closing that round's connection: it then waits until the client is offline.
    void startRegistration(bool mayWaitForOffline);
    void showFailure(const QString& reason);
    void presentAlert(const QString& message, const QString& informative);

    Host& host_;
    ui::AlertPresenter& alerts_;
    RegisterForm form_;
    std::string userName_;
    std::string password_;
    std::uint64_t id_ = 0;
    bool waitingForOffline_ = false;
};

} // namespace account
