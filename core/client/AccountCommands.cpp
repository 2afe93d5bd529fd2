// The client commands under "Service/<own service handle>/": presence, identity, avatar,
// notifications, contacts and their requests, and blocking. The user's groups are in
// GroupCommands.cpp.

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiStore.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/Events.h"
#include "core/api/Records.h"
#include "core/client/AvatarManager.h"
#include "core/client/CommandSupport.h"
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

using commandsupport::Client;
using commandsupport::SendTracked;
using commandsupport::SetHeaderSigned;
using commandsupport::TextOf;

bool Online() {
    return VexilonClient::GetConnectionState() == VexilonClient::kConnected;
}

// The user's own new picture goes into the avatar cache as it is sent, under the avatar id
// that the own contact has now, so that every place that draws the own contact shows it at
// once; the new avatar id that the server announces then fetches the server's copy.
void KeepOwnAvatar(const char* bytes, std::size_t length) {
    AvatarManager* const avatars = AvatarManager::IfInstalled();
    Q::Contact* const me = ConnectionAPI::GetMyHandle(nullptr);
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
    (void)api::emitEvent<api::events::AutotextParse>(&record);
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

} // namespace

std::size_t ConnectionAPI::RequestProfile(void* /*context*/, const std::uint64_t& userId) {
    if (!Online()) {
        return 0;
    }
    DataMap query;
    query.Set("Sub-Id", std::to_string(userId));
    fwk::VexilonPacket packet("SUB PROFILE QUERY");
    packet.body = query.Serialise();
    Client().SendPacketWithMesgId(packet);
    return 1;
}

std::size_t ConnectionAPI::SetIgnore(void* /*context*/, const IgnoreRequest& request) {
    if (!Online()) {
        return 0;
    }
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

std::size_t ConnectionAPI::SetIdentity(void* /*context*/, const IdentityRequest& request) {
    VexilonClient& client = Client();
    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(client.MyService(), &account);
    account.uFlags = 0;
    if (!Online()) {
        return 0;
    }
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

    if (Q::Contact* const me = GetMyHandle(nullptr)) {
        VX_CONTACTDATA contact{};
        contact.uFlags = VX_CONTACTDATA::kNickname | VX_CONTACTDATA::kStatusMessage;
        contact.szNickname = nickname.c_str();
        contact.szStatusMessage = status.c_str();
        api::VX_UpdateContact(me, &contact, false);
    }
    return 1;
}

std::size_t ConnectionAPI::SetAvatar(void* /*context*/, const SetAvatarRequest& request) {
    if (!Online()) {
        return 0;
    }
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

std::size_t ConnectionAPI::SetPresenceStatus(void* /*context*/, const std::int32_t& status) {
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
        // The window says the client signs out until the "BYE" has left: it waits for the
        // history's sync off the main thread.
        client.GoOffline();
        return 1;
    }
    const int state = VexilonClient::GetConnectionState();
    if (state != VexilonClient::kOffline) {
        // Connecting or disconnecting: the status is set once that has settled.
        if (state != VexilonClient::kConnected) {
            return 0;
        }
        // The account's status follows at once: the link is up and the server takes the new
        // status with the packet below, so the state button and the status bar say what was
        // chosen rather than the status of the login.
        desired.uFlags |= VX_SERVICEDATA::kOnlineStatus;
        desired.nOnlineStatus = status;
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

std::size_t ConnectionAPI::SetNotifications(void* /*context*/, bool notify) {
    VexilonClient& client = Client();
    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kNotify;
    record.bNotify = notify;
    client.SendPacket_ContactDetail(&record);
    api::VX_UpdateService(client.MyService(), &record);
    return 1;
}

std::size_t ConnectionAPI::AcceptContact(void* /*context*/, const AcceptContactRequest& request) {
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

std::size_t ConnectionAPI::DeleteContact(void* /*context*/, Q::Contact* contact) {
    api::VX_SetContactCustomNickname(contact, nullptr);
    fwk::VexilonPacket packet("CONTACT UPDATE");
    SetHeaderSigned(packet, "Contact-Id", api::VX_GetContactId(contact));
    packet.SetHeaderInt("Remove", 1);
    SendTracked(new PendingRequests::PendingRequest_ContactDelete(packet, contact));
    return 1;
}

std::size_t ConnectionAPI::AdminContact(void* /*context*/, const AdminContactRequest& request) {
    if (request.target == nullptr || request.group == nullptr) {
        return 0;
    }
    fwk::VexilonPacket packet("GROUP ADMIN");
    SetHeaderSigned(packet, "Group-Id", api::VX_GetGroupId(request.group));
    SetHeaderSigned(packet, "Target-Id", api::VX_GetContactId(request.target));
    packet.SetHeaderInt("Action", request.action);
    Client().SendPacketWithMesgId(packet);
    return 1;
}

std::size_t ConnectionAPI::AddContact(void* /*context*/, const AddContactRequest& request) {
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

Q::Contact* ConnectionAPI::GetMyHandle(void* /*context*/) {
    VexilonClient& client = Client();
    if (client.OwnUserId() == 0) {
        return nullptr;
    }
    return client.GetContact(static_cast<long long>(client.OwnUserId()), true);
}

std::size_t ConnectionAPI::GetContactHandle(void* /*context*/, ContactHandleRequest& request) {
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

std::size_t ConnectionAPI::GetBlockedContacts(void* /*context*/, BlockedContactsRequest& request) {
    const auto& blocked = Client().BlockedIds();
    if (request.ids != nullptr && request.count == blocked.size()) {
        std::copy(blocked.begin(), blocked.end(), request.ids);
    } else {
        request.count = blocked.size();
    }
    return 1;
}
