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

// Stand-in for the conversation list's rows until the list's own item is wired in: the
// conversation is the group, or the sender of a private message; the preview is the text of
// a "text/plain" message on one line and empty for other kinds.
class StandInConversationRows final : public ConversationRows {
public:
    [[nodiscard]] ConversationRow rowForMessage(Q::Message* message) override;
};

} // namespace notifications
