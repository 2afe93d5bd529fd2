#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/TrayTile.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kPollMs = 100;
constexpr int kStepLimitMs = 20000;

QWidget* windowOf(const shell::ShellWindow* controller) {
    if (controller == nullptr) {
        return nullptr;
    }
    // Window handles are the windows' QWidgets.
    return const_cast<QWidget*>(static_cast<const QWidget*>(controller->windowHandle()));
}

bool shown(const QWidget* window) {
    return window != nullptr && window->isVisible();
}

// The demo world's contact who left a message of each kind.
constexpr std::int64_t kAliceId = 2002;

chat::ChatWindowWidget* chatWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* chat = dynamic_cast<chat::ChatWindowWidget*>(window); shown(chat)) {
            return chat;
        }
    }
    return nullptr;
}

QDialog* visibleDialogNamed(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window);
            shown(dialog) && dialog->objectName() == name) {
            return dialog;
        }
    }
    return nullptr;
}

void click(QWidget* window, const char* name) {
    if (window == nullptr) {
        return;
    }
    if (auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        button->click();
    } else {
        std::fprintf(stderr, "screenshots: no button %s\n", name);
    }
}

// As typed: the windows listen to edits, not to every change of the text.
void type(QWidget* window, const char* name, const QString& text) {
    if (window == nullptr) {
        return;
    }
    if (auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(name))) {
        field->setText(text);
        emit field->textEdited(text);
    }
}

// The text of a field, empty when the window or the field is missing.
QString fieldText(QWidget* window, const char* name) {
    auto* field =
        window == nullptr ? nullptr : window->findChild<QLineEdit*>(QString::fromLatin1(name));
    return field != nullptr ? field->text() : QString();
}

// The notification centre, when it is on screen.
QWidget* notificationCentre() {
    const QString title = ui::LocalizedString("Notifications");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (shown(window) && qobject_cast<QDialog*>(window) == nullptr &&
            window->windowTitle() == title) {
            return window;
        }
    }
    return nullptr;
}

// The reason code of the user's own account's last failure (6: login incorrect).
std::int32_t ownFailCode() {
    ServiceHandle* const service = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service, &record);
    api::VX_ReleaseService(service);
    return record.nFailCode;
}

constexpr std::int32_t kLoginIncorrect = 6;
constexpr int kReconnectPending = 130;
// Nothing listens there on a test machine: connecting is refused at once.
const char* const kUnreachableServer = "127.0.0.1:1";

void pressReturn(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &release);
}

} // namespace

