#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace notifications {

// One stored server notification as the banner and the centre read it.
struct NotificationEntry {
    std::int64_t notificationId = 0;
    // 1 global, 2 private, 0 unknown.
    int scope = 0;
    int type = 0;
    // Seconds since 1970; 0 when the server gave none.
    std::int64_t createdSeconds = 0;
    std::string title;
    std::string message;
    std::string link;
};

// The user-notification store, as the banner and the notification centre use it.
class UserNotificationStore {
public:
    virtual ~UserNotificationStore() = default;
    // The signed-in user's stored notifications.
    [[nodiscard]] virtual std::int64_t notificationCount() const = 0;
    // Those from the offset on, newest first, at most `count` of them (0: all).
    [[nodiscard]] virtual std::vector<NotificationEntry> loadNotifications(std::uint64_t offset,
                                                                           int count) = 0;
    [[nodiscard]] std::vector<NotificationEntry> loadAllNotifications() {
        return loadNotifications(0, 0);
    }
    // Asks the server to clear them and empties the store.
    virtual void clearAll() = 0;

protected:
    UserNotificationStore() = default;
    UserNotificationStore(const UserNotificationStore&) = default;
    UserNotificationStore& operator=(const UserNotificationStore&) = default;
};

} // namespace notifications
