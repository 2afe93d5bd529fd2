// The client commands under "Service/<own service handle>/" for the user's groups: their
// short description, joining one by name, leaving one, and creating one.

#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiStore.h"
#include "core/api/Records.h"
#include "core/client/CommandSupport.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "support/logging/VxLog.h"

namespace {

using commandsupport::Client;
using commandsupport::SendTracked;
using commandsupport::SetHeaderSigned;
using commandsupport::TextOf;

} // namespace

// No pending request is attached here, unlike in the three commands below, so the caller gets no
// word of the outcome; the 1 says that the packet was handed to the client.
std::size_t ConnectionAPI::GroupUpdate(void* /*context*/, const GroupUpdateRequest& request) {
    fwk::VexilonPacket packet("GROUP UPDATE");
    SetHeaderSigned(packet, "Group-Id", request.groupId);
    packet.SetHeader("Short-Desc", TextOf(request.shortDescription));
    Client().SendPacketWithMesgId(packet);
    VX_LOG(logging::kLogVerbose, "Sending GROUP UPDATE for group %lld",
           static_cast<long long>(request.groupId));
    return 1;
}

std::size_t ConnectionAPI::JoinGroup(void* /*context*/, const GroupSubscribeRequest& request) {
    fwk::VexilonPacket packet("GROUP SUBSCRIBE");
    packet.SetHeader("Name", TextOf(request.name));
    // The password travels as the packet's body, the name as a header. The outcome comes later,
    // through the callback and context that the pending request carries.
    packet.body = TextOf(request.password);
    SendTracked(
        new PendingRequests::PendingRequestWithCallback(packet, request.callback, request.context));
    return 1;
}

std::size_t ConnectionAPI::LeaveGroup(void* /*context*/, Q::Group* group) {
    // Refused before a message id is drawn or a state changed, so a null group leaves no trace.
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
    // The pending request gets the group itself and not just its id, because a failed leave has to
    // change this group's state back.
    SendTracked(new PendingRequests::PendingRequest_GroupUnsub(packet, group));
    return 1;
}

std::size_t ConnectionAPI::CreateGroup(void* /*context*/, const CreateGroupRequest& request) {
    fwk::VexilonPacket packet("GROUP CREATE");
    packet.SetHeaderInt64("Mesg-Id", api::VX_GetNextMessageId());
    packet.SetHeader("Name", TextOf(request.name));
    // Null alone brings in the localized default; an empty description is not null and goes out
    // empty.
    packet.SetHeader("Desc", request.description != nullptr
                                 ? request.description
                                 : api::VX_LocalizedString("chat group"));
    // Nothing is put into the body, and the length header says so.
    packet.SetHeaderInt("Content-Length", 0);
    SendTracked(
        new PendingRequests::PendingRequestWithCallback(packet, request.callback, request.context));
    return 1;
}
