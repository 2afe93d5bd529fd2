#pragma once

#include "ui/quorvane/account/AccountPageWidgets.h"
#include "ui/quorvane/account/ServiceEditView.h"

#include <QDialog>

#include <map>

class QPushButton;
class QTabWidget;

namespace account {

class CaptchaSheet;
class PleaseWaitSheet;
class ProfilePageController;
class ProfilePageWidget;
class ServiceEditController;

// The account window drawn with Qt Widgets: every page in one tab widget (its tabs shown
// only for the account editor), the back and help buttons below, and the please-wait and
// captcha sheets. It only draws and hands the user's input to its controller.
class ServiceEditWindowView final : public QDialog, public ServiceEditView {
public:
    // The window builds the welcome, registration, login, help and profile pages; the pages
    // made beside it (identity, getting started, suggested groups) come in through setPage.
    ServiceEditWindowView(ServiceEditController& controller, ProfilePageController& profile,
                          QWidget* parent = nullptr);
    ~ServiceEditWindowView() override;

    // The page numbers the window is built with, in order.
    [[nodiscard]] static std::vector<int> builtPages();
    // Puts a page made elsewhere under that number (its place stays empty until then); the
    // window takes it. Before the controller wakes the window.
    void setPage(int page, QWidget* widget);
    // The page shown under that number; null for none.
    [[nodiscard]] QWidget* page(int page) const;

    // ServiceEditView.
    void setPages(const std::vector<int>& pages, bool tabsVisible) override;
    void selectPage(int page) override;
    void setBackButtonVisible(bool visible) override;
    void setHelpButtonVisible(bool visible) override;
    void setDefaultButton(DefaultButton button) override;
    void setRegisterDescription(const QString& text) override;
    void showLoginForm(const LoginForm& form) override;
    void showProgressSheet() override;
    void hideProgressSheet() override;
    void showCaptchaSheet(const QByteArray& image) override;
    void hideCaptchaSheet() override;
    void centreWindow() override;
    void showWindow() override;
    void closeWindow() override;
    void openURL(const QString& url) override;
    [[nodiscard]] const void* windowHandle() const override {
        return static_cast<const QWidget*>(this);
    }

    // For tests and screenshots.
    [[nodiscard]] const LoginPage& loginPage() const { return login_; }
    [[nodiscard]] const RegistrationPage& registrationPage() const { return registration_; }
    [[nodiscard]] const WelcomePage& welcomePage() const { return welcome_; }
    [[nodiscard]] ProfilePageWidget& profilePage() const { return *profilePage_; }
    [[nodiscard]] QTabWidget& tabs() const { return *tabs_; }
    [[nodiscard]] QPushButton& backButton() const { return *backButton_; }
    [[nodiscard]] QPushButton& helpButton() const { return *helpButton_; }
    [[nodiscard]] PleaseWaitSheet& pleaseWaitSheet() const { return *pleaseWait_; }
    [[nodiscard]] CaptchaSheet& captchaSheet() const { return *captcha_; }
    [[nodiscard]] int currentPage() const;

protected:
    // Escape does not close the account window.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages();
    void wireControls();
    void wireLinks(const LinkButtons& links);

    ServiceEditController& controller_;
    ProfilePageController& profile_;
    ProfilePageWidget* profilePage_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    WelcomePage welcome_;
    RegistrationPage registration_;
    LoginPage login_;
    HelpPage help_;
    // Every page built, by number, whether it shows or not.
    std::map<int, QWidget*> pages_;
    PleaseWaitSheet* pleaseWait_ = nullptr;
    CaptchaSheet* captcha_ = nullptr;
};

} // namespace account
