/*
 * Builds the program's secondary windows and hands them out through the shell's abstract window
 * interfaces. Small adapter classes, private to this file, hold one concrete window apiece and
 * forward the shell's calls to it; the group page is returned without one. The factory passes its
 * own alert presenter, server list, Facebook forwarder and location plugin by reference, so
 * windows of different kinds share the same objects. Prefill values, openers and menu makers are
 * read when a window is made, so a setter must run before the make call that should see its value.
 */
#include "ui/quorvane/app/QuorvaneWindows.h"

#include "ui/common/HttpWebApiClient.h"
#include "ui/quorvane/account/AccountWindow.h"
#include "ui/quorvane/app/GroupPropertiesWindow.h"
#include "ui/quorvane/groups/ContactDiscoveryWindow.h"
#include "ui/quorvane/groups/CreateGroupWindow.h"
#include "ui/quorvane/groups/GroupDiscoveryWindow.h"
#include "ui/quorvane/groups/JoinGroupWindow.h"
#include "ui/quorvane/location/LocationWindow.h"
#include "ui/quorvane/notifications/NotificationsWindow.h"
#include "ui/quorvane/profile/ProfileLanguage.h"
#include "ui/quorvane/settings/SettingsWindow.h"
#include "ui/quorvane/store/StoreWindow.h"

#include <utility>

