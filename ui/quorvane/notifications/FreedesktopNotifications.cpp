/*
 * Posts notifications over D-Bus and routes clicks back to the delegate. Delivery sends an
 * asynchronous Notify call, and the id in its reply becomes the key under which the content is
 * kept in delivered_. An ActionInvoked signal looks that id up and hands the content to the
 * delegate, while NotificationClosed or a removal drops the entry. Until the reply has been
 * handled, a notification is unknown here and can be neither activated nor removed.
 */
#include "ui/quorvane/notifications/FreedesktopNotifications.h"

#include "support/logging/VxLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace notifications {

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString appName)
    : bus_(std::move(bus)), appName_(std::move(appName)) {
    // The slots are named by string, so a renamed or retyped slot would still compile but no
    // longer receive its signal.
    bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                 QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                 QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

FreedesktopNotifications::~FreedesktopNotifications() {
    bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                    QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
    bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                    QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
}

bool FreedesktopNotifications::available() const {
    return bus_.isConnected();
}

// Works in one pass over the input, so an ampersand it writes is not escaped again: "R&D" becomes
// "R&amp;D", three characters growing to seven.
QString FreedesktopNotifications::escapedBody(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            escaped += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            escaped += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            escaped += QStringLiteral("&gt;");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void FreedesktopNotifications::deliverNotification(const UserNotification& notification) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // Actions travel as pairs of key and label. actionInvoked compares the key, so "default" has
    // to stay the same in both places.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")}};
    // The program's desktop entry, whose name is also its icon's: the server shows both.
    const QString entry = QGuiApplication::desktopFileName();
    // With no desktop file name the hint is left out, and the icon argument below goes out empty.
    if (!entry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), entry);
    }
    // Order and types follow the Notify signature: 0U, which must stay unsigned, replaces no
    // earlier notification, and -1 leaves the expiry time to the server.
    call << appName_ << 0U << entry << notification.title
         << escapedBody(notification.informativeText) << actions << hints << -1;
    // Parented to this object, so the watcher goes with it and cannot report to a destroyed one.
    auto* const watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The content is captured by copy, as the caller's reference may be gone when the reply
    // arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<uint> reply = *finished;
                // Deleted later because the watcher is still emitting the signal being handled.
                finished->deleteLater();
                if (reply.isError()) {
                    VX_LOG(logging::kLogError, "Notification not posted: %s",
                           qPrintable(reply.error().message()));
                    return;
                }
                delivered_[reply.value()] = notification;
            });
}

void FreedesktopNotifications::removeDeliveredNotification(std::uint32_t id) {
    // erase returns 0 for an id already closed or never recorded, and the server is then not
    // asked.
    if (delivered_.erase(id) == 0) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("CloseNotification"));
    call << id;
    (void)bus_.asyncCall(call);
}

void FreedesktopNotifications::actionInvoked(uint id, const QString& actionKey) {
    if (actionKey != QLatin1String("default")) {
        return;
    }
    const auto found = delivered_.find(id);
    if (found == delivered_.end() || delegate_ == nullptr) {
        return;
    }
    // The delegate gets a copy of the entry, so it may remove the notification, and with it the
    // map entry, during the call.
    delegate_->didActivateNotification(DeliveredNotification{found->first, found->second});
}

void FreedesktopNotifications::notificationClosed(uint id, uint /*reason*/) {
    // Gone from the screen: an activation of it can no longer come.
    delivered_.erase(id);
}

} // namespace notifications
