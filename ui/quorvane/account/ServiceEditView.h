#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace account {

struct LoginForm;

// The account window's pages, by the number that identifies each.
enum AccountPage : int {
    kWelcomePage = 0,
    kRegistrationPage = 1,
    kLoginPage = 2,
    kIdentityPage = 3,
    kProfilePage = 4,
    kHelpPage = 5,
    kGettingStartedPage = 6,
    kSuggestedGroupsPage = 7,
};

// The button that Return presses.
enum class DefaultButton { None, Register, Login };

// What the account window's controller asks of its window.
class ServiceEditView {
public:
    virtual ~ServiceEditView() = default;

    // The pages that stay, in their order, and whether their tabs show (an account editor) or
    // not (a wizard that moves between them by its buttons).
    virtual void setPages(const std::vector<int>& pages, bool tabsVisible) = 0;
    virtual void selectPage(int page) = 0;
    virtual void setBackButtonVisible(bool visible) = 0;
    virtual void setHelpButtonVisible(bool visible) = 0;
    virtual void setDefaultButton(DefaultButton button) = 0;
    virtual void setRegisterDescription(const QString& text) = 0;
    virtual void showLoginForm(const LoginForm& form) = 0;
    // The please-wait sheet.
    virtual void showProgressSheet() = 0;
    virtual void hideProgressSheet() = 0;
    // The captcha sheet with the server's picture (empty when it could not be had) and an
    // empty answer field.
    virtual void showCaptchaSheet(const QByteArray& image) = 0;
    virtual void hideCaptchaSheet() = 0;
    virtual void centreWindow() = 0;
    // Shows the window again in front.
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    virtual void openURL(const QString& url) = 0;
    // The window that the controller's sheets are modal to.
    [[nodiscard]] virtual const void* windowHandle() const = 0;

protected:
    ServiceEditView() = default;
    ServiceEditView(const ServiceEditView&) = default;
    ServiceEditView& operator=(const ServiceEditView&) = default;
};

} // namespace account
