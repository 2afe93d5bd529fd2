// The inbound dispatch of the protocol client and the handlers that do not belong to the
// login, the group traffic or the profile: pings, messages, responses, balances and the
// packets that only hand over to a queue.

#include "core/api/ApiContacts.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/AutoreleasePool.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/HistoryPort.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/AvatarRequestQueue.h"
#include "core/client/InboundPayloads.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/JsonPacketHandlers.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/PendingRequests.h"
#include "core/client/VexilonClient.h"
#include "core/client/WireNumbers.h"
#include "core/connection/BodyInflater.h"
#include "platform/dispatch/MainThread.h"
#include "support/logging/VxLog.h"

#include <cinttypes>
#include <cstdint>
#include <exception>
#include <limits>

namespace {

constexpr std::uint32_t kIncomingMessageMask =
    VX_MESSAGEDATA::kCorrelationId | VX_MESSAGEDATA::kSource | VX_MESSAGEDATA::kTarget |
    VX_MESSAGEDATA::kType | VX_MESSAGEDATA::kData | VX_MESSAGEDATA::kComplete |
    VX_MESSAGEDATA::kDeliveryType | VX_MESSAGEDATA::kServerTime | VX_MESSAGEDATA::kLocalTime |
    VX_MESSAGEDATA::kTotalSize | VX_MESSAGEDATA::kFailed | VX_MESSAGEDATA::kRead |
    VX_MESSAGEDATA::kAdvertURL | VX_MESSAGEDATA::kCaption | VX_MESSAGEDATA::kAdvertUID;

// Delivery types of received messages.
constexpr std::int32_t kDeliveryLive = 1;
constexpr std::int32_t kDeliveryStored = 2;
constexpr std::int32_t kDeliveryHistory = 3;

constexpr const char* kBalanceVariable = "credits/balance";

} // namespace

void VexilonClient::AddInboundHandlers() {
    handlers_["P"] = &OnPacket_Ping;
    handlers_["GROUP ADMIN"] = &OnPacket_GroupAdmin;
    handlers_["GROUP UPDATE"] = &OnPacket_GroupUpdate;
    handlers_["MESG"] = &OnPacket_Mesg;
    handlers_["RESPONSE"] = &OnPacket_Response;
    handlers_["SUB PROFILE"] = &OnPacket_SubProfile;
    handlers_["SUB PROFILE QUERY RESULT"] = &OnPacket_SubQueryResponse;
    handlers_["TILE"] = &OnPacket_Tile;
    handlers_["THROTTLE"] = &OnPacket_Throttle;
    handlers_["URL"] = &OnPacket_Url;
    handlers_["AVATAR"] = &OnPacket_Avatar;
    handlers_["BALANCE QUERY RESULT"] = &OnPacket_BalanceQueryResult;
    handlers_["BALANCE CHANGED"] = &OnPacket_BalanceChanged;
    handlers_["NP"] = &OnPacket_NotificationsPending;
    handlers_["GET IMAGE RESP"] = &OnPacket_GetImageResp;
    handlers_["COMMAND RESP"] = &OnPacket_CommandResp;
    AddJsonPacketHandlers(handlers_);
}

bool VexilonClient::RunHandler(PacketHandler handler, fwk::VexilonPacket& packet) {
    // The last guard: what a library throws inside a handler must not leave the dispatch and
    // the main-queue task that carries it, which would end the process. The packet is dropped.
    try {
        return handler(this, packet);
    } catch (const std::exception& failure) {
        VX_LOG(logging::kLogError, "Dropping %s: its handler failed: %s", packet.command.c_str(),
               failure.what());
    } catch (...) {
        VX_LOG(logging::kLogError, "Dropping %s: its handler failed", packet.command.c_str());
    }
    return false;
}

bool VexilonClient::OnPacket(fwk::VexilonPacket& packet) {
    QV_ASSERT_MAIN_THREAD();
    if (GetConnectionState() == kSaving) {
        return false;
    }
    // A body that does not inflate to what it promised is not handed to any handler; the
    // packet still proves the link alive and counts for the acknowledgement.
    bool intact = true;
    if (vexilon::InflateBody(packet) == vexilon::InflateResult::Failed) {
        VX_LOG(logging::kLogWarning, "Dropping %s: its body does not inflate",
               packet.command.c_str());
        intact = false;
    }
    if (intact && GetConnectionState() == kRequestingProxy) {
        bool handled = false;
        if (HandleProxyAnswer(packet, handled)) {
            // The proxy's status line is no packet of the chat session: the server does not
            // number it, so neither may "PS".
            if (packetsReceived > 0) {
                packetsReceived -= 1;
            }
            return handled;
        }
    }
    PacketArrived();
    lastPacketAt_ = fwk::Time();

    bool result = false;
    if (intact) {
        const auto found = handlers_.find(packet.command);
        if (found == handlers_.end()) {
            VX_LOG(logging::kLogWarning, "Unrecognised packet: %s", packet.command.c_str());
        } else {
            VX_LOG(logging::kLogVerbose, "Processing packet: %s", packet.command.c_str());
            result = RunHandler(found->second, packet);
        }
    }

    if (!ackDue_) {
        RestartTimer(pingInterval_ * 1000);
    }
    // Objects released by the handler go now, before the next packet.
    Q::AutoreleasePool::Instance()->drain();
    if (partialMessages_->size() != 0) {
        // A hold that came due while the link was silent is looked at again now it is not.
        WatchHeldParts();
    }
    if (acknowledgement_.Overdue(kAckThreshold)) {
        ackDue_ = true;
        OnTimer();
    }
    return result;
}

