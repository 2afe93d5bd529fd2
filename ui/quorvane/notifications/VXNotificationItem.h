#pragma once

#include "ui/quorvane/notifications/UserNotificationStore.h"

#include <QString>
#include <QTimeZone>

namespace notifications {

// One row of the notification centre: the texts shown for a stored notification, its link
// and its icon.
class VXNotificationItem final {
public:
    // The time is written in the zone with the long date style and the short time style.
    [[nodiscard]] static VXNotificationItem
    itemWithNotification(const NotificationEntry& notification,
                         const QTimeZone& zone = QTimeZone::systemTimeZone());

    // "bundle://" and the icon's resource name, by notification type.
    [[nodiscard]] static QString imageURLForType(int type);

    [[nodiscard]] const NotificationEntry& pNotification() const { return notification_; }
    // The title, or "Unknown Notification".
    [[nodiscard]] const QString& text() const { return text_; }
    // The message, or "-".
    [[nodiscard]] const QString& caption() const { return caption_; }
    // Empty when the notification has no time.
    [[nodiscard]] const QString& timestamp() const { return timestamp_; }
    // Empty when it has no link.
    [[nodiscard]] const QString& URL() const { return URL_; }
    [[nodiscard]] const QString& imageURL() const { return imageURL_; }

private:
    NotificationEntry notification_;
    QString text_;
    QString caption_;
    QString timestamp_;
    QString URL_;
    QString imageURL_;
};

} // namespace notifications
