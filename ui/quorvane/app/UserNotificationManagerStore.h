#pragma once

#include "ui/quorvane/notifications/UserNotificationStore.h"

namespace app {

// The process-wide user-notification manager as the banner and the centre read it. Reads as
// empty while the manager does not exist (before start-up made it, after it stopped).
class UserNotificationManagerStore final : public notifications::UserNotificationStore {
public:
    [[nodiscard]] std::int64_t notificationCount() const override;
    [[nodiscard]] std::vector<notifications::NotificationEntry>
    loadNotifications(std::uint64_t offset, int count) override;
    void clearAll() override;
};

} // namespace app
