#include "ui/quorvane/chat/ChatWindowsComponent.h"

#include "ui/quorvane/chat/ChatWindows.h"

namespace chat {

void ChatWindowsComponent::start() {
    ChatWindows::SetDesktop(&desktop_);
    (void)ChatWindows::Instance();
}

void ChatWindowsComponent::stop() {
    ChatWindows::DestroyInstance();
    ChatWindows::SetDesktop(nullptr);
}

} // namespace chat
