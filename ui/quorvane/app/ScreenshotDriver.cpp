#include "ui/quorvane/app/ScreenshotDriver.h"

#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/TrayTile.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/account/AccountWindow.h"
#include "ui/quorvane/account/ProfilePageWidget.h"
#include "ui/quorvane/account/ServiceEditWindowView.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWidget>

#include <algorithm>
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

// The demo world's scripted contact, who answers every message he gets, and its group of
// walkers.
constexpr std::int64_t kEchoId = 2001;
const char* const kEchoTitle = "Echo";
constexpr long long kHikersId = 7001;
// The screenshot script has Ivo send a rich message (a card with a form) before sign-in.
constexpr std::int64_t kIvoId = 2010;
const char* const kIvoTitle = "Ivo";
const char* const kHikersTitle = "Hikers";

// The chat window of that title on screen or in the dock, not one already closed.
chat::ChatWindowWidget* chatWindowTitled(const char* title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* chat = dynamic_cast<chat::ChatWindowWidget*>(window);
            chat != nullptr && (chat->isVisible() || chat->isMinimized()) &&
            chat->windowTitle() == QString::fromUtf8(title)) {
            return chat;
        }
    }
    return nullptr;
}

void openContactChat(std::int64_t id) {
    if (Q::Contact* contact = FindContact(api::VX_GetMyService(), id)) {
        api::call<api::commands::OpenContactChat>(contact);
    }
}

// True once the log's page has loaded and no history download waits for its rows.
bool logSettled(chat::ChatWindowWidget* chat) {
    if (chat == nullptr || !chat->chatLogWidget().chatLog().isLoaded()) {
        return false;
    }
    const auto& items = chat->chatLogWidget().chatLog().items();
    return std::none_of(items.begin(), items.end(), [](const auto& item) {
        return dynamic_cast<const chatlog::ChatLogItem_HistoryPlaceholder*>(item.get()) != nullptr;
    });
}

// A click of the mouse on the first history button of the log, where the page shows it: the
// page takes only clicks that come from the user.
void clickHistoryButton(chat::ChatWindowWidget* chat) {
    chatlog::ChatLogWidget& log = chat->chatLogWidget();
    const QString script = QStringLiteral(
        "(function () {"
        "  var button = document.querySelector('[data-action=\"historyButtonClicked\"]');"
        "  if (!button) return null;"
        "  var box = button.getBoundingClientRect();"
        "  return [box.left + box.width / 2, box.top + box.height / 2];"
        "})()");
    log.page()->runJavaScript(
        script, [target = QPointer<QWidget>(log.focusProxy())](const QVariant& centre) {
            const QVariantList xy = centre.toList();
            if (target == nullptr || xy.size() != 2) {
                std::fprintf(stderr, "screenshots: no history button to click\n");
                return;
            }
            const QPointF at(xy[0].toDouble(), xy[1].toDouble());
            const QPointF global = target->mapToGlobal(at);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                const Qt::MouseButtons held =
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
                QApplication::sendEvent(target, &event);
            }
        });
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

// The social network's sign-in window, while it is shown.
QWidget* facebookBrowser() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("FacebookBrowser") && shown(window)) {
            return window;
        }
    }
    return nullptr;
}