namespace app {

namespace {

class SettingsShellWindow final : public shell::ShellWindow {
public:
    explicit SettingsShellWindow(ui::AlertPresenter& alerts) : window_(alerts) {}
    void showWindow() override { window_.showWindow(); }
    // The handle is the untyped address of the window's QWidget. windowOf in the screenshot driver
    // casts it straight back to QWidget, so an adapter must forward the address unchanged and not
    // return its own.
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    settings::SettingsWindow window_;
};

// Adapts an account window that has already been built and configured. Its two after-closing
// answers are read from the window at the moment of the call and never cached here, so they follow
// the sign-in as it progresses.
class AccountShellWindow final : public shell::ServiceEditWindow {
public:
    explicit AccountShellWindow(std::unique_ptr<account::AccountWindow> window)
        : window_(std::move(window)) {}
    void showWindow() override { window_->showWindow(); }
    void setService(ServiceHandle* service) override { window_->setService(service); }
    [[nodiscard]] const void* windowHandle() const override { return window_->windowHandle(); }
    [[nodiscard]] bool staysAfterClosing() const override {
        return window_->controller().followingSignIn();
    }
    [[nodiscard]] bool finishedAfterClosing() const override {
        return window_->finishedAfterClosing();
    }

private:
    // Held by pointer, unlike the windows in the other adapters, because accountWindow receives
    // the window from two different makers and sets it up before wrapping it.
    std::unique_ptr<account::AccountWindow> window_;
};

class NotificationsShellWindow final : public shell::ShellWindow {
public:
    NotificationsShellWindow(notifications::UserNotificationStore& store,
                             notifications::NotificationLinkActions& links)
        : window_(store, links) {}
    void showWindow() override { window_.showWindow(); }
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    notifications::NotificationsWindow window_;
};

class LocationShellWindow final : public shell::ShellWindow {
public:
    explicit LocationShellWindow(locationui::LocationPluginPort& plugin) : window_(plugin) {}
    void showWindow() override { window_.showWindow(); }
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    locationui::LocationWindow window_;
};

class JoinGroupShellWindow final : public shell::ShellWindow {
public:
    explicit JoinGroupShellWindow(ui::AlertPresenter& alerts) : window_(alerts) {}
    void showWindow() override { window_.showWindow(); }
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    groups::JoinGroupWindow window_;
};

class CreateGroupShellWindow final : public shell::ShellWindow {
public:
    explicit CreateGroupShellWindow(ui::AlertPresenter& alerts) : window_(alerts) {}
    void showWindow() override { window_.showWindow(); }
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    groups::CreateGroupWindow window_;
};

// Implements a wider interface than the plain adapters, because the shell must also be able to
// bring up the search tab or the add-contact tab directly.
class ContactDiscoveryShellWindow final : public shell::ContactDiscoveryWindow {
public:
    ContactDiscoveryShellWindow(ui::AlertPresenter& alerts,
                                groups::ContactDiscoveryWindow::ContactMenuFactory contactMenu)
        : window_(alerts, std::move(contactMenu)) {}
    void showWindow() override { window_.showWindow(); }
    void showSearchTab() override { window_.showSearchTab(); }
    void showAddContactTab() override { window_.showAddContactTab(); }
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    groups::ContactDiscoveryWindow window_;
};

class GroupDiscoveryShellWindow final : public shell::ShellWindow {
public:
    // The address of profileLanguage is passed, not a language, so nothing is looked up while the
    // window is being built.
    GroupDiscoveryShellWindow(ui::AlertPresenter& alerts,
                              groups::GroupDiscoveryWindow::PropertiesAction properties)
        : window_(alerts, webApi_, &profile::profileLanguage, std::move(properties)) {}
    void showWindow() override { window_.showWindow(); }
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    // Must stay declared before window_: members are built in declaration order and destroyed in
    // reverse, so the client exists when the window's constructor receives it and outlives the
    // window.
    ui::HttpWebApiClient webApi_;
    groups::GroupDiscoveryWindow window_;
};

class StoreShellWindow final : public shell::ShellWindow {
public:
    explicit StoreShellWindow(ui::AlertPresenter& alerts) : window_(alerts) {}
    void showWindow() override { window_.showWindow(); }
    [[nodiscard]] const void* windowHandle() const override { return window_.windowHandle(); }

private:
    store::StoreWindow window_;
};

} // namespace

// The constructor and destructor are defined here because the header only forward-declares
// SignInPrefill. Destroying the unique_ptr in prefill_ needs the complete type, so defaulting them
// in the header would break files that include it alone.
QuorvaneWindowFactory::QuorvaneWindowFactory() = default;
QuorvaneWindowFactory::~QuorvaneWindowFactory() = default;

void QuorvaneWindowFactory::setSignInPrefill(const account::SignInPrefill& prefill) {
    // Takes a copy, so the caller's object may go away afterwards. A second call replaces the
    // earlier values, and account windows already made keep what they were given.
    prefill_ = std::make_unique<account::SignInPrefill>(prefill);
}

void QuorvaneWindowFactory::setNotifications(notifications::UserNotificationStore& store,
                                             notifications::NotificationLinkActions& links) {
    // Only the addresses are kept; ownership stays with the caller.
    notificationStore_ = &store;
    notificationLinks_ = &links;
}

std::unique_ptr<shell::ShellWindow> QuorvaneWindowFactory::makeNotificationsWindow() {
    // Both pointers stay null until setNotifications runs, so a caller must be ready for a null
    // result here. The other make methods have no such case.
    if (notificationStore_ == nullptr || notificationLinks_ == nullptr) {
        return nullptr;
    }
    return std::make_unique<NotificationsShellWindow>(*notificationStore_, *notificationLinks_);
}

std::unique_ptr<shell::ShellWindow> QuorvaneWindowFactory::makeLocationWindow() {
    // Location windows made by one factory share this plugin, which belongs to the factory.
    return std::make_unique<LocationShellWindow>(location_);
}

std::unique_ptr<shell::ShellWindow> QuorvaneWindowFactory::makeJoinGroupWindow() {
    return std::make_unique<JoinGroupShellWindow>(alerts_);
}

std::unique_ptr<shell::ShellWindow> QuorvaneWindowFactory::makeCreateGroupWindow() {
    return std::make_unique<CreateGroupShellWindow>(alerts_);
}

std::unique_ptr<shell::GroupDetailWindow> QuorvaneWindowFactory::makeGroupDetailWindow() {
    // No adapter is needed: GroupPropertiesWindow itself implements the shell's GroupDetailWindow.
    return std::make_unique<GroupPropertiesWindow>(alerts_);
}

std::unique_ptr<shell::ContactDiscoveryWindow> QuorvaneWindowFactory::makeContactDiscoveryWindow() {
    // The menu maker is copied into the window, so calling setContactMenuFactory later does not
    // reach a window that is already made. Without an earlier call the copy is an empty function.
    return std::make_unique<ContactDiscoveryShellWindow>(alerts_, contactMenu_);
}

std::unique_ptr<shell::ShellWindow> QuorvaneWindowFactory::makeGroupDiscoveryWindow() {
    return std::make_unique<GroupDiscoveryShellWindow>(alerts_, groupProperties_);
}

std::unique_ptr<shell::ShellWindow> QuorvaneWindowFactory::makeStoreWindow() {
    return std::make_unique<StoreShellWindow>(alerts_);
}

std::unique_ptr<shell::ShellWindow> QuorvaneWindowFactory::makeSettingsWindow() {
    return std::make_unique<SettingsShellWindow>(alerts_);
}

std::unique_ptr<shell::ServiceEditWindow> QuorvaneWindowFactory::makeServiceEditWindow() {
    return accountWindow(std::make_unique<account::AccountWindow>(alerts_, servers_, facebook_));
}

std::unique_ptr<shell::ServiceEditWindow>
QuorvaneWindowFactory::makeServiceEditWindowForPrimaryService() {
    // Differs from makeServiceEditWindow only in how the account window is built; the setup in
    // accountWindow is the same for both.
    return accountWindow(account::AccountWindow::forPrimaryService(alerts_, servers_, facebook_));
}

// Takes ownership of a fresh account window, finishes its setup and wraps it. The setup has to
// come first, because callers get back only a ServiceEditWindow, through which they no longer see
// the account window's own setters.
std::unique_ptr<shell::ServiceEditWindow>
QuorvaneWindowFactory::accountWindow(std::unique_ptr<account::AccountWindow> window) {
    // Without setSignInPrefill the login page is left as the window built it.
    if (prefill_ != nullptr) {
        window->prefillSignIn(*prefill_);
    }
    window->setGroupPropertiesOpener(groupProperties_);
    return std::make_unique<AccountShellWindow>(std::move(window));
}

} // namespace app
