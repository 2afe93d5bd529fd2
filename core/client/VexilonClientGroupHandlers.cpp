// The protocol client's handlers of group administration and membership traffic: "GROUP
// ADMIN" and "GROUP UPDATE", and the messages they post into the group's conversation.

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiSettings.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/InboundPayloads.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/VexilonClient.h"
#include "core/client/WireNumbers.h"
#include "support/logging/VxLog.h"

#include <cstdint>
#include <string>

namespace {

// These values serve in two ways: "GROUP ADMIN" compares the whole action with them, while "GROUP
// UPDATE" tests 4 and 16 as bits of the member's stored capability.
constexpr std::uint32_t kAdminActionBanned = 4;
constexpr std::uint32_t kAdminActionSilenced = 8;
constexpr std::uint32_t kAdminActionKick = 16;

// The fields of a message that the client makes itself for a group event: 0x8FF, whose bit
// 0x8 (the target is a group) the message takes from its target.
constexpr std::uint32_t kTargetIsGroupBit = 0x8;
constexpr std::uint32_t kGroupEventMessageMask =
    VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kSource | VX_MESSAGEDATA::kTarget |
    kTargetIsGroupBit | VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete |
    VX_MESSAGEDATA::kDeliveryType | VX_MESSAGEDATA::kAcked;
// Pins the value at build time, so a changed flag constant fails here instead of altering what the
// message record declares as filled in.
static_assert(kGroupEventMessageMask == 0x8FF);

// Posts an administrative or group-traffic message from source into the group's
// conversation, as if it had arrived: announced, counted unread and completed.
void PostGroupEventMessage(Q::Contact* source, Q::Group* group, const char* type,
                           const std::string& payload) {
    VX_MESSAGEDATA record{};
    record.uFlags = kGroupEventMessageMask;
    record.correlationId = static_cast<std::int64_t>(api::VX_GetNextMessageId());
    record.hSource = source;
    record.hTarget = group;
    record.targetIsGroup = true;
    record.isComplete = true;
    record.szType = type;
    record.deliveryType = 1;
    // The record borrows the caller's payload bytes, so the string must outlive the call that
    // creates the message. The acknowledged count equals the size, so nothing is left to transfer:
    // a payload of 12 bytes has 12 acknowledged.
    record.pData = payload.data();
    record.cbData = payload.size();
    record.out_cbAcked = payload.size();
    Q::Message* const message = api::VX_CreateMessage(&record);
    api::emitEvent<api::events::MessagesNew>(message);
    // The read state is fetched after the announcement, so a message already marked read by then
    // is not counted as unread.
    VX_MESSAGEDATA stored{};
    api::VX_GetMessageInfo(message, &stored);
    if (!stored.isRead) {
        api::VX_AddUnreadMessage(message);
    }
    api::emitEvent<api::events::MessagesNewComplete>(message);
    // Drops the reference that creating the message gave; it comes last because the unread count
    // and both events use the pointer.
    api::VX_ReleaseMessage(message);
}

void PostGroupTraffic(Q::Contact* member, Q::Group* group, vexilon::GroupTraffic traffic) {
    PostGroupEventMessage(member, group, vexilon::kGroupTrafficMessageType,
                          vexilon::EncodeGroupTrafficPayload(traffic));
}

// Shown unless the setting is 0; an absent setting counts as 1.
bool ShowGroupTraffic() {
    return api::VX_GetSettingInt("Display/GroupTraffic", 1) != 0;
}

} // namespace

// Stores the action as the target's capability, posts the event into the conversation, and only
// then deletes the group if the user was the one banned or kicked. The posting needs the group, so
// it must stay ahead of the deletion.
bool VexilonClient::OnPacket_GroupAdmin(VexilonClient* client, fwk::VexilonPacket& packet) {
    const std::uint64_t groupId = packet.GetHeaderInt64("Group-ID");
    const std::uint64_t targetId = packet.GetHeaderInt64("Target-ID");
    const std::uint64_t sourceId = packet.GetHeaderInt64("Source-ID");
    const std::int32_t action = packet.GetHeaderInt("Action");
    VX_LOG(logging::kLogVerbose, "%lld's admin flags set to %d in group %lld",
           static_cast<long long>(targetId), action, static_cast<long long>(groupId));

    // A group that is not known ends the packet as handled, before any contact is created for it.
    Q::Group* const group = api::VX_GetGroup(static_cast<long long>(groupId), false);
    if (group == nullptr) {
        return true;
    }
    // Contacts come without a reference for the caller, so they are not released here; the group
    // is, on the way out.
    Q::Contact* const target = client->GetContact(static_cast<long long>(targetId), true);
    Q::Contact* const source = client->GetContact(static_cast<long long>(sourceId), true);
    auto capability = static_cast<std::uint32_t>(action);
    api::VX_SetGroupMember(group, target, &capability);

    // The custom nickname wins; when it is empty, the contact's own nickname goes into the
    // payload.
    const std::string& shownName =
        target->customNickname.empty() ? target->nickname : target->customNickname;
    PostGroupEventMessage(
        source, group, vexilon::kAdminMessageType,
        vexilon::EncodeAdminPayload(action, static_cast<std::int64_t>(targetId), shownName));

    // Compared as a whole value: 16 matches the kick, while 20 (16 + 4) matches none of the three.
    const auto code = static_cast<std::uint32_t>(action);
    if ((code == kAdminActionBanned || code == kAdminActionKick) &&
        targetId == client->ownUserId_) {
        VX_LOG(logging::kLogVerbose, "We were parted from group %lld",
               static_cast<long long>(groupId));
        api::VX_DeleteGroup(static_cast<long long>(groupId));
    }
    // A message still arriving in parts from this member is failed now, as its unfinished parts
    // would otherwise go on holding back the acknowledgement. The group pointer is still needed
    // here after a deletion, so its release stays below.
    if (code == kAdminActionBanned || code == kAdminActionSilenced || code == kAdminActionKick) {
        client->PartialMessages().FailFrom(target, group);
    }
    api::VX_ReleaseGroup(group);
    return true;
}

