#include "ui/quorvane/app/QuorvaneProgram.h"

#include "platform/appkit/PlainText.h"
#include "platform/web/VidizErirURLProtocol.h"
#include "ui/quorvane/account/ServiceEditController.h"
#include "ui/quorvane/app/ClientVidizErirFetcher.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/groups/JoinGroupWindowWidget.h"
#include "ui/quorvane/lists/menus/MnuContact.h"
#include "ui/quorvane/notifications/VXNotificationButtonCell.h"
#include "ui/quorvane/shell/HistoryWriteAlert.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellHost.h"

#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace app {

namespace {

// The social network's hosts: the configured ones, or the one test server the command line
// names for all of them.
facebook::LxFacebookHosts facebookHosts(const shell::CommandLineOptions& options) {
    if (!options.facebookHost) {
        return facebook::LxFacebookHosts::defaults();
    }
    return facebook::LxFacebookHosts::single(QString::fromStdString(options.facebookHost->host),
                                             options.facebookHost->port);
}

// A chat log's link to a group the user is not in: the "JoinGroup" window with the name
// filled in and its join button pressed.
void openJoinGroupWindow(shell::QuorvaneAppDelegate& delegate, const QString& groupName) {
    delegate.joinGroup();
    shell::ShellWindow* const window = delegate.joinGroupWindowController();
    if (window == nullptr) {
        return;
    }
    auto* const shown = static_cast<QWidget*>(const_cast<void*>(window->windowHandle()));
    auto* const widget = dynamic_cast<groups::JoinGroupWindowWidget*>(shown);
    if (widget == nullptr) {
        return;
    }
    widget->groupNameField().setText(groupName);
    widget->joinButton().click();
}

} // namespace

QuorvaneProgram::QuorvaneProgram(const shell::CommandLineOptions& options,
                                 session::SessionOptions session)
    : parts_(windows_.alerts(), facebookHosts(options)), pages_(windows_.alerts()) {
    account::SignInPrefill prefill;
    if (!options.user.isEmpty()) {
        prefill.username = options.user;
    }
    if (!options.password.isEmpty()) {
        prefill.password = options.password;
    }
    if (options.server) {
        prefill.server = QStringLiteral("%1:%2")
                             .arg(QString::fromStdString(options.server->host))
                             .arg(options.server->port);
    }
    windows_.setSignInPrefill(prefill);
    // The statistics pages load their data over the chat connection.
    web::setVidizErirFetcher(&ClientVidizErirFetcher::shared());
    shell_ = std::make_unique<shell::ShellApplication>(
        options, shell::ShellApplication::Pieces{.parts = parts_,
                                                 .windows = windows_,
                                                 .pages = pages_,
                                                 .presenceMenus = pages_.presenceMenus(),
                                                 .session = std::move(session)});
    pages_.bind(*shell_, parts_.facebook());
    // A group chat's member drawer has the contact menus of the main window's lists.
    parts_.setMemberMenus([this] { return pages_.menuServices(); });
    shell::QuorvaneAppDelegate& delegate = shell_->delegate();
    // Quit asks here while received messages wait for the history.
    delegate.setAlerts(&windows_.alerts());
    notificationLinks_ = std::make_unique<notifications::DesktopLinkActions>(
        [&delegate](Q::Group* group) { delegate.showGroupPropertiesForGroup(group); },
        [this, &delegate](notifications::WaitingKind kind) {
            // Friend requests are answered on the Home page, messages read from Chats.
            delegate.showMainWindow();
            if (shell::MainWindowController* main = shell_->host().mainWindowController()) {
                if (kind == notifications::WaitingKind::FriendRequests) {
                    main->showHome();
                } else {
                    main->showChats();
                }
            }
        });
    windows_.setNotifications(parts_.notificationStore(), *notificationLinks_);
    parts_.setJoinGroupOpener(
        [&delegate](const QString& groupName) { openJoinGroupWindow(delegate, groupName); });
    windows_.setGroupPropertiesOpener(
        [&delegate](Q::Group* group) { delegate.showGroupPropertiesForGroup(group); });
    shell_->host().setMainWindowBuilt([this] { mainWindowBuilt(); });
    // A person found by contact discovery has the contact menu of the lists, without its
    // delete item.
    windows_.setContactMenuFactory([this](Q::Contact* contact, QWidget* parent) -> QMenu* {
        return new lists::MnuContact(contact, nullptr, true, pages_.menuServices(), parent);
    });
    // A message's sender in the chat log has the contact menu of the lists.
    chatlog::ChatLogWidget::setContactMenuFactory(
        [this](Q::Contact* contact, Q::Group* group, QWidget* parent) -> QMenu* {
            return new lists::MnuContact(contact, group, pages_.menuServices(), parent);
        });
}

void QuorvaneProgram::launch() {
    // The command line's server reaches the server list through the session's options.
    shell_->launch();
}

void QuorvaneProgram::usePositionLog(QByteArray log) {
    positionSources_ = std::make_unique<ProgramPositionSources>(std::move(log));
}

void QuorvaneProgram::mainWindowBuilt() {
    shell::MainWindow* const window = shell_->host().mainWindow();
    shell::MainWindowController* const controller = shell_->host().mainWindowController();
    QPushButton* const button = window->notificationButton();
    notifications::VXNotificationButtonCell::install(*button);
    bannerTitle_ = std::make_unique<notifications::VXNotificationBannerButton>(
        parts_.notificationStore(),
        [button](const QString& title) { platform::appkit::setPlainTitle(*button, title); });
    notificationButton_ = std::make_unique<notifications::NotificationButtonFunctions>(
        [controller](bool animated) { controller->showNotificationButtonAnimated(animated); },
        [controller](bool animated) { controller->hideNotificationButtonAnimated(animated); });
    if (notifications::VXNotificationUI* const banner =
            notifications::VXNotificationUI::sharedInstance()) {
        banner->setHost(notificationButton_.get());
    }
    historyWriteAlert_ = std::make_unique<shell::HistoryWriteAlert>(windows_.alerts());
}

void QuorvaneProgram::terminate() {
    // The banner outlives the main window (the session stops last): it lets go of the button
    // first.
    if (notifications::VXNotificationUI* const banner =
            notifications::VXNotificationUI::sharedInstance();
        banner != nullptr && banner->host() == notificationButton_.get()) {
        banner->setHost(nullptr);
    }
    historyWriteAlert_.reset();
    shell_->terminate();
    chatlog::ChatLogWidget::setContactMenuFactory({});
}

QuorvaneProgram::~QuorvaneProgram() {
    // The windows and the session go before the parts and factories they use.
    terminate();
    shell_.reset();
}

} // namespace app
