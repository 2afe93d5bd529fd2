// The profile synchronisation of the protocol client: "SUB PROFILE" (the first profile of a
// login, and the changes that follow), "SUB PROFILE QUERY RESULT", the contact and group
// records they carry, and the request for the messages stored while the user was away.

#include "core/client/ProfileSync.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiStore.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/api/counted_ptr.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/PendingRequests.h"
#include "core/client/ProfileRecords.h"
#include "core/client/VexilonClient.h"
#include "core/client/WireNumbers.h"
#include "core/libcommon/Salsa20.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "core/quorvane/ConversationWriter.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vexilon::ContactRecord;
using vexilon::kContactListGroupId;
using vexilon::kStatusNotReported;

constexpr std::string_view kUserDataKey = "user_data";
constexpr std::string_view kUserAclKey = "user_acl";
// Written over whatever device type a record names for the user's own contact.
constexpr std::int32_t kOwnDeviceType = 4;

// Merges a "user_data" or "user_acl" entry into a profile map: the bare key carries a whole
// serialized map, "<key>.<path>" one value at the path.
void ApplyProfileEntry(DataMapHandle* map, bool whole, std::string_view path,
                       std::string_view value) {
    // Without a map to merge into, the entry is dropped silently.
    if (map == nullptr || map->map == nullptr) {
        return;
    }
    if (whole) {
        if (!map->map->Parse(value)) {
            VX_LOG(logging::kLogWarning, "Profile data of %zu bytes is damaged", value.size());
        }
    } else if (vexilon::IsAcceptablePath(path)) {
        map->map->SetPathValue(path, value);
    } else {
        VX_LOG(logging::kLogWarning, "Refusing a profile path of %zu bytes", path.size());
    }
}

// For a top-level key beginning with prefix: true, with whole and path set, when it is the
// bare prefix or the prefix followed by "." and a path.
bool SplitProfileKey(std::string_view key, std::string_view prefix, bool& whole,
                     std::string_view& path) {
    // With the prefix "user_data", the key "user_data.a.b" gives the path "a.b" and
    // "user_database" is rejected. The path is a view into the key and lives no longer than it.
    if (key.substr(0, prefix.size()) != prefix) {
        return false;
    }
    whole = key.size() == prefix.size();
    if (!whole && key[prefix.size()] != '.') {
        return false;
    }
    path = whole ? std::string_view() : key.substr(prefix.size() + 1);
    return true;
}

// The ids of the store's groups whose state is still "not in this session's profile".
std::vector<long long> UnlistedGroupIds() {
    // The ids are gathered first so that the caller can delete groups without changing the map
    // under this walk.
    std::vector<long long> ids;
    for (const auto& [id, group] : vexilon::Data::Instance()->Groups()) {
        if (group != nullptr && group->state == kStatusNotReported) {
            ids.push_back(id);
        }
    }
    return ids;
}