QMessageBox* visibleAlert() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); shown(box)) {
            return box;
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

ScreenshotDriver::ScreenshotDriver(shell::ShellApplication& shell, const QString& folder,
                                   const QString& steps)
    : shell_(shell), folder_(folder) {
    folder_.mkpath(QStringLiteral("."));
    chat::WindowManager::setShared(&dock_);
    if (steps == QLatin1String("reopen")) {
        addReopenSteps();
        return;
    }
    addFirstRunSteps();
    addChatSteps();
    addJoinGroupSteps();
    addCreateGroupSteps();
    addGroupStatisticsSteps();
    addContactDiscoverySteps();
    addStoreSteps();
    addLocationSteps();
    addContactDetailsSteps();
    addMessagePackSteps();
    addProfileSteps();
    addSignedOutSteps();
}

ScreenshotDriver::~ScreenshotDriver() {
    chat::WindowManager::setShared(nullptr);
}

void ScreenshotDriver::Dock::showMinimised(QWidget& window) {
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
}

void ScreenshotDriver::addFirstRunSteps() {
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
    // Sign in with Facebook: the social network's dialog (the demo's fake) in its window,
    // then dismissed.
    step(
        "facebook", [account] { return shown(account()); },
        [account] { click(account(), "facebookConnectButton"); });
    step(
        "facebook-dialog", [this] { return shown(facebookBrowser()) && settle(1500); },
        [this] {
            save(facebookBrowser(), "facebook-dialog");
            click(facebookBrowser(), "cancelButton");
        });
    step(
        "facebook-dismissed", [] { return facebookBrowser() == nullptr; }, [] {});
    // A wrong password: the server refuses the sign-in, and the window comes back with an
    // alert that gives the server's reason.
    step(
        "wrong-password", [account] { return shown(account()); },
        [this, account] {
            server_ = fieldText(account(), "debugServer");
            type(account(), "passwordTextField", QStringLiteral("not the password"));
            click(account(), "loginButtonCell");
        });
    step(
        "wrong-password-refused", [] { return ownFailCode() == kLoginIncorrect; },
        [this, mainWindow] { save(mainWindow(), "main-window-login-incorrect"); });
    step(
        "sign-in-wrong-password", [account] { return shown(account()) && visibleAlert(); },
        [this, account] {
            save(account(), "sign-in-wrong-password");
            QMessageBox* const alert = visibleAlert();
            save(alert, "sign-in-wrong-password-alert");
            alert->accept();
        });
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
    // Away, as the presence menu sets it: the state button and the status bar say so.
    const auto setPresence = [](int status) {
        ServiceHandle* const mine = api::VX_GetMyService();
        api::call<api::commands::SetPresenceStatus>(mine, status);
        api::VX_ReleaseService(mine);
    };
    step(
        "away", [] { return true; }, [setPresence] { setPresence(2); });
    step(
        "away-shown",
        [mainWindow] {
            return mainWindow()->stateButton()->text().startsWith(QStringLiteral("Away"));
        },
        [this, mainWindow, setPresence] {
            save(mainWindow(), "main-window-away");
            setPresence(1);
        });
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

    // The signed-in user's account editor, on the identity page with the user's own picture.
    // The page asks for the picture when it first draws it; opened again, it has it.
    const auto identityPage = [account] {
        QWidget* const window = account();
        QWidget* const page = window != nullptr
                                  ? window->findChild<QWidget*>(QStringLiteral("identityPage"))
                                  : nullptr;
        return page != nullptr && page->isVisible() ? window : nullptr;
    };
    // The sign-in window went when the sign-in went through: this is the account editor.
    step(
        "account-editor-open", [] { return true; },
        [this] { shell_.delegate().showServiceEditControllerForPrimaryService(); });
    step(
        "account-editor-asked", [identityPage] { return identityPage() != nullptr; },
        [identityPage] { identityPage()->close(); });
    step(
        "account-editor-again", [this] { return settle(1500); },
        [this] { shell_.delegate().showServiceEditControllerForPrimaryService(); });
    step(
        "account-editor-shown", [identityPage] { return identityPage() != nullptr; },
        [this, identityPage] {
            save(identityPage(), "account-identity");
            identityPage()->close();
        });

    // A conversation with a message of each kind, and one of the user's own.
    step(
        "chat", [] { return true; },
        [] {
            if (Q::Contact* alice = FindContact(api::VX_GetMyService(), kAliceId)) {
                api::call<api::commands::OpenContactChat>(alice);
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
}

void ScreenshotDriver::addChatSteps() {
    // A message that comes while no chat with its sender is open opens his chat minimised, and
    // the user brings it up. Echo answers what he is sent; the chat that sends it is closed
    // before the answer can be handled, which is on a later turn of the loop.
    step(
        "incoming", [] { return true; },
        [] {
            if (chat::ChatWindowWidget* chat = chatWindow()) {
                chat->close();
            }
            openContactChat(kEchoId);
        });
    step(
        "incoming-asked", [] { return chatWindowTitled(kEchoTitle) != nullptr; },
        [] {
            chat::ChatWindowWidget* chat = chatWindowTitled(kEchoTitle);
            chat->setComposerText(QStringLiteral("Are you around this evening?"));
            pressReturn(&chat->textField());
            chat->close();
        });
    step(
        "incoming-opened", [] { return chatWindowTitled(kEchoTitle) != nullptr; },
        [] {
            std::printf("screenshots: the answer opened its chat %s\n",
                        chatWindowTitled(kEchoTitle)->isMiniaturised()
                            ? "minimised"
                            : "on screen (the window system did not minimise it)");
        });
    // Its log loads in the dock first.
    step(
        "incoming-brought-up", [this] { return settle(1500); },
        [] {
            chat::ChatWindowWidget* chat = chatWindowTitled(kEchoTitle);
            chat->resize(560, 640);
            // What the window system does when the user clicks the minimised window.
            chat->showNormal();
            chat->raise();
            chat->activateWindow();
        });
    step(
        "incoming-shown", [this] { return settle(1500); },
        [this] {
            save(chatWindowTitled(kEchoTitle), "chat-window-incoming");
            chatWindowTitled(kEchoTitle)->close();
        });

    // A rich message in the log: the card's own HTML, its form's fields without the form.
    step(
        "rich", [] { return true; }, [] { openContactChat(kIvoId); });
    step(
        "rich-opened", [] { return chatWindowTitled(kIvoTitle) != nullptr; },
        [] {
            chat::ChatWindowWidget* chat = chatWindowTitled(kIvoTitle);
            chat->resize(560, 640);
            chat->showNormal();
            chat->raise();
            chat->activateWindow();
        });
    step(
        "rich-shown", [this] { return settle(2000); },
        [this] {
            save(chatWindowTitled(kIvoTitle), "chat-window-rich");
            chatWindowTitled(kIvoTitle)->close();
        });

    // A group's chat with its member drawer open.
    step(
        "group", [] { return true; },
        [] {
            if (Q::Group* hikers = api::VX_GetGroup(kHikersId, false)) {
                api::call<api::commands::OpenGroupChat>(hikers);
                api::VX_ReleaseGroup(hikers);
            }
        });
    step(
        "group-shown", [] { return chatWindowTitled(kHikersTitle) != nullptr; },
        [] {
            chat::ChatWindowWidget* chat = chatWindowTitled(kHikersTitle);
            chat->resize(720, 640);
            const QString members = ui::LocalizedString("Members");
            for (QToolButton* button : chat->findChildren<QToolButton*>()) {
                if (button->toolTip() == members) {
                    button->click();
                }
            }
        });
    step(
        "group-settled", [this] { return settle(1500); },
        [this] {
            save(chatWindowTitled(kHikersTitle), "group-chat-members");
            chatWindowTitled(kHikersTitle)->close();
        });
}

void ScreenshotDriver::addProfileSteps() {
    const auto view = [this] {
        return profileWindow_ != nullptr ? profileWindow_->view() : nullptr;
    };
    // The profile page at once, while its language list is on its way, and once it came.
    step(
        "profile", [] { return true; },
        [this, view] {
            profileWindow_ = account::AccountWindow::forPrimaryService(
                profileAlerts_, profileServers_, profileFacebook_);
            profileWindow_->showWindow();
            view()->tabs().setCurrentWidget(&view()->profilePage());
            save(view(), "account-profile-loading");
        });
    step(
        "profile-loaded",
        [this, view] {
            return view()->profilePage().languageProgressIndicator().isHidden() || settle(5000);
        },
        [this, view] {
            save(view(), "account-profile");
            profileWindow_.reset();
        });
}

void ScreenshotDriver::addReopenSteps() {
    const auto account = [this] {
        return windowOf(shell_.delegate().editServiceWindowController());
    };
    // The last run kept the account: it signs in by itself, unless it opens the sign-in window.
    step(
        "reopen-sign-in",
        [this, account] {
            return shell_.delegate().startedUp() &&
                   (api::VX_GetVariableInt("connection.state") != 0 || shown(account()));
        },
        [account] {
            if (api::VX_GetVariableInt("connection.state") == 0) {
                click(account(), "loginButtonCell");
            }
        });
    step(
        "reopen-signed-in", [] { return api::VX_GetVariableInt("connection.state") == 100; },
        [] {});
    step(
        "reopen-chat", [this] { return settle(1500); }, [] { openContactChat(kAliceId); });
    // The stored conversation ends where the last run ended: only the history button shows.
    step(
        "reopen-chat-shown", [] { return logSettled(chatWindow()); },
        [] { chatWindow()->resize(560, 640); });
    step(
        "reopen-chat-settled", [this] { return settle(1500); },
        [this] {
            save(chatWindow(), "chat-window-reopened");
            clickHistoryButton(chatWindow());
        });
    step(
        "reopen-history",
        [this] {
            const chat::ChatWindowWidget* chat = chatWindow();
            return chat != nullptr && chat->chatLogWidget().chatLog().items().size() > 1 &&
                   logSettled(chatWindow());
        },
        [] {});
    step(
        "reopen-history-settled", [this] { return settle(1500); },
        [this] { save(chatWindow(), "chat-window-reopened-history"); });
}

void ScreenshotDriver::addSignedOutSteps() {
    const auto mainWindow = [this] { return shell_.host().mainWindow(); };
    const auto account = [this] {
        return windowOf(shell_.delegate().editServiceWindowController());
    };
    // Registration needs the user signed out.
    step(
        "sign-out", [] { return true; },
        [] { api::call<api::commands::SetPresenceStatus>(api::VX_GetMyService(), 0); });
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
            QDialog* const captcha = visibleDialogNamed(QStringLiteral("captchaWindow"));
            save(captcha, "registration-captcha");
            // The demo's captcha.
            type(captcha, "captchaText", QStringLiteral("B7KQ"));
            click(captcha, "captchaContinueButton");
        });
    addGettingStartedSteps();
    // After the suggested groups, whose first search is the one that fails.
    addGroupDiscoverySteps();
    // Last, a server that cannot be reached: the client waits to try again.
    step(
        "unreachable", [] { return true; },
        [] { api::call<api::commands::SetPresenceStatus>(api::VX_GetMyService(), 0); });
    step(
        "unreachable-window", [] { return api::VX_GetVariableInt("connection.state") == 0; },
        [this] { shell_.delegate().showServiceEditControllerForPrimaryService(); });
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

void ScreenshotDriver::addGettingStartedSteps() {
    const auto account = [this] {
        return windowOf(shell_.delegate().editServiceWindowController());
    };
    const auto child = [account](const char* name) -> QWidget* {
        QWidget* const window = account();
        return window == nullptr ? nullptr : window->findChild<QWidget*>(QString::fromLatin1(name));
    };
    // The Join button of the first suggested group.
    const auto joinButton = [child]() -> QPushButton* {
        QWidget* const grid = child("suggestedGroupsCollectionView");
        return grid == nullptr ? nullptr
                               : grid->findChild<QPushButton*>(QStringLiteral("joinButton"));
    };
    // The account is made and signed in; the first-run pages follow the alert that says so.
    step(
        "account-created",
        [] { return api::VX_GetVariableInt("connection.state") == 100 && visibleAlert(); },
        [] { visibleAlert()->accept(); });
    step(
        "getting-started",
        [child] {
            auto* languages = qobject_cast<QComboBox*>(child("gettingStarted_ISpeakPopupButton"));
            return shown(child("gettingStartedPage")) && languages != nullptr &&
                   languages->count() > 1;
        },
        [this, account, child] {
            auto* country = qobject_cast<QComboBox*>(child("gettingStarted_ILiveInPopupButton"));
            const int at = country->findText(QStringLiteral("United Kingdom"));
            country->setCurrentIndex(at);
            emit country->activated(at);
            click(account(), "gettingStarted_FemaleCheckBox");
            save(account(), "getting-started");
        });
    // The first search fails (the script has the server refuse it). The page is taken while
    // the search is out: the answer cannot come before the main loop turns again.
    step(
        "suggested-groups-loading", [] { return true; },
        [this, account] {
            click(account(), "gettingStarted_ContinueButton");
            save(account(), "suggested-groups-loading");
        });
    step(
        "suggested-groups-failed", [child] { return shown(child("suggestedGroups_FailedLabel")); },
        [this, account] {
            save(account(), "suggested-groups-failed");
            click(account(), "backButton");
            click(account(), "gettingStarted_ContinueButton");
        });
    step(
        "suggested-groups",
        [this, child] {
            return shown(child("GroupItemView")) && !shown(child("suggestedGroups_LoadingLabel")) &&
                   settle(1000);
        },
        [this, account, joinButton] {
            save(account(), "suggested-groups");
            if (QPushButton* const join = joinButton()) {
                join->click();
            }
        });
    step(
        "suggested-groups-joined",
        [joinButton] {
            QPushButton* const join = joinButton();
            return visibleAlert() != nullptr && join != nullptr && !join->isEnabled();
        },
        [this, account] {
            visibleAlert()->accept();
            save(account(), "suggested-groups-joined");
            click(account(), "suggestedGroups_ContinueButton");
        });
    step(
        "all-done", [] { return visibleAlert() != nullptr; },
        [this] {
            QMessageBox* const alert = visibleAlert();
            save(alert, "all-done-alert");
            alert->accept();
        });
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
            std::fprintf(stderr, "screenshots: gave up waiting for %s (connection state %d)\n",
                         qPrintable(step.name), api::VX_GetVariableInt("connection.state"));
            for (const QWidget* window : QApplication::topLevelWidgets()) {
                if (shown(window)) {
                    std::fprintf(stderr, "screenshots: on screen: %s\n",
                                 qPrintable(window->windowTitle()));
                }
            }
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
