// Keep-alive, reconnect and session resume.
#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/PendingRequests.h"
#include "core/client/Registration.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace {

// Whole milliseconds from now until later, rounded up; at least 1 and at most what a timer
// interval holds.
int MillisecondsUntil(const fwk::Time& later, const fwk::Time& now) {
    constexpr std::int64_t kMaxSeconds = INT_MAX / 1000;
    std::int64_t seconds = 0;
    if (__builtin_sub_overflow(later.Seconds(), now.Seconds(), &seconds) || seconds > kMaxSeconds) {
        return INT_MAX;
    }
    if (seconds < -1) {
        return 1;
    }
    const std::int64_t micros =
        seconds * 1000000 + (std::int64_t{later.Microseconds()} - now.Microseconds());
    return static_cast<int>(std::clamp<std::int64_t>((micros + 999) / 1000, 1, INT_MAX));
}

} // namespace

int VexilonClient::AdaptivePingInterval(std::int64_t idleSeconds) {
    return static_cast<int>(std::clamp<std::int64_t>(idleSeconds / 3, kMinPowerSavePingInterval,
                                                     kMaxPowerSavePingInterval));
}

int VexilonClient::NextReconnectDelay(int previous, bool powerSave) {
    if (!powerSave || previous <= 4) {
        return kReconnectDelay;
    }
    return std::min(previous * 2, kMaxReconnectDelay);
}

void VexilonClient::PacketArrived() {
    nextPingTime_ = fwk::Time(0);
    deadLinkDeadline_ = fwk::Time(fwk::Time(), pingInterval_ + kPingGrace);
}

void VexilonClient::OnTimer() {
    VX_LOG(logging::kLogVerbose, "VexilonClient::OnTimer");
    const fwk::Time now;
    const fwk::Time unset(0);

    if (!IsConnected() && GetConnectionState() == kReconnectPending) {
        if (now >= reconnectTime_) {
            VX_LOG(logging::kLogVerbose, "Attempting automatic reconnect");
            Stop();
            connect();
        } else {
            // A tick before the reconnect time waits for the time left, not a whole delay more.
            RestartTimer(MillisecondsUntil(reconnectTime_, now));
        }
        return;
    }

    const bool pingDue = (nextPingTime_ != unset && now >= nextPingTime_) || ackDue_;
    if (pingDue) {
        const bool powerSave = api::VX_GetSettingInt("advanced.powersave", 0) > 0;
        if (powerSave) {
            const std::int64_t idle = now.Seconds() - lastMessageTime_.Seconds();
            pingInterval_ = AdaptivePingInterval(idle);
            VX_LOG(logging::kLogVerbose, "Idle time has been %ld\nAdaptive ping interval: %d",
                   static_cast<long>(idle), pingInterval_);
        }
        nextPingTime_ = unset;
        deadLinkDeadline_ = fwk::Time(now, pingInterval_ + kPingGrace);
        RestartTimer(pingInterval_ * 1000 + kPingGrace * 1000);
        if (ackDue_) {
            VX_LOG(logging::kLogVerbose,
                   "Pinging to ACK packets up to PS %d\nWe'll expect a response before %ld",
                   static_cast<int>(packetsReceived),
                   static_cast<long>(deadLinkDeadline_.Seconds()));
            ackDue_ = false;
        } else {
            VX_LOG(logging::kLogVerbose,
                   "It's %ld! Time for us to send a ping.\nWe'll expect a response before %ld",
                   static_cast<long>(now.Seconds()),
                   static_cast<long>(deadLinkDeadline_.Seconds()));
        }
        SendPacket_Ping(powerSave ? pingInterval_ : 0, 0);
    } else if (nextPingTime_ != unset) {
        RestartTimer(static_cast<int>(nextPingTime_.Seconds() - now.Seconds() + 1) * 1000);
    }

    if (deadLinkDeadline_ != unset && now >= deadLinkDeadline_) {
        VX_LOG(logging::kLogVerbose,
               "Oh dear! We were expecting a ping before %ld\nIt's now %ld. Looks like our link "
               "is dead.",
               static_cast<long>(deadLinkDeadline_.Seconds()), static_cast<long>(now.Seconds()));
        Stop();
        fwk::Connection::Disconnect();
    }
}

bool VexilonClient::FailStaleParts() {
    const fwk::Time cutoff(fwk::Time(), -pingInterval_);
    if (!(cutoff < lastPacketAt_)) {
        // Nothing whole came for the bound: the link stopped, not a sender. A message it held
        // is brought again by the resume, not acknowledged away.
        return false;
    }
    return partialMessages_->FailHeldSince(cutoff) != 0;
}

void VexilonClient::WatchHeldParts() {
    if (partsHoldRunning_) {
        return;
    }
    if (const std::optional<fwk::Time> earliest = partialMessages_->EarliestHold()) {
        const fwk::Time now;
        const fwk::Time due(*earliest, pingInterval_);
        if (!(now < due) && !(fwk::Time(now, -pingInterval_) < lastPacketAt_)) {
            // Due while the link is silent: the next packet that comes watches again.
            return;
        }
        partsHold_.Start(MillisecondsUntil(due, now));
        partsHoldRunning_ = true;
    }
}