void VexilonClient::OnPacketProgress(std::int64_t received, std::int64_t total) {
    if (received != total) {
        VX_LOG(logging::kLogVerbose, "Packet progress: %ld/%ld", static_cast<long>(received),
               static_cast<long>(total));
    }
    PacketArrived();
    if (total >= 513) {
        api::VX_SetVariableInt64("Connection/PacketProgress/Done", received);
        api::VX_SetVariableInt64("Connection/PacketProgress/Total", total);
    }
}

bool VexilonClient::OnPacket_Ping(VexilonClient* client, fwk::VexilonPacket& /*packet*/) {
    const fwk::Time now;
    client->nextPingTime_ = fwk::Time(now, client->pingInterval_);
    VX_LOG(logging::kLogVerbose, "It's now %ld\nWe're going to send a ping in %d seconds at %ld",
           static_cast<long>(now.Seconds()), client->pingInterval_,
           static_cast<long>(client->nextPingTime_.Seconds()));
    client->RestartTimer(client->pingInterval_ * 1000);
    return true;
}

bool VexilonClient::OnPacket_Mesg(VexilonClient* client, fwk::VexilonPacket& packet) {
    client->lastMessageTime_ = fwk::Time();
    const std::uint64_t correlationId = packet.GetHeaderInt64("Correlation-Id");
    const std::uint64_t mesgId = packet.GetHeaderInt64("Mesg-Id");
    const std::uint64_t sourceId = packet.GetHeaderInt64("Source-Id");
    const std::uint64_t targetId = packet.GetHeaderInt64("Target-Id");
    const std::string advertUrl = packet.GetHeader("Advert-URL");
    const std::string advertUid = packet.GetHeader("IMP-ID");
    const bool history = packet.HasHeader("Hist");
    const bool last = packet.HasHeader("Last");
    Q::Contact* const source = client->GetContact(static_cast<long long>(sourceId), true);

    if (correlationId != 0) {
        // Bodies are bounded far below 4 GiB by the connection's limits.
        client->PartialMessages().AppendData(source, static_cast<std::int64_t>(correlationId),
                                             packet.body.data(),
                                             static_cast<std::uint32_t>(packet.body.size()), last);
    } else if (client->PartialMessages().Restart(source, static_cast<std::int64_t>(mesgId),
                                                 packet.body.data(),
                                                 static_cast<std::uint32_t>(packet.body.size()),
                                                 last, client->packetsReceived - 1)) {
        // Sent again after a resume that did not acknowledge its first parts: it goes on in
        // the message shown already.
        client->WatchHeldParts();
    } else {
        Q::Group* group = nullptr;
        Q::Contactable* target = nullptr;
        if (packet.HasHeader("Target-Id")) {
            group = api::VX_GetGroup(static_cast<long long>(targetId), false);
            if (group == nullptr) {
                return true;
            }
            target = group;
        } else if (history && sourceId == client->ownUserId_) {
            target = client->GetContact(static_cast<long long>(client->historyPeerId_), true);
        } else {
            target = client->GetContact(static_cast<long long>(client->ownUserId_), true);
        }

        if (packet.HasHeader("name")) {
            const std::string name = packet.GetHeader("name");
            if (name != source->nickname) {
                VX_CONTACTDATA renamed{};
                renamed.uFlags = VX_CONTACTDATA::kNickname;
                renamed.szNickname = name.c_str();
                api::VX_UpdateContact(source, &renamed, false);
            }
        }

        const std::string type = packet.GetHeader("Content-Type");
        const std::string caption = packet.GetHeader("Caption");
        VX_MESSAGEDATA record{};
        record.uFlags = kIncomingMessageMask;
        record.correlationId = static_cast<std::int64_t>(mesgId);
        record.hSource = source;
        record.hTarget = target;
        record.isComplete = last;
        record.szType = type.c_str();
        record.szAdvertUID = advertUid.c_str();
        record.szAdvertURL = advertUrl.c_str();
        record.szCaption = caption.c_str();
        record.pData = packet.body.data();
        record.cbData = packet.body.size();
        const std::int32_t totalLength = packet.GetHeaderInt("Total-Length");
        record.in_cbTotalSize = totalLength > 0 ? static_cast<std::uint64_t>(totalLength) : 0;
        record.deliveryType = GetConnectionState() == kSyncMessages ? kDeliveryStored
                              : history                             ? kDeliveryHistory
                                                                    : kDeliveryLive;
        if (const auto serverTime = vexilon::ParseServerTimestamp(packet.GetHeader("Timestamp"))) {
            record.tvServerTime = *serverTime;
            record.tvLocalTime =
                vexilon::SubtractTime(*serverTime, client->serverTimeDelta_.Seconds(),
                                      client->serverTimeDelta_.Microseconds());
        }

        // Only what the server may send again can be a redelivery: the stored messages of a
        // login, and after a resume the packets the last acknowledgement did not cover. Two
        // equal live messages at one server time are two messages.
        const bool mayBeResent = record.deliveryType == kDeliveryStored ||
                                 client->packetsReceived <= client->resentUpTo_;
        if (mayBeResent && client->history_.DeliveredBefore(record)) {
            // What the server sent after the last acknowledgement, sent again at this login:
            // the history has it already. Its later parts find no message to join and go too.
            VX_LOG(logging::kLogInfo,
                   "Message %" PRIu64 " from %" PRIu64
                   " was delivered before; it is not shown again",
                   mesgId, sourceId);
            api::VX_ReleaseGroup(group);
        } else {
            Q::Message* const message = api::VX_CreateMessage(&record);
            api::emitEvent<api::events::MessagesNew>(message);
            VX_MESSAGEDATA stored{};
            api::VX_GetMessageInfo(message, &stored);
            if (!stored.isRead && stored.deliveryType != kDeliveryHistory) {
                api::VX_AddUnreadMessage(message);
            }
            if (stored.isComplete) {
                api::emitEvent<api::events::MessagesNewComplete>(message);
            } else {
                // The acknowledgement stays below its first part until it is complete.
                client->PartialMessages().Add(message, client->packetsReceived - 1);
                client->WatchHeldParts();
            }
            api::VX_ReleaseMessage(message);
            api::VX_ReleaseGroup(group);
        }
    }

    // Received messages are acknowledged within five seconds.
    if (!client->ackDue_) {
        client->ackDue_ = true;
        client->RestartTimer(kAckDelayMs);
    }
    return true;
}

