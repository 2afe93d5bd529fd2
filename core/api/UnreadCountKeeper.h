#pragma once

namespace Q {
class Contactable;
class Message;
} // namespace Q

namespace api {

// What the api layer needs of the keeper of per-conversation unread counts. The keeper
// lives with the conversation store, which builds on this library; it binds its instance
// here so that api::VX_AddUnreadMessage and api::VX_GetUnreadCount reach it.
class UnreadCountKeeper {
public:
    virtual ~UnreadCountKeeper() = default;

    // Counts one more unread message in its conversation: a group message under its target
    // group, any other under its sender.
    virtual void OnNewMessage(Q::Message* message) = 0;

    // The conversation's count, looked up without making an entry; 0 when it has none.
    [[nodiscard]] virtual int UnreadCount(Q::Contactable* partner, bool isGroup) = 0;

protected:
    UnreadCountKeeper() = default;
    UnreadCountKeeper(const UnreadCountKeeper&) = default;
    UnreadCountKeeper& operator=(const UnreadCountKeeper&) = default;
};

// Returns the keeper, making it on first use.
using UnreadCountKeeperAccessor = UnreadCountKeeper* (*)();

// Binds the keeper's accessor; null unbinds it. Until one is bound, messages are not
// counted and every count reads 0.
void BindUnreadCountKeeper(UnreadCountKeeperAccessor accessor);

// Counts the received message as unread in its conversation.
void VX_AddUnreadMessage(Q::Message* message);

// The conversation's unread count; 0 when it has no entry or no keeper is bound.
[[nodiscard]] int VX_GetUnreadCount(Q::Contactable* partner, bool isGroup);

} // namespace api
