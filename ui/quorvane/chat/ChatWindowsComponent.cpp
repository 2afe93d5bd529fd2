#include "ui/quorvane/chat/ChatWindowsComponent.h"

#include <memory>

namespace chat {

void ChatWindowsComponent::start() {
    ChatWindows::SetDesktop(&desktop_);
    registry_.emplace(std::make_unique<ChatWindows>());
}

void ChatWindowsComponent::stop() {
    // Destroyed while still installed: the windows it closes on the way out may ask for it.
    registry_.reset();
    ChatWindows::SetDesktop(nullptr);
}

} // namespace chat