void VexilonClient::ReleaseStaleParts() {
    partsHold_.Stop();
    partsHoldRunning_ = false;
    if (FailStaleParts()) {
        // The acknowledgement moves past them now, not at the next ping.
        ackDue_ = true;
        OnTimer();
    }
    WatchHeldParts();
}

void VexilonClient::SendPacket_Ping(int interval, int collate) {
    fwk::VexilonPacket packet("P");
    if (interval != 0) {
        packet.SetHeaderInt("I", interval);
    }
    if (collate != 0) {
        packet.SetHeaderInt("Collate-Interval", collate);
    }
    FailStaleParts();
    // Leaves once the history has synced what it covers, off the main thread; while another
    // count waits for it, at once with the count sent already.
    acknowledgement_.SendPing(std::move(packet));
}

void VexilonClient::setCollationInterval(int interval) {
    nextPingTime_ = fwk::Time(0);
    deadLinkDeadline_ = fwk::Time(fwk::Time(), pingInterval_ + kPingGrace);
    RestartTimer(pingInterval_ * 1000 + kPingGrace * 1000);
    if (interval == 0) {
        VX_LOG(logging::kLogVerbose, "Ping sent to set default collation interval %d",
               kDefaultCollationInterval);
        SendPacket_Ping(0, kDefaultCollationInterval);
    } else {
        VX_LOG(logging::kLogVerbose, "Ping sent to set collation interval %d", interval);
        SendPacket_Ping(0, interval);
    }
}

void VexilonClient::SendPacket_Bye() {
    VX_LOG(logging::kLogVerbose, "Sending BYE %d", stayConnectedSeconds_);
    fwk::VexilonPacket packet("BYE");
    if (stayConnectedSeconds_ != 0) {
        packet.SetHeaderInt("Stay-Connected", stayConnectedSeconds_);
    }
    FailStaleParts();
    // The link closes right after: the quit waits for the history's sync.
    acknowledgement_.SendStampedNow(packet);
}

void VexilonClient::KeepOrDropKeyAtSignOut() {
    if (stayConnectedSeconds_ != 0) {
        reconnectKeyExpiry_ = fwk::Time(fwk::Time(), stayConnectedSeconds_);
    } else {
        reconnectKey_.clear();
    }
}

void VexilonClient::SignOut() {
    if (GetConnectionState() == kSigningOut) {
        return;
    }
    if (!IsConnected()) {
        if (GetConnectionState() == kConnecting) {
            Stop();
            fwk::Connection::Disconnect();
        }
        return;
    }
    SendByeThen([this](bool written) {
        if (written && IsConnected()) {
            Stop();
            fwk::Connection::Disconnect();
        }
        KeepOrDropKeyAtSignOut();
    });
}

void VexilonClient::GoOffline() {
    const int state = GetConnectionState();
    if (state == kSigningOut) {
        return;
    }
    if (state <= kConnecting || state == kReconnectPending) {
        // No link to say "BYE" on (yet): offline at once.
        Disconnect();
        return;
    }
    SendByeThen([this](bool /*written*/) { Disconnect(); });
}

void VexilonClient::SendByeThen(std::function<void(bool written)> then) {
    VX_LOG(logging::kLogVerbose, "Sending BYE %d", stayConnectedSeconds_);
    fwk::VexilonPacket packet("BYE");
    if (stayConnectedSeconds_ != 0) {
        packet.SetHeaderInt("Stay-Connected", stayConnectedSeconds_);
    }
    FailStaleParts();
    Stop();
    SetConnectionState(kSigningOut);
    // The "BYE" waits for the history's sync off the main thread; what follows it runs once it
    // has left, or with the link when that goes first. The callback lives in the
    // acknowledgement, a member: it never outlives the client.
    acknowledgement_.SendStamped(std::move(packet), false, std::move(then));
}

void VexilonClient::SignOutNow() {
    if (GetConnectionState() == kSigningOut) {
        // A sign-out under way waits no longer: its "BYE" leaves now and closes the link.
        acknowledgement_.FlushNow();
        if (IsConnected()) {
            Stop();
            fwk::Connection::Disconnect();
        }
        return;
    }
    if (IsConnected()) {
        SendPacket_Bye();
        Stop();
        fwk::Connection::Disconnect();
        KeepOrDropKeyAtSignOut();
    } else if (GetConnectionState() == kConnecting) {
        Stop();
        fwk::Connection::Disconnect();
    }
}

void VexilonClient::Disconnect() {
    Stop();
    fwk::Connection::Disconnect();
    // Without a socket that is open or opening no close will come to settle the state (a
    // reconnect waiting for its time, say): the client settles here, or it would wait for good.
    if (!IsConnected() && GetConnectionState() != kConnecting && GetConnectionState() != kOffline) {
        SettleWithoutSocket();
    }
}

