#pragma once

#include "core/libcommon/Singleton.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include <QString>

namespace Q {
class Contact;
class Contactable;
class Group;
} // namespace Q

namespace chat {

class ChatWindowController;
class ChatWindowDesktop;

// The process-wide owner of the open chat windows: at most one window per conversation
// partner, and the one way the rest of the program opens a chat, through the named functions
// "Messaging/Chat/Contact" and "Messaging/Chat/Group" (argument: the contact or group). The
// table is keyed by the partner object's address; it shares each controller with any history
// request the window has in flight. Main thread only.
class ChatWindows final : public fwk::Singleton<ChatWindows> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    ChatWindows();
    // Unregisters both functions and closes the windows still open.
    ~ChatWindows() override;

    // The desktop that new windows are made on; null makes no window. Set before the first
    // chat opens; the caller keeps it alive while the registry lives.
    static void SetDesktop(ChatWindowDesktop* desktop);

    // "Messaging/Chat/Contact" and "Messaging/Chat/Group": the partner's window, made when
    // there is none, shown and brought to the front. The result means nothing.
    static std::size_t OpenContactChat(void* context, Q::Contact* contact);
    static std::size_t OpenGroupChat(void* context, Q::Group* group);

    // A message arrived and its kind of chat opens by itself: a window made straight into the
    // dock when there is none; either way the user's attention is asked for.
    void OpenChatMinimised(Q::Contactable* target, bool isGroup);
    // Makes and keeps a window for the target, shown into the dock when minimise is set, not
    // shown otherwise; null without a desktop or a target.
    ChatWindowController* CreateChat(Q::Contactable* target, bool isGroup, bool minimise);
    [[nodiscard]] ChatWindowController* FindChat(Q::Contactable* target) const;
    // The window is closing: the entry goes now and the controller after the current event.
    void RemoveChat(Q::Contactable* target);

    [[nodiscard]] std::size_t size() const { return windows_.size(); }

    // The composer's unsent text of a conversation, kept while the registry lives, so that
    // closing a chat loses nothing typed; empty text forgets it. Kept by the partner's kind
    // and id: an address may come back as another partner.
    void SetDraft(Q::Contactable* target, bool isGroup, const QString& text);
    [[nodiscard]] QString Draft(Q::Contactable* target, bool isGroup) const;

private:
    void OpenChat(Q::Contactable* target, bool isGroup);

    std::map<std::uint64_t, std::shared_ptr<ChatWindowController>> windows_;
    std::map<std::pair<bool, std::int64_t>, QString> drafts_;
};

} // namespace chat