// Turns a parsed record into one contact update, then brings along what depends on it: the user's
// own account, half-received messages and membership in the contact list. With notify false the
// record is part of a login's full list, and some missing fields are emptied; with notify true it
// is a change, and missing fields mostly stay as they are.
void ApplyContactRecord(VexilonClient* client, std::uint64_t id, bool notify,
                        const ContactRecord& parsed) {
    const bool isMe = id == client->OwnUserId();
    Q::Contact* const contact = client->GetContact(static_cast<long long>(id), true);
    // Keeps the contact alive to the end of the function, across the updates and events below.
    const Q::Retained alive(contact);

    // A field counts only when its flag is set. The text pointers refer to strings inside parsed,
    // which must therefore outlive the update call.
    VX_CONTACTDATA record{};
    record.uFlags = VX_CONTACTDATA::kContactId;
    record.contactId = static_cast<std::int64_t>(id);
    if (parsed.deviceType) {
        record.uFlags |= VX_CONTACTDATA::kDeviceType;
        record.nDeviceType = *parsed.deviceType;
    }
    if (parsed.avatarId) {
        record.uFlags |= VX_CONTACTDATA::kAvatarId;
        record.newAvatarId = *parsed.avatarId;
    }
    if (parsed.onlineStatus) {
        record.uFlags |= VX_CONTACTDATA::kOnlineStatus;
        record.nOnlineStatus = *parsed.onlineStatus;
    }
    if (parsed.reputation) {
        record.uFlags |= VX_CONTACTDATA::kReputation;
        record.reputation = *parsed.reputation;
    }
    if (parsed.username) {
        record.uFlags |= VX_CONTACTDATA::kUsername;
        record.szUsername = parsed.username->c_str();
    }
    if (parsed.statusMessage) {
        record.uFlags |= VX_CONTACTDATA::kStatusMessage;
        record.szStatusMessage = parsed.statusMessage->c_str();
    }
    if (parsed.privileges) {
        record.uFlags |= VX_CONTACTDATA::kPrivileges;
        record.privileges = *parsed.privileges;
        // Mirrored into the variable from which ProductInfoRequest::MyAccountLevel works out the
        // account level.
        if (isMe) {
            api::VX_SetVariableInt("my_profile/privileges", *parsed.privileges);
        }
    }
    if (parsed.nickname) {
        record.uFlags |= VX_CONTACTDATA::kNickname;
        record.szNickname = parsed.nickname->c_str();
    }
    if (parsed.customNickname) {
        record.uFlags |= VX_CONTACTDATA::kCustomNickname;
        record.szCustomNickname = parsed.customNickname->c_str();
    }
    if (parsed.blockFlags) {
        record.uFlags |= VX_CONTACTDATA::kBlockFlags;
        record.blockFlags = *parsed.blockFlags;
    }

    // The first "user_data" entry decides which map the entries go into.
    DataMapHandle* userData = nullptr;
    // The contact's present map comes first, so that a change merges into it; then, for the user,
    // the profile's shared map; otherwise a fresh one. Each branch leaves one reference in
    // userData, which is released after the update.
    if (!parsed.userData.empty()) {
        if (contact->userData() != nullptr) {
            userData = DataMap_AddRef(contact->userData());
        } else if (isMe && api::MyProfileUserData() != nullptr) {
            userData = DataMap_AddRef(api::MyProfileUserData());
        } else {
            userData = DataMap_Create();
        }
        // Applied in the order of the record, so a path that follows a whole map overrides the
        // value from that map.
        for (const vexilon::UserDataEntry& entry : parsed.userData) {
            ApplyProfileEntry(userData, entry.whole, entry.path, entry.value);
        }
        record.uFlags |= VX_CONTACTDATA::kUserData;
        record.hUserData = userData;
    }

    // The user's own name and status also live in the service account and have to follow the
    // contact.
    if (isMe) {
        VX_SERVICEDATA account{};
        if (parsed.statusMessage) {
            account.uFlags |= VX_SERVICEDATA::kStatusMessage;
            account.szStatusMessage = parsed.statusMessage->c_str();
        }
        if (parsed.nickname) {
            account.uFlags |= VX_SERVICEDATA::kNickName;
            account.szNickName = parsed.nickname->c_str();
        }
        if (parsed.username) {
            account.uFlags |= VX_SERVICEDATA::kUserName;
            account.szUserName = parsed.username->c_str();
            // Without a nickname, the account shows the username instead, as the contact does
            // further down.
            if (!parsed.nickname) {
                account.uFlags |= VX_SERVICEDATA::kNickName;
                account.szNickName = parsed.username->c_str();
            }
        }
        if (account.uFlags != 0) {
            api::VX_UpdateService(client->MyService(), &account);
        }
        // Placed after the parsed fields so that it replaces a device type the record brought.
        record.uFlags |= VX_CONTACTDATA::kDeviceType;
        record.nDeviceType = kOwnDeviceType;
    }

    // The full list of a login replaces every field; what it leaves out becomes empty.
    if (!notify) {
        // A flag set here without a parsed value sends the zero left by the initialiser: an entry
        // without "Status" goes out with a null status text.
        record.uFlags |= VX_CONTACTDATA::kDeviceType | VX_CONTACTDATA::kOnlineStatus |
                         VX_CONTACTDATA::kStatusMessage | VX_CONTACTDATA::kNickname;
        // The user's own map is exempt, because it is shared with the profile and filled from
        // there; a contact without "user_data" goes out with a null map.
        if (!isMe) {
            record.uFlags |= VX_CONTACTDATA::kUserData;
        }
    }

    // Reached only for changes, as the block above has already set the flag for a login. A contact
    // that is mentioned at all must stop counting as not reported, or the sweeps of a login would
    // take it.
    if ((record.uFlags & VX_CONTACTDATA::kOnlineStatus) == 0 &&
        contact->onlineStatus == kStatusNotReported) {
        record.uFlags |= VX_CONTACTDATA::kOnlineStatus;
        record.nOnlineStatus = 0;
    }
    // Comes after both places that may default the status to 0, so those cases count too. Messages
    // partly received from such a contact are failed.
    if ((record.uFlags & VX_CONTACTDATA::kOnlineStatus) != 0 && record.nOnlineStatus == 0) {
        client->PartialMessages().FailFrom(contact, nullptr);
    }
    // Must follow the login block: it replaces the empty nickname set there with the username.
    if (parsed.username && !parsed.nickname) {
        record.uFlags |= VX_CONTACTDATA::kNickname;
        record.szNickname = parsed.username->c_str();
    }

    api::VX_UpdateContact(contact, &record, false);
    if (userData != nullptr) {
        // Sent after the update, when the contact already holds the merged map.
        if (isMe) {
            api::emitEvent<api::events::UserDataUpdated>();
        }
        // Gives back the reference taken or created above.
        DataMap_Release(userData);
    }

    // An absent "contact" and a 0 both leave the membership as it is; nothing is removed here.
    if (parsed.contact.value_or(0) != 0) {
        Q::Group* const list = api::VX_GetGroup(kContactListGroupId, true);
        std::uint32_t capability = 0;
        // A given state is shifted into its place in the capability. Without one, a change keeps
        // the member's present capability, while a login starts from 0.
        if (parsed.state) {
            capability = static_cast<std::uint32_t>(vexilon::ReadInt(*parsed.state))
                         << vexilon::kContactListStateShift;
        } else if (notify) {
            (void)api::VX_GetGroupMemberCapability(list, contact, &capability);
        }
        api::VX_SetGroupMember(list, contact, &capability);
        api::VX_ReleaseGroup(list);
    }
}