ScreenshotDriver::ScreenshotDriver(shell::ShellApplication& shell, const QString& folder)
    : shell_(shell), folder_(folder) {
    folder_.mkpath(QStringLiteral("."));
    const auto mainWindow = [this] { return shell_.host().mainWindow(); };
    const auto account = [this] {
        return windowOf(shell_.delegate().editServiceWindowController());
    };
    const auto settings = [this] { return windowOf(shell_.delegate().settingsWindowController()); };

    step(
        "main-window-offline", [this] { return shell_.delegate().startedUp(); },
        [this, mainWindow] { save(mainWindow(), "main-window-offline"); });
    step(
        "sign-in", [account] { return shown(account()); },
        [this, account] { save(account(), "sign-in"); });
    // Nobody is signed in yet: the centre has nothing to show.
    step(
        "notifications-empty", [] { return true; },
        [this] { shell_.delegate().showNotificationsWindow(); });
    step(
        "notifications-empty-shown", [] { return notificationCentre() != nullptr; },
        [this] {
            save(notificationCentre(), "notifications-empty");
            notificationCentre()->close();
        });
    step(
        "settings", [] { return true; }, [this] { shell_.delegate().preferences(); });
    step(
        "settings-shown", [settings] { return shown(settings()); },
        [this, settings] {
            save(settings(), "settings");
            settings()->close();
        });
    // A wrong password: the server refuses the sign-in, and the window is opened again as the
    // user would open it.
    step(
        "wrong-password", [account] { return shown(account()); },
        [this, account] {
            server_ = fieldText(account(), "debugServer");
            type(account(), "passwordTextField", QStringLiteral("not the password"));
            click(account(), "loginButtonCell");
        });
    step(
        "wrong-password-refused", [] { return ownFailCode() == kLoginIncorrect; },
        [this, mainWindow] {
            save(mainWindow(), "main-window-login-incorrect");
            shell_.delegate().showServiceEditControllerForPrimaryService();
        });
    step(
        "sign-in-wrong-password", [account] { return shown(account()); },
        [this, account] { save(account(), "sign-in-wrong-password"); });
    step(
        "sign-in-pressed", [account] { return shown(account()); },
        [this, account] {
            type(account(), "usernameTextField", QStringLiteral("demo"));
            type(account(), "passwordTextField", QStringLiteral("demo1234"));
            type(account(), "debugServer", server_);
            click(account(), "loginButtonCell");
        });
    step(
        "signed-in", [] { return api::VX_GetVariableInt("connection.state") == 100; }, [] {});
    // The contacts and stored messages arrive just after the state changes.
    step(
        "settled", [this] { return settle(1500); },
        [this, mainWindow] {
            save(mainWindow(), "main-window");
            shell_.host().trayTile()->image().save(folder_.filePath(QStringLiteral("tile.png")));
        });
    // The other three pages of the main window.
    const char* const pages[] = {"main-window-chats", "main-window-contacts", "main-window-groups"};
    for (int page = 1; page <= 3; ++page) {
        step(
            pages[page - 1], [] { return true; },
            [this, page] { shell_.host().mainWindowController()->showPageWithIndex(page); });
        step(
            pages[page - 1], [] { return true; },
            [this, mainWindow, name = QString::fromLatin1(pages[page - 1])] {
                save(mainWindow(), name);
            });
    }
    step(
        "home", [] { return true; },
        [this] { shell_.host().mainWindowController()->showPageWithIndex(0); });
    // The notices the server kept for the user arrive after the sign-in; the button in the
    // main window says so.
    step(
        "notifications",
        [this, mainWindow] {
            const QPushButton* button = mainWindow()->notificationButton();
            return (button != nullptr && button->isVisible()) || settle(5000);
        },
        [this] { shell_.delegate().showNotificationsWindow(); });
    step(
        "notifications-shown", [] { return notificationCentre() != nullptr; },
        [this] {
            save(notificationCentre(), "notifications");
            notificationCentre()->close();
        });

    // A conversation with a message of each kind, and one of the user's own.
    step(
        "chat", [] { return true; },
        [] {
            if (Q::Contact* alice = FindContact(api::VX_GetMyService(), kAliceId)) {
                api::VX_CallFunction("Messaging/Chat/Contact", alice);
            }
        });
    step(
        "chat-shown", [] { return chatWindow() != nullptr; },
        [] {
            chat::ChatWindowWidget* chat = chatWindow();
            chat->resize(560, 640);
            chat->setComposerText(
                QStringLiteral("Saturday works. See you at nine at the car park!"));
            pressReturn(&chat->textField());
        });
    step(
        "chat-settled", [this] { return settle(2500); },
        [this] { save(chatWindow(), "chat-window"); });

    // Registration needs the user signed out.
    step(
        "sign-out", [] { return true; },
        [] {
            std::int32_t offline = 0;
            api::VX_CallFunction(
                api::ServiceFunctionName(api::VX_GetMyService(), "SetPresenceStatus").c_str(),
                &offline);
        });
    step(
        "registration", [] { return api::VX_GetVariableInt("connection.state") == 0; },
        [this, account] {
            if (chat::ChatWindowWidget* chat = chatWindow()) {
                chat->close();
            }
            shell_.delegate().showServiceEditControllerForPrimaryService();
            click(account(), "backButton");
            click(account(), "newUserButton");
            type(account(), "registerUsernameTextField", QStringLiteral("new.friend@example.com"));
            type(account(), "registerPasswordTextField", QStringLiteral("correct horse"));
            type(account(), "registerPasswordConfirmField", QStringLiteral("correct horse"));
        });
    step(
        "registration-filled", [account] { return shown(account()); },
        [this, account] {
            save(account(), "registration");
            click(account(), "registerButtonCell");
        });
    step(
        "captcha", [] { return visibleDialogNamed(QStringLiteral("captchaWindow")) != nullptr; },
        [this] {
            save(visibleDialogNamed(QStringLiteral("captchaWindow")), "registration-captcha");
        });
    // Last, a server that cannot be reached: the client waits to try again. (Going offline
    // from there leaves the client waiting, so nothing comes after it.)
    step(
        "unreachable", [] { return true; },
        [] {
            if (QDialog* captcha = visibleDialogNamed(QStringLiteral("captchaWindow"))) {
                captcha->reject();
            }
        });
    step(
        "unreachable-sign-in",
        [account] { return api::VX_GetVariableInt("connection.state") == 0 && shown(account()); },
        [account] {
            click(account(), "backButton");
            type(account(), "usernameTextField", QStringLiteral("demo"));
            type(account(), "passwordTextField", QStringLiteral("demo1234"));
            type(account(), "debugServer", QString::fromLatin1(kUnreachableServer));
            click(account(), "loginButtonCell");
        });
    step(
        "unreachable-waiting",
        [] { return api::VX_GetVariableInt("connection.state") == kReconnectPending; },
        [this, mainWindow] { save(mainWindow(), "main-window-unreachable"); });
}

void ScreenshotDriver::step(const char* name, std::function<bool()> ready,
                            std::function<void()> act) {
    steps_.push_back({QString::fromLatin1(name), std::move(ready), std::move(act)});
}

bool ScreenshotDriver::settle(int ms) {
    settledMs_ += kPollMs;
    if (settledMs_ < ms) {
        return false;
    }
    settledMs_ = 0;
    return true;
}

void ScreenshotDriver::start() {
    QTimer::singleShot(kPollMs, this, [this] { next(); });
}

void ScreenshotDriver::save(QWidget* window, const QString& name) {
    if (window == nullptr) {
        std::fprintf(stderr, "screenshots: no window for %s\n", qPrintable(name));
        return;
    }
    const QString path = folder_.filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(path));
        return;
    }
    std::printf("screenshots: %s\n", qPrintable(path));
}

void ScreenshotDriver::next() {
    if (current_ >= steps_.size()) {
        // Not quit(): that asks the windows first, and a sheet still up may refuse.
        QApplication::exit(0);
        return;
    }
    Step& step = steps_[current_];
    if (!step.ready()) {
        waitedMs_ += kPollMs;
        if (waitedMs_ > kStepLimitMs) {
            std::fprintf(stderr, "screenshots: gave up waiting for %s\n", qPrintable(step.name));
            QApplication::exit(1);
            return;
        }
        QTimer::singleShot(kPollMs, this, [this] { next(); });
        return;
    }
    waitedMs_ = 0;
    step.act();
    ++current_;
    // Lets the windows lay out and paint before the next picture.
    QTimer::singleShot(kPollMs * 3, this, [this] { next(); });
}
