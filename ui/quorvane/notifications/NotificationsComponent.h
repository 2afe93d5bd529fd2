#pragma once

#include "core/libcommon/SessionComponent.h"
#include "ui/quorvane/notifications/NotificationPorts.h"

#include <memory>

namespace notifications {

class Notifications;

// The notification handler as an object of the start-up: made with the desktop's
// notification service, the tones and the chat window registry when the session starts it,
// and the shared object until it stops.
class NotificationsComponent final : public session::SessionComponent {
public:
    // The voice player of the queue, and the conversation list's rows (not owned, outliving
    // the component). Without a factory voice messages are not played.
    NotificationsComponent(VoicePlayerFactory makeVoicePlayer, ConversationRows& rows);
    ~NotificationsComponent() override;

    [[nodiscard]] std::string name() const override { return "notification handler"; }
    void start() override;
    void stop() override;

    [[nodiscard]] Notifications* notifications() const { return notifications_.get(); }

private:
    VoicePlayerFactory makeVoicePlayer_;
    ConversationRows& rows_;
    std::unique_ptr<SystemSounds> sounds_;
    std::unique_ptr<UserNotificationCenter> center_;
    std::unique_ptr<ChatWindowOpener> chats_;
    std::unique_ptr<Notifications> notifications_;
};

} // namespace notifications