// Adds the counts of group messages the user missed to the unread counts. Each group fetched here
// is released again on every path, including the early ones.
void ApplyGroupsMissed(const DataMap& missed) {
    for (const auto& [key, value] : missed.entries()) {
        const long long groupId = vexilon::ReadInt64(key);
        const std::int32_t count = vexilon::ReadInt(value);
        // Fetched without creating: a count for a group that is not in the store is logged and
        // skipped.
        Q::Group* const group = api::VX_GetGroup(groupId, false);
        if (group == nullptr) {
            VX_LOG(logging::kLogError, "Gmissed record for group ID %lld which isn't known",
                   groupId);
            continue;
        }
        // -1 would mark a session break and a negative count would lower the unread count.
        if (count < 0) {
            VX_LOG(logging::kLogWarning, "Ignoring a missed count of %d for group ID %lld", count,
                   groupId);
            api::VX_ReleaseGroup(group);
            continue;
        }
        const counted_ptr<ConversationWriter> writer =
            ConversationStore::Instance()->GetWriter(group);
        // The unread count below grows even when the conversation has no writer.
        if (writer) {
            writer->AddDiscontinuity(count);
            writer->UnreadCountAdd(count);
        }
        // Two keys may name one group and every profile adds again: add wide and clamp, so
        // that the count cannot wrap negative.
        const std::int64_t sum = std::int64_t{api::VX_GetUnreadCount(group, true)} + count;
        // With 2147483000 unread and 1000 missed, the wide sum is 2147484000 and 2147483647 is
        // stored.
        ConversationUnreadCount::Instance()->SetCount(
            group, true,
            static_cast<std::int32_t>(
                std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max())));
        // The event lives on the stack and points to the group, so the group is released only
        // after the event has been emitted.
        vexilon::GroupMissedEvent missedEvent{group, count};
        api::VX_EmitEvent("messages.group.missed", &missedEvent);
        api::VX_ReleaseGroup(group);
    }
}

