// The client commands under "Service/<own service handle>/": presence, identity, avatar,
// notifications, contacts and their requests, blocking, and the user's groups.

#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiStore.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/Records.h"
#include "core/client/AvatarManager.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

VexilonClient& Client() {
    return *VexilonClient::Instance();
}

bool Online() {
    return VexilonClient::GetConnectionState() == VexilonClient::kConnected;
}

void SetHeaderSigned(fwk::VexilonPacket& packet, std::string_view name, long long value) {
    char digits[24] = {};
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)error;
    packet.SetHeader(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void SendTracked(PendingRequests::PendingRequest* request) {
    (void)Client().Pending().Send(counted_request(request));
}

// The user's own new picture goes into the avatar cache as it is sent, under the avatar id
// that the own contact has now, so that every place that draws the own contact shows it at
// once; the new avatar id that the server announces then fetches the server's copy.
void KeepOwnAvatar(const char* bytes, std::size_t length) {
    AvatarManager* const avatars = AvatarManager::IfInstalled();
    auto* const me = reinterpret_cast<Q::Contact*>(ConnectionAPI::GetMyHandle(nullptr, nullptr));
    if (avatars == nullptr || me == nullptr || bytes == nullptr || length == 0) {
        return;
    }
    (void)avatars->WriteCache(Client().MyService(), me, AvatarManager::CacheName(*me),
                              std::to_string(me->avatarId), bytes, length);
}

// The text that a subscriber of "autotext/parse" puts in place of the input, or the input.
std::string ParsedText(const char* input) {
    if (input == nullptr || input[0] == '\0') {
        return {};
    }
    AutotextParseRecord record;
    record.input = input;
    (void)api::VX_EmitEvent("autotext/parse", &record);
    // A subscriber may fill the buffer to its last byte.
    const std::size_t length = strnlen(record.output, sizeof record.output);
    if (length != 0) {
        return std::string(record.output, length);
    }
    return input;
}

bool HasVisibleCharacter(std::string_view text) {
    return text.find_first_not_of(" \t") != std::string_view::npos;
}

std::string_view TextOf(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

} // namespace

std::size_t ConnectionAPI::RequestProfile(void* /*context*/, void* argument) {
    if (!Online() || argument == nullptr) {
        return 0;
    }
    DataMap query;
    query.Set("Sub-Id", std::to_string(*static_cast<const std::uint64_t*>(argument)));
    fwk::VexilonPacket packet("SUB PROFILE QUERY");
    packet.body = query.Serialise();
    Client().SendPacketWithMesgId(packet);
    return 1;
}

std::size_t ConnectionAPI::SetIgnore(void* /*context*/, void* argument) {
    if (!Online() || argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const IgnoreRequest*>(argument);
    fwk::VexilonPacket packet("IGNORE");
    packet.SetHeaderInt64("Target-Id", request.targetId);
    if (request.remove) {
        packet.SetHeader("Remove", "T");
    }
    if ((request.kinds & IgnoreRequest::kPrivate) != 0) {
        packet.SetHeader("Private", "T");
    }
    if ((request.kinds & IgnoreRequest::kGroup) != 0) {
        packet.SetHeader("Group", "T");
    }
    SendTracked(new PendingRequests::PendingRequest_ContactBlock(
        packet, static_cast<long long>(request.targetId), static_cast<std::int32_t>(request.kinds),
        request.remove));
    return 1;
}

std::size_t ConnectionAPI::SetIdentity(void* /*context*/, void* argument) {
    VexilonClient& client = Client();
    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(client.MyService(), &account);
    account.uFlags = 0;
    if (!Online() || argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const IdentityRequest*>(argument);
    fwk::VexilonPacket packet("CONTACT DETAIL");

    // Unset bits: 1 the nickname is cleared, 2 the status message is.
    int unset = 1;
    const std::string nickname = ParsedText(request.nickname);
    if (HasVisibleCharacter(nickname)) {
        packet.SetHeader("Nickname", nickname);
        unset = 0;
    }
    const std::string status = ParsedText(request.statusMessage);
    if (HasVisibleCharacter(status)) {
        packet.SetHeader("Status", status);
    } else {
        unset += 2;
    }
    if (unset != 0) {
        packet.SetHeaderInt("Unset", unset);
    }

    if (nickname != TextOf(account.szNickName)) {
        account.uFlags |= VX_SERVICEDATA::kNickName;
        account.szNickName = nickname.c_str();
    }
    if (status != TextOf(account.szStatusMessage)) {
        account.uFlags |= VX_SERVICEDATA::kStatusMessage;
        account.szStatusMessage = status.c_str();
    }
    if (account.uFlags == 0) {
        return 1;
    }
    api::VX_UpdateService(client.MyService(), &account);
    client.SendPacketWithMesgId(packet);

    if (auto* const me = reinterpret_cast<Q::Contact*>(GetMyHandle(nullptr, nullptr))) {
        VX_CONTACTDATA contact{};
        contact.uFlags = VX_CONTACTDATA::kNickname | VX_CONTACTDATA::kStatusMessage;
        contact.szNickname = nickname.c_str();
        contact.szStatusMessage = status.c_str();
        api::VX_UpdateContact(me, &contact, false);
    }
    return 1;
}

std::size_t ConnectionAPI::SetAvatar(void* /*context*/, void* argument) {
    if (!Online() || argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const SetAvatarRequest*>(argument);
    fwk::VexilonPacket packet("ICON");
    if (request.bytes != nullptr && request.length > 0) {
        packet.body.assign(static_cast<const char*>(request.bytes),
                           static_cast<std::size_t>(request.length));
    }
    if (request.group != nullptr) {
        SetHeaderSigned(packet, "Group-Id", api::VX_GetGroupId(request.group));
    }
    VX_LOG(logging::kLogVerbose, "Sending ICON packet to set avatar, size: %d bytes",
           static_cast<int>(packet.body.size()));
    Client().SendPacketWithMesgId(packet);
    if (request.group == nullptr && request.length > 0) {
        KeepOwnAvatar(static_cast<const char*>(request.bytes),
                      static_cast<std::size_t>(request.length));
    }
    return 1;
}

std::size_t ConnectionAPI::SetPresenceStatus(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    const std::int32_t status = *static_cast<const std::int32_t*>(argument);
    VexilonClient& client = Client();
    VX_SERVICEDATA desired{};
    desired.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus | VX_SERVICEDATA::kFailReason |
                     VX_SERVICEDATA::kFailCode;
    desired.nDesiredOnlineStatus = status;
    desired.szFailReason = "";
    desired.nFailCode = 0;

    if (status == 0) {
        api::VX_UpdateService(client.MyService(), &desired);
        client.SetStayConnected(0);
        client.SendPacket_Bye();
        client.Disconnect();
        return 1;
    }
    const int state = VexilonClient::GetConnectionState();
    if (state != VexilonClient::kOffline) {
        // Connecting or disconnecting: the status is set once that has settled.
        if (state != VexilonClient::kConnected) {
            return 0;
        }
        api::VX_UpdateService(client.MyService(), &desired);
        if (client.OwnUserId() != 0) {
            Q::Contact* const me =
                client.GetContact(static_cast<long long>(client.OwnUserId()), true);
            me->onlineStatus = status;
            me->notifyChanged();
        }
        client.SendMyStatus(status);
        return 1;
    }

    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(client.MyService(), &account);
    if (account.szUserName == nullptr || account.szUserName[0] == '\0') {
        return 0;
    }
    VX_SERVICEDATA wanted{};
    wanted.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
    wanted.nDesiredOnlineStatus = status;
    api::VX_UpdateService(client.MyService(), &wanted);
    client.connect();
    return 1;
}

std::size_t ConnectionAPI::SetNotifications(void* /*context*/, void* argument) {
    // The flag travels as the argument's value, not through a pointer.
    const bool notify = (reinterpret_cast<std::uintptr_t>(argument) & 0xFF) != 0;
    VexilonClient& client = Client();
    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kNotify;
    record.bNotify = notify;
    client.SendPacket_ContactDetail(&record);
    api::VX_UpdateService(client.MyService(), &record);
    return 1;
}

std::size_t ConnectionAPI::AcceptContact(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const AcceptContactRequest*>(argument);
    fwk::VexilonPacket packet("CONTACT ADD RESP");
    SetHeaderSigned(packet, "Source-Id", request.requestId);
    if (request.accepted) {
        packet.SetHeaderInt("Accepted", 1);
    }
    SendTracked(new PendingRequests::PendingRequest_AddContactResp(packet));
    VX_LOG(logging::kLogVerbose, "CONTACT ADD RESP sent\nRequest: %lld",
           static_cast<long long>(request.requestId));
    return 1;
}

std::size_t ConnectionAPI::DeleteContact(void* /*context*/, void* argument) {
    Q::Contact* const contact =
        argument != nullptr ? *static_cast<Q::Contact* const*>(argument) : nullptr;
    if (contact == nullptr) {
        return 0;
    }
    api::VX_SetContactCustomNickname(contact, nullptr);
    fwk::VexilonPacket packet("CONTACT UPDATE");
    SetHeaderSigned(packet, "Contact-Id", api::VX_GetContactId(contact));
    packet.SetHeaderInt("Remove", 1);
    SendTracked(new PendingRequests::PendingRequest_ContactDelete(packet, contact));
    return 1;
}

std::size_t ConnectionAPI::AdminContact(void* /*context*/, void* argument) {
    const auto* request = static_cast<const AdminContactRequest*>(argument);
    if (request == nullptr || request->target == nullptr || request->group == nullptr) {
        return 0;
    }
    fwk::VexilonPacket packet("GROUP ADMIN");
    SetHeaderSigned(packet, "Group-Id", api::VX_GetGroupId(request->group));
    SetHeaderSigned(packet, "Target-Id", api::VX_GetContactId(request->target));
    packet.SetHeaderInt("Action", request->action);
    Client().SendPacketWithMesgId(packet);
    return 1;
}

std::size_t ConnectionAPI::AddContact(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const AddContactRequest*>(argument);
    const std::string_view target = TextOf(request.target);
    fwk::VexilonPacket packet("CONTACT ADD");
    // An empty target counts as an id: the empty header is not written.
    const bool isId =
        std::all_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; });
    packet.SetHeader(isId ? "Target-Id" : "Name", target);
    packet.body = TextOf(request.message);
    SendTracked(
        new PendingRequests::PendingRequestWithCallback(packet, request.callback, request.context));
    return 1;
}

std::size_t ConnectionAPI::GetMyHandle(void* /*context*/, void* /*argument*/) {
    VexilonClient& client = Client();
    if (client.OwnUserId() == 0) {
        return 0;
    }
    return reinterpret_cast<std::size_t>(
        client.GetContact(static_cast<long long>(client.OwnUserId()), true));
}

std::size_t ConnectionAPI::GetContactHandle(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    auto& request = *static_cast<ContactHandleRequest*>(argument);
    VexilonClient& client = Client();
    const auto& contacts = client.Contacts();
    if (const auto found = contacts.find(static_cast<std::uint64_t>(request.id));
        found != contacts.end()) {
        request.result = found->second;
    } else if (request.create) {
        request.result = client.GetContact(request.id, true);
    }
    return 1;
}

std::size_t ConnectionAPI::GetBlockedContacts(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    auto& request = *static_cast<BlockedContactsRequest*>(argument);
    const auto& blocked = Client().BlockedIds();
    if (request.ids != nullptr && request.count == blocked.size()) {
        std::copy(blocked.begin(), blocked.end(), request.ids);
    } else {
        request.count = blocked.size();
    }
    return 1;
}

std::size_t ConnectionAPI::GroupUpdate(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const GroupUpdateRequest*>(argument);
    fwk::VexilonPacket packet("GROUP UPDATE");
    SetHeaderSigned(packet, "Group-Id", request.groupId);
    packet.SetHeader("Short-Desc", TextOf(request.shortDescription));
    Client().SendPacketWithMesgId(packet);
    VX_LOG(logging::kLogVerbose, "Sending GROUP UPDATE for group %lld",
           static_cast<long long>(request.groupId));
    return 1;
}

std::size_t ConnectionAPI::GroupSubscribe(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const GroupSubscribeRequest*>(argument);
    fwk::VexilonPacket packet("GROUP SUBSCRIBE");
    packet.SetHeader("Name", TextOf(request.name));
    packet.body = TextOf(request.password);
    SendTracked(
        new PendingRequests::PendingRequestWithCallback(packet, request.callback, request.context));
    return 1;
}

std::size_t ConnectionAPI::LeaveGroup(void* /*context*/, void* argument) {
    auto* const group = static_cast<Q::Group*>(argument);
    if (group == nullptr) {
        return 0;
    }
    fwk::VexilonPacket packet("GROUP UNSUB");
    packet.SetHeaderInt64("Mesg-Id", api::VX_GetNextMessageId());
    SetHeaderSigned(packet, "Group-Id", api::VX_GetGroupId(group));
    // Marked leaving before the request goes: an offline client answers it at once, and
    // that answer puts the group back.
    VX_GROUPDATA leaving{};
    leaving.uFlags = VX_GROUPDATA::kState;
    leaving.nState = 1;
    api::VX_UpdateGroup(group, &leaving);
    SendTracked(new PendingRequests::PendingRequest_GroupUnsub(packet, group));
    return 1;
}

std::size_t ConnectionAPI::CreateGroup(void* /*context*/, void* argument) {
    if (argument == nullptr) {
        return 0;
    }
    const auto& request = *static_cast<const CreateGroupRequest*>(argument);
    fwk::VexilonPacket packet("GROUP CREATE");
    packet.SetHeaderInt64("Mesg-Id", api::VX_GetNextMessageId());
    packet.SetHeader("Name", TextOf(request.name));
    packet.SetHeader("Desc", request.description != nullptr
                                 ? request.description
                                 : api::VX_LocalizedString("chat group"));
    packet.SetHeaderInt("Content-Length", 0);
    SendTracked(
        new PendingRequests::PendingRequestWithCallback(packet, request.callback, request.context));
    return 1;
}
