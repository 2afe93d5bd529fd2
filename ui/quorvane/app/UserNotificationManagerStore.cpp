/*
 * Answers reads and clears from the process-wide UserNotificationManager, testing before each
 * access that it exists, so nothing here asks for an instance when there is none. Loaded
 * notifications are turned into plain entries and their references given back, which leaves the
 * caller nothing to release.
 */
#include "ui/quorvane/app/UserNotificationManagerStore.h"

#include "core/api/Notification.h"
#include "core/client/UserNotificationManager.h"

namespace app {

std::int64_t UserNotificationManagerStore::notificationCount() const {
    return UserNotificationManager::HasInstance() ? UserNotificationManager::Instance()->Count()
                                                  : 0;
}

std::vector<notifications::NotificationEntry>
UserNotificationManagerStore::loadNotifications(std::uint64_t offset, int count) {
    std::vector<notifications::NotificationEntry> entries;
    if (!UserNotificationManager::HasInstance()) {
        return entries;
    }
    const UserNotificationManager::notification_list list =
        UserNotificationManager::Instance()->LoadNotifications(offset, count);
    entries.reserve(list.size());
    for (Q::Notification* const notification : list) {
        notifications::NotificationEntry entry;
        // The fields are read before the release at the end of the loop, since the notification
        // may not outlive it.
        entry.notificationId = notification->id;
        entry.scope = notification->scope;
        entry.type = notification->type;
        // Whole seconds only; the fraction of the time is dropped.
        entry.createdSeconds = notification->created.tv_sec;
        entry.title = notification->title;
        entry.message = notification->message;
        entry.link = notification->link;
        entries.push_back(std::move(entry));
        // Each entry of the list holds one reference for the receiver.
        notification->release();
    }
    return entries;
}

void UserNotificationManagerStore::clearAll() {
    if (UserNotificationManager::HasInstance()) {
        UserNotificationManager::Instance()->ClearAll();
    }
}

} // namespace app