// Keeps two records of a block in step: the flags on the contact and the client's set of blocked
// ids.
void ApplyBlocked(VexilonClient* client, const DataMap& blocked) {
    for (const auto& [key, value] : blocked.entries()) {
        const long long id = vexilon::ReadInt64(key);
        if (id == 0) {
            continue;
        }
        // Creates the contact if needed, so that a block on someone outside the contact list is
        // kept as well.
        Q::Contact* const contact = client->GetContact(id, true);
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kBlockFlags;
        record.blockFlags = vexilon::ReadInt(value);
        api::VX_UpdateContact(contact, &record, false);
        // A value of 0 lifts the block; other values, whatever their bits, put the id in the set.
        if (record.blockFlags == 0) {
            client->BlockedIds().erase(static_cast<std::uint64_t>(id));
        } else {
            client->BlockedIds().insert(static_cast<std::uint64_t>(id));
        }
    }
}

// Applies the record of each person asking to be a contact, then either accepts the request at
// once or files it for the user to answer.
void ApplyContactRequests(VexilonClient* client, const DataMap& requests) {
    for (const auto& [key, value] : requests.entries()) {
        const std::uint64_t id = vexilon::ReadUnsigned64(key);
        if (id == 0) {
            continue;
        }
        const ContactRecord parsed = vexilon::ParseContactRecord(value);
        // Always treated as a change, even during a login, so the fields a request leaves out are
        // not emptied.
        ApplyContactRecord(client, id, true, parsed);
        Q::Contact* const contact = client->GetContact(static_cast<long long>(id), true);
        // Fetched without creating; with no contact list, nobody counts as listed.
        Q::Group* const list = api::VX_GetGroup(kContactListGroupId, false);
        const bool listed = list != nullptr && api::VX_IsGroupMember(list, contact);
        api::VX_ReleaseGroup(list);
        // Someone already in the list needs no question to the user, so the request is accepted
        // and not filed.
        if (listed) {
            vexilon::AcceptContactArgument accept{static_cast<std::int64_t>(id), true};
            (void)api::call<api::commands::AcceptContact>(client->MyService(), accept);
            continue;
        }
        // The default text stands in only when "MESG" is absent; an empty message stays empty.
        const std::string message =
            parsed.requestMessage
                ? *parsed.requestMessage
                : std::string(api::VX_LocalizedString("default contact request message"));
        client->AwaitingContacts().Add(static_cast<std::int64_t>(id), message, contact);
    }
}

// Merges the profile's own top-level entries into the user's two maps. At a login
// OnPacket_SubProfile has cleared both maps beforehand; later profiles add to what is there.
void ApplyOwnProfileMaps(const DataMap& profile) {
    for (const auto& [key, value] : profile.entries()) {
        bool whole = false;
        std::string_view path;
        if (SplitProfileKey(key, kUserDataKey, whole, path)) {
            if (DataMapHandle* const map = api::MyProfileUserData()) {
                ApplyProfileEntry(map, whole, path, value);
                // Sent once per entry, so a profile with three such keys raises three events.
                api::emitEvent<api::events::UserDataUpdated>();
            }
        } else if (SplitProfileKey(key, kUserAclKey, whole, path)) {
            if (DataMapHandle* const map = api::MyProfileUserAcl()) {
                ApplyProfileEntry(map, whole, path, value);
                api::emitEvent<api::events::UserAclUpdated>();
            }
        }
    }
}

void ApplyAddOns(VexilonClient* client, const DataMap& addOns) {
    for (const auto& [key, value] : addOns.entries()) {
        const std::int32_t id = vexilon::ReadInt(key);
        // An empty value removes the add-on. A value that cannot be read as a number does neither,
        // and the old amount stays.
        if (value.empty()) {
            client->AddOns().erase(id);
        } else if (const auto amount = vexilon::ScanUnsigned32(value)) {
            client->AddOns()[id] = *amount;
        }
    }
}

// The nested map under key, parsed; false when the key is absent.
bool Nested(const DataMap& profile, const char* key, DataMap& out) {
    // Nothing is cleared here: a caller that reuses one map for several keys has to empty it
    // between calls.
    const std::string* const value = profile.Find(key);
    if (value == nullptr) {
        return false;
    }
    // What reads before the damage is applied, as a record's reader does.
    if (!out.Parse(*value)) {
        VX_LOG(logging::kLogWarning, "The profile's \"%s\" is damaged", key);
    }
    return true;
}

} // namespace