void VexilonClient::SettleWithoutSocket() {
    SetConnectionState(kOffline);
    reconnectDelay_ = 0;
    reconnectTime_ = fwk::Time(0);
    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service_, &record);
    if (record.nDesiredOnlineStatus == 0) {
        wasOnline_ = false;
    }
    // A session kept at the last close ends unless it may still be resumed later; one that
    // ended at the close holds no key and has nothing left to clean up.
    const bool keepSession = record.nDesiredOnlineStatus != 0 && !reconnectKey_.empty() &&
                             fwk::Time() <= reconnectKeyExpiry_;
    if (!keepSession && !reconnectKey_.empty()) {
        OnSessionEnded();
    }
}

void VexilonClient::ScheduleReconnect() {
    VX_LOG(logging::kLogVerbose, "We will shortly try to automatically reconnect...");
    SetConnectionState(kReconnectPending);
    reconnectDelay_ =
        NextReconnectDelay(reconnectDelay_, api::VX_GetSettingInt("advanced.powersave", 0) != 0);
    reconnectTime_ = fwk::Time(fwk::Time(), reconnectDelay_);
    RestartTimer(reconnectDelay_ * 1000);
}

void VexilonClient::OnClosed() {
    const int previous = GetConnectionState();
    // Packets that wait for the history's sync were for this link.
    acknowledgement_.DropWaiting();
    VexilonConnection::OnClosed();
    SetConnectionState(kOffline);
    Stop();

    // A redirect target that cannot be reached is given up at once, so the fail-over goes on
    // through the server list instead of dialling the dead host again and again.
    bool redirectTargetFailed = false;
    if (previous == kConnecting && redirectCount_ != 0) {
        VX_LOG(logging::kLogWarning, "The redirect target %s could not be reached",
               ServerList::Instance()->CurrentHost().c_str());
        redirectCount_ = 0;
        redirectTargetFailed = true;
    }

    if (registrationPending_ && previous != kRegistering) {
        if (redirectTargetFailed || !ServerList::Instance()->ConnectionFailed()) {
            ScheduleReconnect();
        } else {
            VX_LOG(logging::kLogError, "No server could be reached for the registration");
            // Finish reports code 3 to the sign-up and clears the pending flag.
            Registration::Instance()->Finish(Registration::kFailed, nullptr, 0);
        }
        return;
    }

    VX_SERVICEDATA record{};
    api::VX_GetServiceInfo(service_, &record);
    const fwk::Time now;
    if (record.nDesiredOnlineStatus != 0 && !registrationPending_) {
        ScheduleReconnect();
        if ((reconnectKey_.empty() && redirectCount_ == 0) || redirectTargetFailed) {
            ServerList::Instance()->ConnectionFailed();
        }
        if (record.nOnlineStatus != 0) {
            wasOnline_ = true;
            // A sign-out began on a link that was online.
            if (previous == kConnected || previous == kSigningOut) {
                reconnectKeyExpiry_ = fwk::Time(now, kKeptSessionTime + stayConnectedSeconds_);
            }
        }
    } else {
        wasOnline_ = false;
    }

    const bool keepSession =
        record.nDesiredOnlineStatus != 0 && !reconnectKey_.empty() && now <= reconnectKeyExpiry_;
    if (!keepSession) {
        OnSessionEnded();
    }
}

void VexilonClient::OnSessionEnded() {
    api::emitEvent<api::events::SessionEnded>();
    VX_LOG(logging::kLogVerbose, "OnSessionEnded() : Cleanup of session data.");
    pingInterval_ = kDefaultPingInterval;

    VX_SERVICEDATA offline{};
    offline.uFlags = VX_SERVICEDATA::kOnlineStatus;
    offline.nOnlineStatus = 0;
    api::VX_UpdateService(service_, &offline);

    VX_CONTACTDATA unreported{};
    unreported.uFlags = VX_CONTACTDATA::kOnlineStatus;
    unreported.nOnlineStatus = 100;
    for (const auto& [id, contact] : contacts_) {
        api::VX_UpdateContact(contact, &unreported, false);
    }

    // The next first profile deletes the groups it does not list.
    VX_GROUPDATA unlisted{};
    unlisted.uFlags = VX_GROUPDATA::kState;
    unlisted.nState = 100;
    long long groupId = 0;
    for (bool more = api::VX_GetFirstGroupId(&groupId); more;
         more = (groupId = api::VX_GetNextGroupId(groupId)) != 0) {
        if (Q::Group* group = api::VX_GetGroup(groupId, false)) {
            api::VX_UpdateGroup(group, &unlisted);
            api::VX_ReleaseGroup(group);
        }
    }

    partialMessages_->FailAll();
    partsHold_.Stop();
    partsHoldRunning_ = false;
    pendingRequests_->Clear();
    awaitingContacts_->Clear();
    blockedIds_.clear();
    addOns_.clear();

    packetsReceived = 0;
    resentUpTo_ = 0;
    acknowledgement_.Reset();
    reconnectKey_.clear();
}
