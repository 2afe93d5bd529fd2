#pragma once

#include "core/api/UnreadCountKeeper.h"
#include "core/api/Variant.h"
#include "core/api/counted_ptr.h"
#include "core/libcommon/Singleton.h"

#include <cstdint>
#include <map>

namespace Q {
class Contactable;
class Message;
} // namespace Q
namespace vexilon {
class Data;
} // namespace vexilon

// How many received messages of each conversation the user has not read yet, kept in memory,
// and three totals: all of them (published as the variable "messages.unread"), those of
// conversations that are not muted ("messages.unread.unmuted"), and those of private
// conversations (read by the dock tile). The conversation store's `unread_count` column is
// the persistent copy, kept by its own writers. The api layer reaches it (api::VX_AddUnreadMessage,
// api::VX_GetUnreadCount) once BindToApi has run. Main thread only.
class ConversationUnreadCount final : public fwk::Singleton<ConversationUnreadCount>,
                                      public api::UnreadCountKeeper {
public:
    // Made by its owner (the client session, or a test), which installs it.
    ConversationUnreadCount() = default;
    struct Entry {
        bool isGroup = false;
        bool muted = false;
        std::int32_t count = 0;
    };

    // Releases every partner that still has an entry.
    ~ConversationUnreadCount() override;

    // Makes the api layer's unread-count functions reach Instance().
    static void BindToApi();

    // Counts one received message: under its target when that is a group, else under its
    // sender. Nothing for a message without that partner.
    void OnNewMessage(Q::Message* message) override;

    // The entry's count, looked up without making one; 0 when there is none.
    [[nodiscard]] int UnreadCount(Q::Contactable* partner, bool isGroup) override;

    // The partner's entry, or null when it has none and create is false. A new entry retains
    // the partner and starts at 0; a group's starts muted when bit 0 of the user's settings
    // of the group is set.
    Entry* GetEntry(Q::Contactable* partner, bool isGroup, bool create);

    // Sets the conversation's count and moves the totals by the difference, publishing them
    // only when the count changed; a count of 0 removes the entry (releasing the partner).
    void SetCount(Q::Contactable* partner, bool isGroup, std::int32_t count);

    // SetCount with 0.
    void Clear(Q::Contactable* partner, bool isGroup);

    // Moves the group's count out of (muting) or into the unmuted total. Nothing for a group
    // without unread messages: its next entry takes the muted state from the group itself.
    void SetMuted(Q::Contactable* group, bool muted);

    [[nodiscard]] std::int64_t Total() const { return total_; }
    [[nodiscard]] std::int64_t UnmutedTotal() const { return unmutedTotal_; }
    [[nodiscard]] std::int64_t PrivateTotal() const { return privateTotal_; }

private:
    void PublishTotal();
    void PublishUnmuted();
    // The variable of that name in the installed data store, looked up once per data store:
    // every received message publishes the totals, and looking a variable up by its name
    // would cost more than the rest of counting it.
    vexilon::Variant& Published(counted_ptr<vexilon::Variant>& held, const char* name);

    const vexilon::Data* publishedIn_ = nullptr;
    counted_ptr<vexilon::Variant> unread_;
    counted_ptr<vexilon::Variant> unreadUnmuted_;

    std::map<Q::Contactable*, Entry> entries_;
    std::int64_t total_ = 0;
    std::int64_t unmutedTotal_ = 0;
    std::int64_t privateTotal_ = 0;
};
