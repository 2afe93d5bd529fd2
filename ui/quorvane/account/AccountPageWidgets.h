#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace account {

// The controls of the account window's pages, built in code in place of a nib. Each page is
// a plain widget; the window wires the controls to its controller.

// The service's four addresses, as link buttons.
struct LinkButtons {
    QPushButton* website = nullptr;
    QPushButton* support = nullptr;
    QPushButton* twitter = nullptr;
    QPushButton* facebook = nullptr;
};

struct WelcomePage {
    QWidget* page = nullptr;
    QPushButton* newUserButton = nullptr;
    QPushButton* existingUserButton = nullptr;
    QPushButton* facebookConnectButton = nullptr;
    LinkButtons links;
};

struct RegistrationPage {
    QWidget* page = nullptr;
    QLabel* registerDescriptionHeaderField = nullptr;
    QLineEdit* registerUsernameTextField = nullptr;
    QLineEdit* registerPasswordTextField = nullptr;
    QLineEdit* registerPasswordConfirmField = nullptr;
    QPushButton* registerButtonCell = nullptr;
};

struct LoginPage {
    QWidget* page = nullptr;
    QLineEdit* usernameTextField = nullptr;
    QLineEdit* passwordTextField = nullptr;
    QCheckBox* rememberSwitch = nullptr;
    QCheckBox* signInAutoSwitch = nullptr;
    QLineEdit* debugServer = nullptr;
    QPushButton* loginButtonCell = nullptr;
};

struct HelpPage {
    QWidget* page = nullptr;
    LinkButtons links;
};

[[nodiscard]] WelcomePage buildWelcomePage(QWidget* parent);
[[nodiscard]] RegistrationPage buildRegistrationPage(QWidget* parent);
[[nodiscard]] LoginPage buildLoginPage(QWidget* parent);
[[nodiscard]] HelpPage buildHelpPage(QWidget* parent);

} // namespace account
