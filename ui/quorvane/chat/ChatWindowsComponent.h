#pragma once

#include "core/libcommon/SessionComponent.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/QtChatWindowDesktop.h"

#include <optional>
#include <utility>

namespace chat {

// The chat window registry as an object of the start-up: made (with its named functions)
// when the session starts it, and gone, with the windows still open, when it stops. The media
// parts (push-to-talk, voice recorder and player, the voice queue, the cameras, the
// "JoinGroup" window) are the program's; what it leaves out takes the desktop's defaults.
class ChatWindowsComponent final : public session::SessionComponent {
public:
    explicit ChatWindowsComponent(ui::AlertPresenter& alerts, ChatWindowMediaParts parts = {})
        : desktop_(alerts, std::move(parts)) {}

    [[nodiscard]] std::string name() const override { return "chat window registry"; }
    void start() override;
    void stop() override;

private:
    QtChatWindowDesktop desktop_;
    // The registry, while the component is started.
    std::optional<fwk::Singleton<ChatWindows>::Installed> registry_;
};

} // namespace chat
