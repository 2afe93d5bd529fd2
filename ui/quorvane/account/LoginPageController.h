#pragma once

#include <QString>

struct ServiceHandle;

namespace ui {
class AlertPresenter;
} // namespace ui

namespace account {

class ServerEntry;

// What the login page's controls show.
struct LoginForm {
    QString username;
    QString password;
    // The password field's grey hint: "[Saved Password]" while a password is remembered.
    QString passwordPlaceholder;
    bool remember = false;
    bool signInAuto = false;
    // A chat server typed as host:port in place of the configured ones.
    QString debugServer;

    friend bool operator==(const LoginForm&, const LoginForm&) = default;
};

// The login page of the account window: fills its controls from the stored sign-in, checks
// them, saves them to the account and the settings and starts signing in. Main thread only.
class LoginPageController final {
public:
    enum class Switch { Remember, SignInAuto };

    LoginPageController(ui::AlertPresenter& alerts, ServerEntry& servers);
    LoginPageController(const LoginPageController&) = delete;
    LoginPageController& operator=(const LoginPageController&) = delete;

    // Fills the page from the settings. A Facebook-linked user name leaves the name and
    // password fields as they are; the switches change only when remember-me applies.
    void loadLogin();
    // Writes the page to the account and the settings, and applies the server override.
    void saveLogin(ServiceHandle* service);
    // A user name and a typed or remembered password; otherwise tells the user, as a sheet
    // on the given window, and returns false.
    bool verify(const void* sheetWindow);
    // Verifies, saves and asks the account to go online (always as Online). True when
    // signing in started, so that the window closes.
    bool OnLoginButton(ServiceHandle* service, const void* sheetWindow);
    // Keeps the switches consistent: remember-me off turns automatic sign-in off, automatic
    // sign-in on turns remember-me on.
    void OnSwitchChanged(Switch sender, bool on);

    // The controls' values; the page writes the user's typing here.
    [[nodiscard]] LoginForm& form() { return form_; }
    [[nodiscard]] const LoginForm& form() const { return form_; }

private:
    ui::AlertPresenter& alerts_;
    ServerEntry& servers_;
    LoginForm form_;
};

} // namespace account