// The length decides where the record ends; the bytes may contain zeros and need no terminator.
void VexilonClient::ReadContactRecord(VexilonClient* client, std::uint64_t id, bool notify,
                                      const char* bytes, std::size_t length) {
    ApplyContactRecord(client, id, notify,
                       vexilon::ParseContactRecord(std::string_view(bytes, length)));
}

void VexilonClient::ReadContactList(VexilonClient* client, const char* bytes, std::size_t length) {
    DataMap list;
    // Damage is only logged: the contacts read before it are still applied.
    if (!list.Parse(std::string_view(bytes, length))) {
        VX_LOG(logging::kLogWarning, "Contact list of %zu bytes is damaged", length);
    }
    // OnPacket_SubProfile switches to kSyncContacts just before it hands over a login's list. In
    // another state the list holds changes, and missing fields must not be emptied.
    const bool notify = GetConnectionState() != kSyncContacts;
    for (const auto& [key, record] : list.entries()) {
        const std::uint64_t id = vexilon::ReadUnsigned64(key);
        // A key that is no id names nobody.
        if (!record.empty() && id != 0) {
            ApplyContactRecord(client, id, notify, vexilon::ParseContactRecord(record));
        }
    }
}

// Creates or updates one group, in a fixed order: fields first, then attributes, then members,
// whose capabilities depend on the owner.
void VexilonClient::ReadGroupRecord(VexilonClient* client, std::uint64_t id, const char* bytes,
                                    std::size_t length) {
    const vexilon::GroupRecord parsed = vexilon::ParseGroupRecord(std::string_view(bytes, length));
    Q::Group* const group = api::VX_GetGroup(static_cast<long long>(id), true);

    VX_GROUPDATA fields{};
    // State and service are written for every record. The state of 0 replaces the not-reported
    // mark, which is what saves the group from deletion at the end of a login's group list.
    fields.uFlags = VX_GROUPDATA::kState | VX_GROUPDATA::kService;
    fields.nState = 0;
    fields.hService = client->MyService();
    if (parsed.name) {
        fields.uFlags |= VX_GROUPDATA::kName;
        fields.szName = parsed.name->c_str();
    }
    if (parsed.description) {
        fields.uFlags |= VX_GROUPDATA::kDescription;
        fields.szDescription = parsed.description->c_str();
    }
    // A record without an owner leaves the known owner in place.
    if (parsed.ownerId != 0) {
        fields.uFlags |= VX_GROUPDATA::kOwnerId;
        fields.ownerId = static_cast<std::int64_t>(parsed.ownerId);
    }
    if (parsed.avatarId) {
        fields.uFlags |= VX_GROUPDATA::kAvatarId;
        fields.avatarId = *parsed.avatarId;
    }
    // Has to come before the member loop, which reads the owner from the group and not from the
    // record.
    api::VX_UpdateGroup(group, &fields);
    vexilon::ApplyGroupAttributes(*group, parsed.attributes);

    for (const vexilon::GroupMemberRecord& member : parsed.members) {
        Q::Contact* const contact = client->GetContact(member.id, true);
        // The owner gets 33 whatever the record says: with owner 5, member 5 listed with
        // capabilities 1 still gets 33. An unknown owner, 0, matches nobody.
        auto capability = group->ownerId != 0 && member.id == group->ownerId
                              ? std::uint32_t{33}
                              : static_cast<std::uint32_t>(member.capabilities);
        api::VX_SetGroupMember(group, contact, &capability);
    }
    api::VX_ReleaseGroup(group);
}

// Copies each group's settings from the user's profile map. Groups and "user_data" must both be in
// place before the call, so a login runs it last.
void VexilonClient::ApplyExtGroupSettings() {
    DataMapHandle* const userData = api::MyProfileUserData();
    if (userData == nullptr || userData->map == nullptr) {
        return;
    }
    for (const auto& [id, group] : vexilon::Data::Instance()->Groups()) {
        // The store may hold groups of other services, to which this profile does not apply.
        if (group == nullptr || group->service() != service_) {
            continue;
        }
        const auto value = userData->map->GetPathValue("extgroup." + std::to_string(id));
        // A group the profile does not mention keeps its present settings.
        if (!value) {
            continue;
        }
        // Written to the group directly: the value comes from the profile, so it is not
        // stored and sent back as a change of the user's would be.
        group->userSettings = static_cast<unsigned>(vexilon::ReadInt(*value));
        group->notifyChanged();
    }
}

