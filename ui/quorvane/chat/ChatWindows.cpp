#include "ui/quorvane/chat/ChatWindows.h"

#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "platform/appkit/NextTurn.h"
#include "support/logging/VxLog.h"
#include "ui/quorvane/chat/ChatWindowController.h"

#include <utility>

namespace chat {

namespace {

ChatWindowDesktop* gDesktop = nullptr;

std::uint64_t keyOf(const Q::Contactable* target) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(target));
}

} // namespace

ChatWindows::ChatWindows() {
    api::registerCommand<api::commands::OpenContactChat, &ChatWindows::OpenContactChat>(this);
    api::registerCommand<api::commands::OpenGroupChat, &ChatWindows::OpenGroupChat>(this);
}

ChatWindows::~ChatWindows() {
    api::unregisterCommand<api::commands::OpenContactChat>();
    api::unregisterCommand<api::commands::OpenGroupChat>();
    // Moved out first, so that a window that asks the registry while it goes finds no entry.
    std::map<std::uint64_t, std::shared_ptr<ChatWindowController>> going;
    going.swap(windows_);
}

void ChatWindows::SetDesktop(ChatWindowDesktop* desktop) {
    gDesktop = desktop;
}

std::size_t ChatWindows::OpenContactChat(void* context, Q::Contact* contact) {
    if (context != nullptr) {
        static_cast<ChatWindows*>(context)->OpenChat(contact, false);
    }
    return 0;
}

std::size_t ChatWindows::OpenGroupChat(void* context, Q::Group* group) {
    if (context != nullptr) {
        static_cast<ChatWindows*>(context)->OpenChat(group, true);
    }
    return 0;
}

void ChatWindows::OpenChat(Q::Contactable* target, bool isGroup) {
    ChatWindowController* controller = FindChat(target);
    if (controller == nullptr) {
        controller = CreateChat(target, isGroup, false);
    }
    if (controller != nullptr) {
        controller->showWindow();
    }
}

void ChatWindows::OpenChatMinimised(Q::Contactable* target, bool isGroup) {
    ChatWindowController* controller = FindChat(target);
    if (controller == nullptr) {
        controller = CreateChat(target, isGroup, true);
    }
    if (controller != nullptr) {
        controller->requestUserAttention();
    }
}

ChatWindowController* ChatWindows::CreateChat(Q::Contactable* target, bool isGroup, bool minimise) {
    if (target == nullptr || gDesktop == nullptr) {
        VX_LOG(logging::kLogWarning, "No chat window for %p: %s", static_cast<void*>(target),
               target == nullptr ? "no target" : "no desktop");
        return nullptr;
    }
    std::shared_ptr<ChatWindowController> controller =
        ChatWindowController::create(target, isGroup, *gDesktop);
    ChatWindowController* const made = controller.get();
    windows_[keyOf(target)] = std::move(controller);
    if (minimise) {
        made->showMiniaturised();
    }
    return made;
}

ChatWindowController* ChatWindows::FindChat(Q::Contactable* target) const {
    const auto found = windows_.find(keyOf(target));
    return found == windows_.end() ? nullptr : found->second.get();
}

void ChatWindows::RemoveChat(Q::Contactable* target) {
    const auto found = windows_.find(keyOf(target));
    if (found == windows_.end()) {
        return;
    }
    std::shared_ptr<ChatWindowController> going = std::move(found->second);
    windows_.erase(found);
    // Freed once the current event (the window's close) has been handled.
    platform::appkit::performOnNextTurn([going = std::move(going)] {});
}

} // namespace chat
