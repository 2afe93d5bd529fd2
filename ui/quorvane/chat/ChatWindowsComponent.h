#pragma once

#include "session/SessionComponent.h"
#include "ui/quorvane/chat/QtChatWindowDesktop.h"

namespace chat {

// The chat window registry as an object of the start-up: made (with its named functions)
// when the session starts it, and gone, with the windows still open, when it stops.
class ChatWindowsComponent final : public session::SessionComponent {
public:
    explicit ChatWindowsComponent(ui::AlertPresenter& alerts) : desktop_(alerts) {}

    [[nodiscard]] std::string name() const override { return "chat window registry"; }
    void start() override;
    void stop() override;

private:
    QtChatWindowDesktop desktop_;
};

} // namespace chat