// Asks for the messages stored while the user was away. A null argument leaves its header out of
// the packet altogether.
void VexilonClient::SendPacket_MesgStored(const char* fromPrivate, const char* fromGroup) {
    fwk::VexilonPacket packet("MESG STORED");
    packet.SetHeader("Count", "0");
    packet.SetHeader("Include-self", "0");
    if (fromPrivate != nullptr) {
        packet.SetHeader("From-Private", fromPrivate);
    }
    if (fromGroup != nullptr) {
        packet.SetHeader("From-Group", fromGroup);
    }
    (void)Pending().Send(counted_request(new PendingRequests::PendingRequest_MesgStored(packet)));
}

// The body serves twice: as a map to find the id, and as a contact record in its raw form, in
// which the order and repetition of keys survive.
bool VexilonClient::OnPacket_SubQueryResponse(VexilonClient* client, fwk::VexilonPacket& packet) {
    VX_LOG(logging::kLogVerbose, "Got a SUBQRY Response packet. Processing it.");
    DataMap map;
    const bool intact = map.Parse(packet.body);
    const std::string* const idText = map.Find("Sub-Id");
    const std::uint64_t id = idText != nullptr ? vexilon::ReadUnsigned64(*idText) : 0;
    // Stricter than the contact list: a damaged body is dropped whole, before a contact is
    // touched.
    if (!intact || id == 0) {
        VX_LOG(logging::kLogWarning, "Dropping a SUB PROFILE QUERY RESULT without a sound Sub-Id");
        return false;
    }
    // An answer about one person is a change, so it goes in with notify true.
    ReadContactRecord(client, id, true, packet.body.data(), packet.body.size());
    return true;
}