bool VexilonClient::OnPacket_GroupUpdate(VexilonClient* client, fwk::VexilonPacket& packet) {
    DataMap map;
    // Half a membership change is worse than none.
    if (!map.Parse(packet.body)) {
        VX_LOG(logging::kLogWarning, "Dropping a GROUP UPDATE whose map is damaged");
        return false;
    }
    // A missing id reads as 0 and takes the same lookup as any other.
    const std::string* const idText = map.Find("Group-Id");
    const long long groupId = idText != nullptr ? vexilon::ReadInt64(*idText) : 0;
    Q::Group* const group = api::VX_GetGroup(groupId, false);
    if (group == nullptr) {
        return true;
    }

    // Only keys present in the map set a flag, so an update naming just "Desc" leaves the other
    // fields unmarked. The text pointers borrow from the map, which must stay unchanged until the
    // update call.
    VX_GROUPDATA fields{};
    if (const std::string* name = map.Find("Name")) {
        fields.uFlags |= VX_GROUPDATA::kName;
        fields.szName = name->c_str();
    }
    if (const std::string* description = map.Find("Desc")) {
        fields.uFlags |= VX_GROUPDATA::kDescription;
        fields.szDescription = description->c_str();
    }
    if (const std::string* owner = map.Find("Owner")) {
        // An owner of 0 is ignored, whereas an "icon-id" of 0 is passed on.
        if (const std::uint64_t ownerId = vexilon::ReadUnsigned64(*owner); ownerId != 0) {
            fields.uFlags |= VX_GROUPDATA::kOwnerId;
            fields.ownerId = static_cast<std::int64_t>(ownerId);
        }
    }
    if (const std::string* icon = map.Find("icon-id")) {
        fields.uFlags |= VX_GROUPDATA::kAvatarId;
        fields.avatarId = vexilon::ReadInt(*icon);
    }
    if (fields.uFlags != 0) {
        api::VX_UpdateGroup(group, &fields);
    }

    // Read before the membership change, so the contact details sent along are applied before a
    // join or leave message is posted.
    if (const std::string* contacts = map.Find("contacts")) {
        ReadContactList(client, contacts->data(), contacts->size());
    }

    // Without "Type" the packet changes only group fields and contacts. Nonzero removes the
    // member, 0 adds one.
    if (const std::string* typeText = map.Find("Type")) {
        const std::string* const contactText = map.Find("Contact-Id");
        const long long contactId = contactText != nullptr ? vexilon::ReadInt64(*contactText) : 0;
        Q::Contact* const contact = client->GetContact(contactId, true);
        const bool isMe = static_cast<std::uint64_t>(contactId) == client->ownUserId_;
        if (vexilon::ReadInt(*typeText) != 0) {
            VX_LOG(logging::kLogVerbose, "Removing contact ID %lld from group ID %lld", contactId,
                   groupId);
            // Must be read before the removal. It starts at 0, so a lookup that writes nothing
            // counts as neither banned nor kicked.
            std::uint32_t capability = 0;
            (void)api::VX_GetGroupMemberCapability(group, contact, &capability);
            client->PartialMessages().FailFrom(contact, group);
            // A banned member stays in the group's list, keeping the stored flags; neither the
            // removal nor the deletion below runs.
            if ((capability & kAdminActionBanned) != 0) {
                VX_LOG(logging::kLogVerbose, "The member is banned - not fully gone");
            } else {
                api::VX_RemoveGroupMember(group, contact);
                // A kick has already been posted by the "GROUP ADMIN" handler, so capability 16
                // adds no "left" message, while 0 does.
                if ((capability & kAdminActionKick) == 0 && ShowGroupTraffic() && !isMe) {
                    PostGroupTraffic(contact, group, vexilon::GroupTraffic::Left);
                }
                if (isMe) {
                    VX_LOG(logging::kLogVerbose, "We were parted from group %lld", groupId);
                    api::VX_DeleteGroup(groupId);
                }
            }
        } else {
            VX_LOG(logging::kLogVerbose, "Adding contact ID %lld to group ID %lld", contactId,
                   groupId);
            // With "State" the member is stored with that capability; without it the member is
            // simply added and the value stays 0.
            const std::string* const state = map.Find("State");
            std::int32_t stateValue = 0;
            if (state != nullptr) {
                stateValue = vexilon::ReadInt(*state);
                auto capability = static_cast<std::uint32_t>(stateValue);
                api::VX_SetGroupMember(group, contact, &capability);
            } else {
                api::VX_AddGroupMember(group, contact);
            }
            // State "4" posts the banned form of the join; "8" or no state posts the plain one.
            // The user's own join is never posted.
            if (ShowGroupTraffic() && !isMe) {
                PostGroupTraffic(contact, group,
                                 state != nullptr && stateValue == 4
                                     ? vexilon::GroupTraffic::JoinedBanned
                                     : vexilon::GroupTraffic::Joined);
            }
        }
    }
    // Pairs with the lookup at the top; each path that found the group reaches it.
    api::VX_ReleaseGroup(group);
    return true;
}