bool VexilonClient::OnPacket_Response(VexilonClient* client, fwk::VexilonPacket& packet) {
    VX_LOG(logging::kLogVerbose, "");
    const vexilon::ResponseFields response = vexilon::DecodeResponse(packet);
    const char* const text = response.text ? response.text->c_str() : nullptr;
    const bool claimed =
        client->Pending().HandleResponse(static_cast<long long>(response.mesgId), response.code,
                                         text) ||
        client->WebRequests().HandleResponse(response.mesgId, response.code, text) ||
        client->AvatarRequests().HandleResponse(response.mesgId, response.code, text) ||
        client->ImageRequests().HandleResponse(response.mesgId, response.code, text);
    if (!claimed) {
        VX_LOG(logging::kLogError, "RESPONSE for not tracked mesg-id: %lld\nResponse Code: %lld",
               static_cast<long long>(response.mesgId), static_cast<long long>(response.code));
    }
    return true;
}

bool VexilonClient::OnPacket_Tile(VexilonClient* /*client*/, fwk::VexilonPacket& /*packet*/) {
    return true;
}

bool VexilonClient::OnPacket_Throttle(VexilonClient* /*client*/, fwk::VexilonPacket& /*packet*/) {
    return true;
}

bool VexilonClient::OnPacket_Url(VexilonClient* client, fwk::VexilonPacket& packet) {
    client->WebRequests().HandleReply(packet);
    return true;
}

bool VexilonClient::OnPacket_CommandResp(VexilonClient* client, fwk::VexilonPacket& packet) {
    client->WebRequests().HandleReply(packet);
    return true;
}

bool VexilonClient::OnPacket_GetImageResp(VexilonClient* client, fwk::VexilonPacket& packet) {
    client->ImageRequests().HandleReply(packet);
    return true;
}

bool VexilonClient::OnPacket_Avatar(VexilonClient* client, fwk::VexilonPacket& packet) {
    client->AvatarRequests().OnAvatar(packet);
    return true;
}

bool VexilonClient::OnPacket_NotificationsPending(VexilonClient* /*client*/,
                                                  fwk::VexilonPacket& /*packet*/) {
    api::VX_EmitEvent("notifications/new", nullptr);
    return true;
}

bool VexilonClient::OnPacket_BalanceQueryResult(VexilonClient* /*client*/,
                                                fwk::VexilonPacket& packet) {
    if (packet.HasHeader("BALANCE")) {
        api::VX_SetVariableInt64(kBalanceVariable, vexilon::ReadInt64(packet.GetHeader("BALANCE")));
        // The asker hears of the answer even when the balance did not change.
        vexilon::Data::Instance()->GetVariable(kBalanceVariable)->Changed().Emit(nullptr);
    }
    return true;
}

bool VexilonClient::OnPacket_BalanceChanged(VexilonClient* /*client*/, fwk::VexilonPacket& packet) {
    if (packet.HasHeader("BALANCE")) {
        const std::int64_t balance = vexilon::ReadInt64(packet.GetHeader("BALANCE"));
        api::VX_SetVariableInt64(kBalanceVariable, balance);
        // The event's argument is the balance itself, not a pointer to it.
        api::VX_EmitEvent("credits/balancechange",
                          reinterpret_cast<void*>(static_cast<std::intptr_t>(balance)));
    }
    return true;
}
