/*
 * Keeps one table of open windows, keyed by partner address, and another of unsent drafts, keyed
 * by kind and id. The registered functions arrive at the static handlers with the registry as
 * their context and go on to OpenChat, which looks in the window table before it makes anything.
 * CreateChat needs a desktop to have been set; without one the request is logged and dropped.
 * RemoveChat takes out only the window entry, so a draft outlasts its window.
 */
#include "ui/quorvane/chat/ChatWindows.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "platform/appkit/NextTurn.h"
#include "support/logging/VxLog.h"
#include "ui/quorvane/chat/ChatWindowController.h"

#include <utility>

namespace chat {

namespace {

// Not owned. CreateChat reads it on each call, so setting null stops new windows and leaves the
// open ones alone.
ChatWindowDesktop* gDesktop = nullptr;

// A null target gives a key that is never stored, because CreateChat refuses null, so FindChat and
// RemoveChat may be called with it.
std::uint64_t keyOf(const Q::Contactable* target) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(target));
}

// The flag must match the object's real type, since it picks the static_cast. It is also part of
// the key, so contact 7 and group 7 keep separate drafts.
std::pair<bool, std::int64_t> draftKeyOf(Q::Contactable* target, bool isGroup) {
    if (isGroup) {
        VX_GROUPDATA record{};
        api::VX_GetGroupInfo(static_cast<Q::Group*>(target), &record);
        return {true, record.groupId};
    }
    VX_CONTACTDATA record{};
    api::VX_GetContactInfo(static_cast<Q::Contact*>(target), &record);
    return {false, record.contactId};
}

} // namespace

ChatWindows::ChatWindows() {
    api::registerCommand<api::commands::OpenContactChat, &ChatWindows::OpenContactChat>(this);
    api::registerCommand<api::commands::OpenGroupChat, &ChatWindows::OpenGroupChat>(this);
}

// The functions go first because their context is this object, which must not be reached once it
// is gone. The registry's hold on the controllers ends when the local map leaves scope, while the
// emptied windows_ is still a valid member to search.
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

// A window that already exists is not minimised here; it only gets the request for attention.
void ChatWindows::OpenChatMinimised(Q::Contactable* target, bool isGroup) {
    ChatWindowController* controller = FindChat(target);
    if (controller == nullptr) {
        controller = CreateChat(target, isGroup, true);
    }
    if (controller != nullptr) {
        controller->requestUserAttention();
    }
}

// Does not look for an existing entry: a second call for the same target would replace the first
// controller in the table. OpenChat and OpenChatMinimised therefore call FindChat first.
ChatWindowController* ChatWindows::CreateChat(Q::Contactable* target, bool isGroup, bool minimise) {
    if (target == nullptr || gDesktop == nullptr) {
        VX_LOG(logging::kLogWarning, "No chat window for %p: %s", static_cast<void*>(target),
               target == nullptr ? "no target" : "no desktop");
        return nullptr;
    }
    std::shared_ptr<ChatWindowController> controller =
        ChatWindowController::create(target, isGroup, *gDesktop);
    // Taken before the move below, which leaves the shared pointer empty. The entry is stored
    // before the window is shown, so a lookup made during showing already finds it.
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
    // Moved out so that erasing the entry cannot destroy the controller while its own close may
    // still be running. A second call for the same target finds no entry and returns.
    std::shared_ptr<ChatWindowController> going = std::move(found->second);
    windows_.erase(found);
    // Freed once the current event (the window's close) has been handled.
    platform::appkit::performOnNextTurn([going = std::move(going)] {});
}

void ChatWindows::SetDraft(Q::Contactable* target, bool isGroup, const QString& text) {
    if (target == nullptr) {
        return;
    }
    if (text.isEmpty()) {
        drafts_.erase(draftKeyOf(target, isGroup));
    } else {
        drafts_[draftKeyOf(target, isGroup)] = text;
    }
}

QString ChatWindows::Draft(Q::Contactable* target, bool isGroup) const {
    if (target == nullptr) {
        return {};
    }
    // Looked up with find, so asking for a draft that does not exist adds no empty entry.
    const auto found = drafts_.find(draftKeyOf(target, isGroup));
    return found == drafts_.end() ? QString() : found->second;
}

} // namespace chat
