#pragma once

#include "ui/quorvane/chatlog/ChatLogMessageItems.h"

#include <QString>

namespace chatlog {

// A message made from a message pack ("image/jpeghtml": a JPEG followed by HTML). Once
// complete, the bubble shows the message's own HTML, without forms; the name, time and badges
// go into the fragment's first elements of class "nickname", "timestamp" and "flags", when it
// has them. The fragment's scripts run after each change, in a script world of their own that
// cannot reach the log's bridge. A failed message shows the warning picture; one still arriving
// the loading animation. The picture part is not shown.
class ChatLogItem_RichMessage final : public ChatLogItem_BubbledMessage {
public:
    using ChatLogItem_BubbledMessage::ChatLogItem_BubbledMessage;

    void update() override;

    // The HTML the bubble shows for a complete message.
    [[nodiscard]] QString fragment() const;
};

} // namespace chatlog
