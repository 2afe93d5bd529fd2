#pragma once

#include "ui/quorvane/app/FacebookConnectForwarder.h"
#include "ui/quorvane/app/ServerListEntry.h"
#include "ui/quorvane/location/ApiLocationPlugin.h"
#include "ui/quorvane/shell/QtAlertPresenter.h"
#include "ui/quorvane/shell/ShellWindows.h"

#include <QString>

#include <functional>
#include <memory>

namespace account {
class AccountWindow;
struct SignInPrefill;
} // namespace account

class QMenu;
class QWidget;

namespace Q {
class Contact;
class Group;
} // namespace Q

namespace notifications {
class NotificationLinkActions;
class UserNotificationStore;
} // namespace notifications

namespace app {

// The program's secondary windows: settings, accounts, the notification centre, location,
// joining, creating and discovering groups, contact discovery, a group's page and the store.
// Account windows get the sign-in values the program was started with, so that the user only
// presses Sign In.
class QuorvaneWindowFactory final : public shell::ShellWindowFactory {
public:
    QuorvaneWindowFactory();
    ~QuorvaneWindowFactory() override;
    QuorvaneWindowFactory(const QuorvaneWindowFactory&) = delete;
    QuorvaneWindowFactory& operator=(const QuorvaneWindowFactory&) = delete;

    // Values for the login page of every account window made from now on.
    void setSignInPrefill(const account::SignInPrefill& prefill);
    // What the notification centre shows and where its links go; both must outlive the
    // factory's windows. Without them there is no notification centre.
    void setNotifications(notifications::UserNotificationStore& store,
                          notifications::NotificationLinkActions& links);
    // What opens a group's page from the account and group discovery windows made from now on.
    void setGroupPropertiesOpener(std::function<void(Q::Group* group)> open) {
        groupProperties_ = std::move(open);
    }

    // The context menu of a person found by contact discovery, for windows made from now on.
    void setContactMenuFactory(std::function<QMenu*(Q::Contact*, QWidget*)> make) {
        contactMenu_ = std::move(make);
    }

    std::unique_ptr<shell::ShellWindow> makeSettingsWindow() override;
    std::unique_ptr<shell::ServiceEditWindow> makeServiceEditWindow() override;
    std::unique_ptr<shell::ServiceEditWindow> makeServiceEditWindowForPrimaryService() override;
    std::unique_ptr<shell::ShellWindow> makeNotificationsWindow() override;
    std::unique_ptr<shell::ShellWindow> makeLocationWindow() override;
    std::unique_ptr<shell::ShellWindow> makeJoinGroupWindow() override;
    std::unique_ptr<shell::ShellWindow> makeCreateGroupWindow() override;
    std::unique_ptr<shell::GroupDetailWindow> makeGroupDetailWindow() override;
    std::unique_ptr<shell::ContactDiscoveryWindow> makeContactDiscoveryWindow() override;
    std::unique_ptr<shell::ShellWindow> makeStoreWindow() override;
    std::unique_ptr<shell::ShellWindow> makeGroupDiscoveryWindow() override;

    [[nodiscard]] ui::AlertPresenter& alerts() { return alerts_; }

private:
    // The account window as the shell keeps it, with the sign-in values filled in.
    std::unique_ptr<shell::ServiceEditWindow>
    accountWindow(std::unique_ptr<account::AccountWindow> window);

    shell::QtAlertPresenter alerts_;
    ServerListEntry servers_;
    FacebookConnectForwarder facebook_;
    std::unique_ptr<account::SignInPrefill> prefill_;
    notifications::UserNotificationStore* notificationStore_ = nullptr;
    notifications::NotificationLinkActions* notificationLinks_ = nullptr;
    std::function<void(Q::Group*)> groupProperties_;
    std::function<QMenu*(Q::Contact*, QWidget*)> contactMenu_;
    locationui::ApiLocationPlugin location_;
};

} // namespace app
