#pragma once

#include "ui/quorvane/notifications/NotificationPorts.h"

namespace notifications {

// The program's chat window registry behind the notifications' opener.
class ChatWindowsOpener final : public ChatWindowOpener {
public:
    void openChatMinimised(Q::Contactable* target, bool isGroup) override;
    void openContactChat(Q::Contact* contact) override;
    void openGroupChat(Q::Group* group) override;
};

} // namespace notifications
