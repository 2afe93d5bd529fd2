/*
 * Turns a stored notification into the strings a row shows. itemWithNotification fills the gaps of
 * the entry with fallback texts and picks the icon by type; the link is kept as plain text, and
 * the controller parses it only when the row is double-clicked.
 */
#include "ui/quorvane/notifications/VXNotificationItem.h"

#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXDate.h"

#include <QDateTime>
#include <QLocale>

namespace notifications {

// Types not listed, such as 2, get the default picture, so a new type still has an icon.
QString VXNotificationItem::imageURLForType(int type) {
    switch (type) {
    case 1:
    case 8:
    case 9:
        return QStringLiteral("bundle://inline_basket.png");
    case 3:
    case 7:
        return QStringLiteral("bundle://inline_reputation.png");
    case 4:
        return QStringLiteral("bundle://inline_cogs.png");
    case 5:
    case 6:
        return QStringLiteral("bundle://inline_members.png");
    default:
        return QStringLiteral("bundle://inline_online.png");
    }
}

VXNotificationItem VXNotificationItem::itemWithNotification(const NotificationEntry& notification,
                                                            const QTimeZone& zone) {
    VXNotificationItem item;
    item.notification_ = notification;
    item.text_ = notification.title.empty() ? ui::LocalizedString("Unknown Notification")
                                            : QString::fromStdString(notification.title);
    item.caption_ = notification.message.empty() ? QStringLiteral("-")
                                                 : QString::fromStdString(notification.message);
    // A creation time of 0 means none is known; formatting it would show a date in 1970.
    if (notification.createdSeconds != 0) {
        const QDateTime created = QDateTime::fromSecsSinceEpoch(notification.createdSeconds, zone);
        // The date and the time both come from the same zone, so they cannot disagree around
        // midnight.
        item.timestamp_ =
            ui::VXDate::stringWithDateStyle(created, ui::VXDate::DateStyle::Long, zone) +
            QLatin1Char(' ') + QLocale::system().toString(created.time(), QLocale::ShortFormat);
    }
    if (!notification.link.empty()) {
        item.URL_ = QString::fromStdString(notification.link);
    }
    item.imageURL_ = imageURLForType(notification.type);
    return item;
}

} // namespace notifications
