#pragma once

#include "ui/quorvane/notifications/NotificationPorts.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

namespace notifications {

// The desktop's notification service ("org.freedesktop.Notifications" on the session bus).
// Posting does not wait for the server: its reply gives the id under which activation
// ("ActionInvoked" with the "default" action) and closing ("NotificationClosed") come back.
// The summary is plain text by the protocol; the body may be read as markup by the server,
// so "&", "<" and ">" are escaped there. Main thread only.
class FreedesktopNotifications final : public QObject, public UserNotificationCenter {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // The application name the server shows with each notification.
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString appName = QStringLiteral("Quorvane"));
    ~FreedesktopNotifications() override;
    FreedesktopNotifications(const FreedesktopNotifications&) = delete;
    FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

    [[nodiscard]] bool available() const override;
    void setDelegate(UserNotificationCenterDelegate* delegate) override { delegate_ = delegate; }
    void deliverNotification(const UserNotification& notification) override;
    void removeDeliveredNotification(std::uint32_t id) override;

    // The notifications on screen, by the server's id.
    [[nodiscard]] const std::map<std::uint32_t, UserNotification>& delivered() const {
        return delivered_;
    }

    // The body as sent: "&", "<" and ">" as entities.
    [[nodiscard]] static QString escapedBody(const QString& text);

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QString appName_;
    UserNotificationCenterDelegate* delegate_ = nullptr;
    std::map<std::uint32_t, UserNotification> delivered_;
};

} // namespace notifications
