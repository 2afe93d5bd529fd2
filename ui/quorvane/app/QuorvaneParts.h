#pragma once

#include "platform/media/QtAudioDevices.h"
#include "support/facebook/LxFacebookHosts.h"
#include "ui/quorvane/app/FacebookConnectForwarder.h"
#include "ui/quorvane/app/UserNotificationManagerStore.h"
#include "ui/quorvane/lists/menus/MenuServices.h"
#include "ui/quorvane/media/QtCameraSource.h"
#include "ui/quorvane/notifications/NotificationPorts.h"
#include "ui/quorvane/shell/ShellParts.h"

#include <QString>

#include <functional>
#include <utility>

namespace ui {
class AlertPresenter;
} // namespace ui

namespace app {

// The HTTP download cache of the web requests, as the server's clear-cache order uses it.
class SharedDownloadCache final : public shell::DownloadCache {
public:
    void clearCachedResponsesForStoragePolicy(int policy) override;
};

// A new message as the conversation list would show it: its preview and its conversation,
// for the text of its desktop notification.
class ChatListRows final : public notifications::ConversationRows {
public:
    [[nodiscard]] notifications::ConversationRow rowForMessage(Q::Message* message) override;
};

// The objects start-up brings up beside the core: the location plug-in, the notification handler
// with its tones and voice queue, the chat window registry with voice messages, pictures and
// the camera, the user-notification manager and the notification banner, Facebook connect,
// the download cache. The sound devices and the camera live as long as the parts, beyond every
// window that uses them.
class QuorvaneShellParts final : public shell::ShellParts {
public:
    // The presenter must outlive the parts; Facebook connect signs in through the hosts.
    explicit QuorvaneShellParts(
        ui::AlertPresenter& alerts,
        facebook::LxFacebookHosts facebookHosts = facebook::LxFacebookHosts::defaults())
        : alerts_(alerts), facebookHosts_(std::move(facebookHosts)) {}

    std::vector<std::unique_ptr<session::SessionComponent>> startupComponents() override;
    void markSessionBreaks() override;
    shell::FacebookConnect& facebook() override { return facebook_; }
    shell::DownloadCache& downloadCache() override { return downloadCache_; }
    // Facebook connect as the account windows follow it.
    [[nodiscard]] account::FacebookConnectHelper& facebookConnect() { return facebook_; }

    // Before start-up: what the contact menus of the chat windows' member drawers reach.
    void setMemberMenus(std::function<lists::MenuServices()> menus) {
        memberMenus_ = std::move(menus);
    }

    // What opens the "JoinGroup" window for a group link of a chat log; set once the shell
    // exists, before start-up.
    void setJoinGroupOpener(std::function<void(const QString& groupName)> open) {
        openJoinGroupWindow_ = std::move(open);
    }

    // The server's notices as the banner and the notification centre read them.
    [[nodiscard]] notifications::UserNotificationStore& notificationStore() { return store_; }

private:
    ui::AlertPresenter& alerts_;
    facebook::LxFacebookHosts facebookHosts_;
    FacebookConnectForwarder facebook_;
    SharedDownloadCache downloadCache_;
    media::QtAudioDevices audio_;
    media::QtCameraSource cameras_;
    app::UserNotificationManagerStore store_;
    ChatListRows rows_;
    std::function<lists::MenuServices()> memberMenus_;
    std::function<void(const QString& groupName)> openJoinGroupWindow_;
};

} // namespace app
