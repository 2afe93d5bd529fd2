/*
 * Counts unread messages per conversation partner and keeps running totals that move with each
 * change, so nothing is summed anew. New messages and explicit counts both go through GetEntry,
 * update the entry and the totals, and then publish through a cached variable. An entry in the map
 * holds one reference to its partner, taken when the entry is made and given back when it is
 * removed or the object is destroyed.
 */
#include "core/quorvane/ConversationUnreadCount.h"

#include "core/api/ApiGroups.h"
#include "core/api/Contactable.h"
#include "core/api/Data.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"

#include <cstdint>
#include <limits>

namespace {

constexpr const char* kUnread = "messages.unread";
constexpr const char* kUnreadUnmuted = "messages.unread.unmuted";

// Bit 0 of the user's own settings of a group.
constexpr std::uint32_t kMutedSetting = 0x1;

// A private partner never counts as muted; the type check also has to come first because the cast
// below is valid only for a group.
bool groupIsMuted(Q::Contactable* partner) {
    if (!partner->isGroup()) {
        return false;
    }
    VX_GROUPDATA data{};
    api::VX_GetGroupInfo(static_cast<Q::Group*>(partner), &data);
    return (data.uUserSettings & kMutedSetting) != 0;
}

} // namespace

ConversationUnreadCount::~ConversationUnreadCount() {
    for (auto& [partner, entry] : entries_) {
        partner->release();
    }
}

void ConversationUnreadCount::BindToApi() {
    api::BindUnreadCountKeeper([]() -> api::UnreadCountKeeper* { return Instance(); });
}

int ConversationUnreadCount::UnreadCount(Q::Contactable* partner, bool isGroup) {
    const Entry* const entry = GetEntry(partner, isGroup, false);
    return entry != nullptr ? entry->count : 0;
}

void ConversationUnreadCount::OnNewMessage(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    // Only the partner is needed, not the whole record of the message.
    const bool isGroup = message->targetIsGroup();
    Q::Contactable* const partner = isGroup ? message->target() : message->sender();
    if (partner == nullptr) {
        return;
    }
    // Cannot be null here: the partner was checked above and a missing entry is created.
    Entry* const entry = GetEntry(partner, isGroup, true);
    // Missed counts may have left it at the largest count, where it stays.
    if (entry->count == std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    ++entry->count;
    if (!isGroup) {
        ++privateTotal_;
    }
    // Read before publishing, since a subscriber may clear this conversation and erase the entry;
    // it is not touched after the first publish.
    const bool unmuted = !entry->muted;
    if (unmuted) {
        ++unmutedTotal_;
    }
    ++total_;
    if (unmuted) {
        PublishUnmuted();
    }
    PublishTotal();
}

ConversationUnreadCount::Entry* ConversationUnreadCount::GetEntry(Q::Contactable* partner,
                                                                  bool isGroup, bool create) {
    if (partner == nullptr) {
        return nullptr;
    }
    // The partner pointer alone is the key: for an existing entry, isGroup and create have no
    // effect.
    const auto found = entries_.find(partner);
    if (found != entries_.end()) {
        return &found->second;
    }
    if (!create) {
        return nullptr;
    }
    partner->retain();
    Entry entry;
    entry.isGroup = isGroup;
    entry.muted = isGroup && groupIsMuted(partner);
    // Map nodes do not move, so the returned pointer stays valid until this entry is erased.
    return &entries_.emplace(partner, entry).first->second;
}

void ConversationUnreadCount::SetCount(Q::Contactable* partner, bool isGroup, std::int32_t count) {
    // Clearing a partner without an entry makes one at 0 and removes it again below, with no
    // change to publish.
    Entry* const entry = GetEntry(partner, isGroup, true);
    if (entry == nullptr) {
        return;
    }
    // Every change is made before anything is published: subscribers run synchronously and
    // may come back here.
    const bool changed = count != entry->count;
    const bool unmutedChanged = changed && !entry->muted;
    if (changed) {
        // Widened before subtracting so that the difference cannot overflow. Going from 5 to 2
        // gives -3, which takes a total of 12 to 9.
        const std::int64_t change = std::int64_t{count} - entry->count;
        total_ += change;
        if (!entry->isGroup) {
            privateTotal_ += change;
        }
        if (!entry->muted) {
            unmutedTotal_ += change;
        }
        entry->count = count;
    }
    const bool removed = count == 0;
    if (removed) {
        // From here entry dangles, so the later steps use only the flags worked out above.
        entries_.erase(partner);
    }
    if (unmutedChanged) {
        PublishUnmuted();
    }
    if (changed) {
        PublishTotal();
    }
    if (removed) {
        // Released last, so this entry's reference still holds the partner while subscribers run.
        partner->release();
    }
}

void ConversationUnreadCount::Clear(Q::Contactable* partner, bool isGroup) {
    SetCount(partner, isGroup, 0);
}

void ConversationUnreadCount::SetMuted(Q::Contactable* group, bool muted) {
    Entry* const entry = GetEntry(group, true, false);
    if (entry == nullptr || entry->muted == muted) {
        return;
    }
    entry->muted = muted;
    // Muting a group with 4 unread takes an unmuted total of 10 to 6; the overall total stays, so
    // only the unmuted one is published.
    unmutedTotal_ += muted ? -std::int64_t{entry->count} : std::int64_t{entry->count};
    PublishUnmuted();
}

vexilon::Variant& ConversationUnreadCount::Published(counted_ptr<vexilon::Variant>& held,
                                                     const char* name) {
    vexilon::Data* const store = vexilon::Data::Instance();
    // Variables held from another data store are dropped together, and each is looked up again at
    // its next publish.
    if (store != publishedIn_) {
        unread_ = {};
        unreadUnmuted_ = {};
        publishedIn_ = store;
    }
    if (!held) {
        held = store->GetVariable(name);
    }
    return *held;
}

void ConversationUnreadCount::PublishTotal() {
    Published(unread_, kUnread).SetInt64(total_);
}

void ConversationUnreadCount::PublishUnmuted() {
    Published(unreadUnmuted_, kUnreadUnmuted).SetInt64(unmutedTotal_);
}
