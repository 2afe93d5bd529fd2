#pragma once

#include "core/api/ScopedSubscription.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

namespace notifications {

class UserNotificationStore;

// The main window's notification button, as the banner drives it (the main window
// controller's showNotificationButtonAnimated / hideNotificationButtonAnimated).
class NotificationButtonHost {
public:
    virtual ~NotificationButtonHost() = default;
    virtual void showNotificationButtonAnimated(bool animated) = 0;
    virtual void hideNotificationButtonAnimated(bool animated) = 0;

protected:
    NotificationButtonHost() = default;
    NotificationButtonHost(const NotificationButtonHost&) = default;
    NotificationButtonHost& operator=(const NotificationButtonHost&) = default;
};

// The button driven through two callables, for a main window that is not a button host
// itself (the shell's MainWindowController).
class NotificationButtonFunctions final : public NotificationButtonHost {
public:
    NotificationButtonFunctions(std::function<void(bool)> show, std::function<void(bool)> hide)
        : show_(std::move(show)), hide_(std::move(hide)) {}
    void showNotificationButtonAnimated(bool animated) override {
        if (show_) {
            show_(animated);
        }
    }
    void hideNotificationButtonAnimated(bool animated) override {
        if (hide_) {
            hide_(animated);
        }
    }

private:
    std::function<void(bool)> show_;
    std::function<void(bool)> hide_;
};

// The process-wide banner of new server notifications: shown when notifications arrive and
// the store holds some, hidden when they are cleared or the connection is no longer up.
// Main thread only.
class VXNotificationUI final {
public:
    // Subscribes to "notifications/received", "notifications/clearall" and
    // "connection.state". The store must outlive the banner.
    explicit VXNotificationUI(UserNotificationStore& store);
    ~VXNotificationUI();
    VXNotificationUI(const VXNotificationUI&) = delete;
    VXNotificationUI& operator=(const VXNotificationUI&) = delete;

    // The shared object, set by its owner; null while there is none.
    [[nodiscard]] static VXNotificationUI* sharedInstance();
    static void setSharedInstance(VXNotificationUI* shared);

    // The main window's button; null (the default) while there is no main window. Not owned.
    void setHost(NotificationButtonHost* host) { host_ = host; }
    [[nodiscard]] NotificationButtonHost* host() const { return host_; }

    void showBannerOnVisibleViewControllerAnimated(bool animated);
    void removeBannerFromVisibleViewControllerAnimated(bool animated);
    void notificationReceived();
    void clearNotifications();
    void connectionStateChanged();

private:
    UserNotificationStore& store_;
    NotificationButtonHost* host_ = nullptr;
    api::ScopedSubscription _receivedSubscription;
    api::ScopedSubscription _clearSubscription;
    api::ScopedSubscription _connectionSubscription;
};

// The banner button's title, kept up to date with the store's count on every
// "notifications/received". Main thread only.
class VXNotificationBannerButton final {
public:
    // setTitle gets the title as plain text. The store must outlive the button.
    VXNotificationBannerButton(UserNotificationStore& store,
                               std::function<void(const QString&)> setTitle);

    void update();

    // "1 New Notification", or "%i New Notifications" with the count.
    [[nodiscard]] static QString titleForCount(std::int64_t count);

private:
    UserNotificationStore& store_;
    std::function<void(const QString&)> setTitle_;
    api::ScopedSubscription _notificationSubscription;
};

} // namespace notifications
