// The client commands under "Connection/": the session's end, the server clock, message
// history, balance, adverts, location reports, avatars, map tiles, image messages and profile
// updates.

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/client/AvatarManager.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "support/logging/VxLog.h"

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

VexilonClient& Client() {
    return *VexilonClient::Instance();
}

void AppendInt(std::string& text, long long value) {
    char digits[24] = {};
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)error;
    text.append(digits, end);
}

// The map's binary form as the body of an untracked packet; nothing for a null handle or
// a map that serialises to nothing.
void SendMapPacket(const char* command, const DataMapHandle* map) {
    const std::uint32_t size = DataMap_Serialise(map, nullptr, 0);
    if (size == 0) {
        return;
    }
    fwk::VexilonPacket packet(command);
    packet.body.resize(size);
    (void)DataMap_Serialise(map, packet.body.data(), size);
    VX_LOG(logging::kLogVerbose, "Sending a %s", command);
    Client().SendPacketWithMesgId(packet);
}

std::size_t SendLocationReport(const char* command, const DataMapHandle* report) {
    if (!Client().IsConnected()) {
        return 0;
    }
    SendMapPacket(command, report);
    return 1;
}

} // namespace

std::size_t ConnectionAPI::SendBye(void* /*context*/, const std::uint32_t* seconds) {
    VexilonClient& client = Client();
    if (seconds != nullptr) {
        client.SetStayConnected(static_cast<int>(*seconds));
        client.SignOut();
    } else {
        client.SetStayConnected(0);
        client.Disconnect();
    }
    return 1;
}

std::size_t ConnectionAPI::RequestServerTimeDelta(void* /*context*/, std::int32_t& delta) {
    delta = static_cast<std::int32_t>(Client().ServerTimeDelta().Seconds());
    return 1;
}

std::size_t ConnectionAPI::RequestMessageHistory(void* /*context*/,
                                                 const MessageHistoryRequest& request) {
    fwk::VexilonPacket packet("MESG HIST");

    // Seconds and microseconds as two plain signed 32-bit numbers: 12 s and 5 us are "12.5".
    std::string from;
    AppendInt(from, static_cast<std::int32_t>(request.fromTime.seconds));
    from.push_back('.');
    AppendInt(from, request.fromTime.microseconds);
    packet.SetHeader(request.targetIsGroup ? "From-Group" : "From-Private", from);

    std::uint64_t sourceId = 0;
    if (request.targetIsGroup) {
        sourceId = static_cast<std::uint64_t>(
            api::VX_GetGroupId(static_cast<const Q::Group*>(request.hTarget)));
    } else {
        sourceId = static_cast<std::uint64_t>(
            api::VX_GetContactId(static_cast<const Q::Contact*>(request.hTarget)));
    }
    packet.SetHeaderInt64("Source-Id", sourceId);
    packet.SetHeaderInt("Count", request.count);
    if (request.skip != 0) {
        packet.SetHeaderInt("Skip", request.skip);
    }

    (void)Client().Pending().Send(counted_request(
        new PendingRequests::PendingRequest_MesgHist(packet, request.callback, request.context)));
    VX_LOG(logging::kLogVerbose,
           "Requested message history:\ncount: %d\nhTarget: %p\ntargetIsGroup: %d\nfromTime: "
           "%" PRId64 "\nincludeSelf: %d",
           request.count, static_cast<const void*>(request.hTarget), request.targetIsGroup ? 1 : 0,
           request.fromTime.seconds, request.includeSelf ? 1 : 0);
    return 1;
}

std::size_t ConnectionAPI::SendBalanceQuery(void* /*context*/) {
    fwk::VexilonPacket packet("BALANCE QUERY");
    VX_LOG(logging::kLogVerbose, "Sending BALANCE QUERY");
    Client().SendPacketWithMesgId(packet);
    return 1;
}

std::size_t ConnectionAPI::SendAdAction(void* /*context*/, const AdAction& action) {
    if (action.impressionId == nullptr) {
        return 0;
    }
    fwk::VexilonPacket packet("AD_ACTION");
    packet.SetHeader("IMP-ID", action.impressionId);
    VX_LOG(logging::kLogVerbose, "Sending AD_ACTION %s", action.impressionId);
    Client().SendPacketWithMesgId(packet);
    return 1;
}

std::size_t ConnectionAPI::SendPLSSubmit(void* /*context*/, const DataMapHandle* report) {
    return SendLocationReport("PLS SUBMIT", report);
}

std::size_t ConnectionAPI::SendPLSLoc(void* /*context*/, const DataMapHandle* report) {
    return SendLocationReport("PLS LOC", report);
}

std::size_t ConnectionAPI::GetQuorvaneAvatar(void* /*context*/, const AvatarFetchRequest& request) {
    // The picture reaches the subject through the cache; nobody waits for this request.
    (void)AvatarManager::Instance()->RequestQuorvaneAvatar(request.contactable,
                                                           std::to_string(request.avatarId).c_str(),
                                                           request.size, nullptr, nullptr);
    return 1;
}

std::size_t ConnectionAPI::GetTile(void* /*context*/, const TileRequest& request) {
    fwk::VexilonPacket packet("TILE");
    packet.SetHeaderInt("x", request.x);
    packet.SetHeaderInt("y", request.y);
    packet.SetHeaderInt("z", request.z);
    // The key is the caller's own fixed-size text; it may lack its terminator.
    const std::string key(request.key, strnlen(request.key, sizeof request.key));
    VX_LOG(logging::kLogVerbose, "Requesting a TILE: %s", key.c_str());
    (void)Client().Pending().Send(counted_request(new PendingRequests::PendingRequestWithCallback(
        packet, request.callback, request.context)));
    return 1;
}

namespace {

// A "GET IMAGE" request on the image queue: the address as the body, "Thumb" "T" for a
// thumbnail; the reply's body is the picture. Reports once.
class ImageFetchRequest final : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    explicit ImageFetchRequest(const api::ImageRequest& request)
        : callback_(request.callback), context_(request.context) {
        packet.command = "GET IMAGE";
        if (request.thumbnail) {
            packet.SetHeader("Thumb", "T");
        }
        packet.body = request.address != nullptr ? request.address : "";
    }

    void OnURL(fwk::VexilonPacket& reply) override {
        finish(0, reply.body.data(), reply.body.size());
    }
    // A failure without a code still reads as one.
    void OnFailed(int code) override { finish(code == 0 ? 999 : code, nullptr, 0); }

private:
    void finish(int code, const char* data, std::uint64_t length) {
        const auto callback = callback_;
        callback_ = nullptr;
        if (callback != nullptr) {
            callback(context_, code, data, length);
        }
    }

    void (*callback_)(void*, int, const char*, std::uint64_t) = nullptr;
    void* context_ = nullptr;
};

} // namespace

std::size_t ConnectionAPI::GetImage(void* /*context*/, const ImageRequest& request) {
    const MediaRequestQueue::Handle handle(new ImageFetchRequest(request));
    MediaRequestQueue::EnqueueShared(Client().ImageRequests(), handle);
    return 1;
}

std::size_t ConnectionAPI::SendSubProfileUpdatePacket(void* /*context*/, const DataMapHandle* map) {
    // Written whatever the connection's state: the writer keeps or drops it.
    SendMapPacket("SUB PROFILE UPDATE", map);
    return 1;
}