// Applies a profile in dependency order: the user, contacts, groups, and then what refers to them.
// The first profile also drives the connection state from kLoggingIn through kSyncContacts and
// kSyncGroups to kSyncMessages or kConnected. A refused packet returns false before anything has
// changed.
bool VexilonClient::OnPacket_SubProfile(VexilonClient* client, fwk::VexilonPacket& packet) {
    VX_LOG(logging::kLogVerbose, "Got a SUB PROFILE packet. Processing it.");
    // Read once up front, because the state moves on below while later steps still need to know
    // that this is a login.
    const bool first = GetConnectionState() == kLoggingIn;

    // Threshold 0 covers every kept request with a non-zero id. A resumed session that does send a
    // body falls through and is applied as a change.
    if (GetConnectionState() == kResuming && packet.body.empty()) {
        // The server confirms the resumed session: what it may have missed goes again.
        client->Pending().ResendAll(0);
        client->SetConnectionState(kConnected);
        return true;
    }

    const std::int32_t ivLength = packet.GetHeaderInt("IV");
    // Without an IV, "RK" is the key's text and not a length, so it is not read as a number.
    const std::int32_t keyLength = ivLength != 0 ? packet.GetHeaderInt("RK") : 0;
    const auto layout = vexilon::SplitSubProfileBody(packet.body, ivLength, keyLength);
    VX_LOG(logging::kLogVerbose, "SUBPROFILESIZE: %ld", static_cast<long>(packet.body.size()));
    if (!layout) {
        VX_LOG(logging::kLogError,
               "Refusing a SUB PROFILE whose IV (%d) and RK (%d) do not fit its %zu bytes",
               ivLength, keyLength, packet.body.size());
        return false;
    }
    DataMap profile;
    // The outer map must be intact, whereas a damaged nested map is used as far as it reads.
    if (!profile.Parse(layout->map)) {
        VX_LOG(logging::kLogError, "Refusing a SUB PROFILE whose map is damaged");
        return false;
    }

    if (first) {
        const std::string* const subId = profile.Find("Sub-Id");
        // Set before any record is applied, since ApplyContactRecord recognises the user by
        // comparing with this id.
        client->ownUserId_ = subId != nullptr ? vexilon::ReadUnsigned64(*subId) : 0;
        // An int variable: the id's low 32 bits.
        api::VX_SetVariableInt("Quorvane/Connection/Sub-Id",
                               static_cast<int>(static_cast<std::uint32_t>(client->ownUserId_)));
        Q::Contact* const me = client->GetContact(static_cast<long long>(client->ownUserId_), true);
        VX_CONTACTDATA own{};
        if (const std::string* rep = profile.Find("rep")) {
            // A 0 counts as not given and leaves the contact's value alone; the privileges and the
            // icon below follow the same rule.
            if (const std::uint64_t points = vexilon::ReadUnsigned64(*rep); points != 0) {
                own.uFlags |= VX_CONTACTDATA::kReputation;
                own.reputation = points;
            }
        }
        if (const std::string* privileges = profile.Find("Privileges")) {
            if (const std::int32_t bits = vexilon::ReadInt(*privileges); bits != 0) {
                own.uFlags |= VX_CONTACTDATA::kPrivileges;
                own.privileges = bits;
                api::VX_SetVariableInt("my_profile/privileges", bits);
            }
        }
        if (const std::string* icon = profile.Find("Icon-Id")) {
            if (const std::int32_t avatar = vexilon::ReadInt(*icon); avatar != 0) {
                own.uFlags |= VX_CONTACTDATA::kAvatarId;
                own.newAvatarId = avatar;
            }
        }
        // Unlike the fields above, a missing "nt" resets the variable to 0.
        const std::string* const latest = profile.Find("nt");
        api::VX_SetVariableInt64("notification/latest",
                                 latest != nullptr ? vexilon::ReadInt64(*latest) : 0);
        // The profile names the user himself: he is reported, like every contact a record
        // names, and so is not swept out of his groups with the contacts the list left out.
        if (me->onlineStatus == kStatusNotReported) {
            own.uFlags |= VX_CONTACTDATA::kOnlineStatus;
            own.nOnlineStatus = 0;
        }
        // From here on the contact and the profile share one map, so what is merged into the
        // profile's map shows in the contact too.
        if (me->userData() == nullptr && api::MyProfileUserData() != nullptr) {
            own.uFlags |= VX_CONTACTDATA::kUserData;
            own.hUserData = api::MyProfileUserData();
        }
        if (own.uFlags != 0) {
            api::VX_UpdateContact(me, &own, false);
        }
        // The contents are cleared but the handles stay, so the contact's shared map remains the
        // right one. Contact records and ApplyOwnProfileMaps fill them again.
        DataMap_Clear(api::MyProfileUserAcl());
        DataMap_Clear(api::MyProfileUserData());
        // Must precede ReadContactList, which takes from this state that the list is a full one.
        client->SetConnectionState(kSyncContacts);
    }

    if (const std::string* contacts = profile.Find("contacts")) {
        ReadContactList(client, contacts->data(), contacts->size());
    }

    if (first) {
        // Contacts the new list left out are still marked as not reported.
        api::VX_RemoveGroupMembersWhere(true, client->service_, true, kStatusNotReported);
        Q::Group* const list = api::VX_GetGroup(kContactListGroupId, true);
        VX_GROUPDATA loaded{};
        // The contact list gets state 0 here because group records skip it; left as not reported,
        // it would be deleted with the unlisted groups below.
        loaded.uFlags = VX_GROUPDATA::kState;
        api::VX_UpdateGroup(list, &loaded);
        api::VX_ReleaseGroup(list);
        client->SetConnectionState(kSyncGroups);
    }

    DataMap nested;
    if (Nested(profile, "group_sub", nested)) {
        for (const auto& [key, record] : nested.entries()) {
            const long long id = vexilon::ReadInt64(key);
            // Group 0 is the contact list, which no group record may replace.
            if (id == kContactListGroupId) {
                continue;
            }
            ReadGroupRecord(client, static_cast<std::uint64_t>(id), record.data(), record.size());
            // The record reader has released its own reference, so the group is fetched again for
            // the event, this time without creating it.
            if (Q::Group* group = api::VX_GetGroup(id, false)) {
                api::emitEvent<api::events::GroupsChanged>(group);
                api::VX_ReleaseGroup(group);
            }
        }
    }

    if (first) {
        // ReadGroupRecord has set the state of each group in the profile to 0; those still marked
        // are no longer the user's.
        for (const long long id : UnlistedGroupIds()) {
            api::VX_DeleteGroup(id);
        }
        // Swept a second time because the group records have added members since the first sweep.
        api::VX_RemoveGroupMembersWhere(true, client->service_, true, kStatusNotReported);
    }

    // Nested does not empty the map, so entries of the previous section would be applied again as
    // this one's.
    nested.Clear();
    // Follows the group records, so that groups new in this profile are already known.
    if (Nested(profile, "gmissed", nested)) {
        ApplyGroupsMissed(nested);
    }
    nested.Clear();
    if (Nested(profile, "blocked", nested)) {
        ApplyBlocked(client, nested);
    }
    nested.Clear();
    // Follows the contact list, because a request from someone already listed is accepted
    // outright.
    if (Nested(profile, "CONTACT_ADD", nested)) {
        ApplyContactRequests(client, nested);
    }
    ApplyOwnProfileMaps(profile);
    nested.Clear();
    if (Nested(profile, "addons", nested)) {
        ApplyAddOns(client, nested);
    }
    // A profile without the key leaves the setting as it was.
    if (const std::string* disabled = profile.Find("achievements_disabled")) {
        const std::int32_t value = vexilon::ReadInt(*disabled);
        api::VX_SetVariableInt("achievements.disabled", value);
        VX_LOG(logging::kLogVerbose, "Achievements %s", value != 0 ? "Disabled" : "Enabled");
    }

    // What follows belongs to the login alone: the reconnect key, the account and the stored
    // messages.
    if (!first) {
        return true;
    }

    if (ivLength == 0 || keyLength == 0) {
        // No enciphered key follows the map: the key travels as the header's text.
        client->reconnectKey_ = packet.GetHeader("RK");
    } else {
        // SplitSubProfileBody has ensured at least 8 bytes of IV here. The setup comes first
        // because decryption depends on it.
        Salsa20_IVSetup(client->sessionCipher_,
                        reinterpret_cast<const std::uint8_t*>(layout->iv.data()));
        // A copy, since the layout only views the packet's body; the bytes are then deciphered in
        // place.
        std::string key(layout->encipheredKey);
        Salsa20_DecryptBytes(
            client->sessionCipher_, reinterpret_cast<const std::uint8_t*>(key.data()),
            reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::uint32_t>(key.size()));
        client->reconnectKey_ = std::move(key);
    }

    VX_SERVICEDATA current{};
    api::VX_GetServiceInfo(client->service_, &current);
    const std::string* const nickname = profile.Find("Nickname");
    const std::string* const status = profile.Find("Status");
    const std::string* const notifyFlag = profile.Find("notify");
    // Named copies keep the text pointers valid until the update. An absent nickname or status
    // becomes an empty text and overwrites the old one.
    const std::string nicknameText = nickname != nullptr ? *nickname : std::string();
    const std::string statusText = status != nullptr ? *status : std::string();
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kOnlineStatus |
                     VX_SERVICEDATA::kStatusMessage | VX_SERVICEDATA::kNotify;
    account.szNickName = nicknameText.c_str();
    account.szStatusMessage = statusText.c_str();
    // The status the user asked for before the login becomes the account's online status.
    account.nOnlineStatus = current.nDesiredOnlineStatus;
    account.bNotify = notifyFlag != nullptr && vexilon::ReadInt(*notifyFlag) != 0;
    api::VX_UpdateService(client->service_, &account);

    if (packet.HasHeader("Last-Online")) {
        // Set before the request goes out: Send can answer within the call, and a state set
        // afterwards would overwrite what that answer did.
        client->SetConnectionState(kSyncMessages);
        const std::string lastOnline = packet.GetHeader("Last-Online");
        // Private messages are always asked for, group messages only if the client had been online
        // before. The flag is then used up.
        client->SendPacket_MesgStored(lastOnline.c_str(),
                                      client->wasOnline_ ? lastOnline.c_str() : nullptr);
        client->wasOnline_ = false;
    } else {
        client->SetConnectionState(kConnected);
    }
    // Comes last, when groups have been read and "user_data" has been merged.
    client->ApplyExtGroupSettings();
    return true;
}
