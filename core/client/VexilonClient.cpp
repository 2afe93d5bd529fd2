/*
 * Runs the protocol client's session: it signs in with stored credentials, follows the connection
 * through its states, and hands out packets and contacts. A connection goes from connect() to
 * OnConnected(), through the proxy's answer when a proxy is set, and on to StartLogin(), which
 * logs on or registers. The state is kept in the variable "connection.state", which several
 * callbacks test so that a call in the wrong state does nothing. Outgoing packets pass through
 * writePacket() and acknowledgement_, which uses WriteNow() for the actual write. The destructor
 * signs out before it takes the queues and the service down.
 */
#include "core/client/VexilonClient.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/HistoryPort.h"
#include "core/api/Records.h"
#include "core/client/AvatarRequestQueue.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/IncomingMessageSet.h"
#include "core/client/MediaRequestQueue.h"
#include "core/client/PendingRequests.h"
#include "core/client/Registration.h"
#include "core/connection/Proxy.h"
#include "core/connection/ServerList.h"
#include "core/libcommon/Md5.h"
#include "core/libcommon/StringUtils.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSavedTextSize = 128;

// A non-empty user name and a non-empty one of the three password settings.
bool HasStoredCredentials() {
    // A null buffer of size 0 is passed because only the returned length matters; 0 means there is
    // nothing usable.
    if (api::VX_GetSettingString("connection.user", "", nullptr, 0) == 0) {
        return false;
    }
    return api::VX_GetSettingString("connection.pass", "", nullptr, 0) != 0 ||
           api::VX_GetSettingString("connection.pswd", "", nullptr, 0) != 0 ||
           api::VX_GetSettingEncrypted("connection.epwd", "", nullptr, 0) != 0;
}

} // namespace

// acknowledgement_ refers to *partialMessages_ and awaitingContacts_ takes service_, so both must
// be declared after what they use. The history is held by reference and used again in the
// destructor, so it must outlive the client.
VexilonClient::VexilonClient(HistoryPort& history)
    : osx::Timer(0), history_(history), service_(api::VX_GetMyService()),
      pendingRequests_(std::make_unique<PendingRequests>()),
      partialMessages_(std::make_unique<IncomingMessageSet>()),
      webRequests_(std::make_unique<MediaRequestQueue>()),
      imageRequests_(std::make_unique<MediaRequestQueue>()),
      avatarRequests_(std::make_unique<AvatarRequestQueue>()),
      awaitingContacts_(std::make_unique<AwaitingContactRequests>(service_)),
      acknowledgement_(history, *partialMessages_, packetsReceived,
                       [this](fwk::VexilonPacket& packet) { return WriteNow(packet); }) {
    // Supplies the client nonce of the Salsa20 login.
    std::srand(static_cast<unsigned>(fwk::Time().Seconds()));
    // The messages of one receive are stored in one transaction, committed before anything
    // is sent. A message that the history cannot take is kept by it to be written again; the
    // acknowledgement covers it only once it lasts, in the synced history or a synced spill
    // file (Acknowledgement, HistoryPort::MakeLasting).
    SetReceiveBatch({[&history] { history.BeginReceive(); }, [&history] { history.EndReceive(); },
                     [&history] { history.BeforeSend(); }});
    // A burst of thousands of messages is handled over many turns of the main loop, each
    // short enough that the windows stay responsive.
    SetTurnBudget(kReceiveTurnBudget);

    if (HasStoredCredentials()) {
        LoadStoredCredentials();
        // Automatic sign-in is on unless the setting is 0, and it starts only from state 0, so a
        // connection already under way is not started twice. The desired status reaches the
        // service before connect() begins.
        if (api::VX_GetSettingInt("Connection/AutoSignIn", 1) != 0 && GetConnectionState() == 0) {
            VX_SERVICEDATA desired{};
            desired.uFlags = VX_SERVICEDATA::kDesiredOnlineStatus;
            desired.nDesiredOnlineStatus = api::VX_GetSettingInt("connection.defaultstate", 1);
            api::VX_UpdateService(service_, &desired);
            connect();
        }
    }

    // Messages that waited in memory only now last: acknowledged soon, not at the next ping.
    const auto acknowledgeSoon = [this] {
        // ackDue_ lets only the first of several calls start the short delay. Without it each
        // further call would restart the timer and push the acknowledgement back.
        if (IsConnected() && GetConnectionState() == kConnected && !ackDue_) {
            ackDue_ = true;
            RestartTimer(kAckDelayMs);
        }
    };
    history_.SetLastingListener(acknowledgeSoon);
    acknowledgement_.SetLateLastingListener(acknowledgeSoon);

    appActivated_ =
        api::ScopedSubscription::Event("system/AppActivated", [this] { SetAppActive(true); });
    appDeactivated_ =
        api::ScopedSubscription::Event("system/AppDeactivated", [this] { SetAppActive(false); });

    handlers_["AUTH"] = &OnPacket_Auth;
    handlers_["LOGON FAILED"] = &OnPacket_LogonFailed;
    handlers_["GHOSTED"] = &OnPacket_Ghosted;
    AddInboundHandlers();
}

VexilonClient::~VexilonClient() {
    // Signing out comes first, while the queues, contacts and service still exist.
    SignOutNow();
    // The listener captures this client, while the history lives on; left in place, it would be
    // called on a destroyed object.
    history_.SetLastingListener({});
    api::VX_RemoveGroupMembersWhere(true, service_, false, 0);
    // The map holds the reference obtained from VX_CreateContact for each contact, and this loop
    // gives it back.
    for (auto& [id, contact] : contacts_) {
        api::VX_ReleaseContact(contact);
    }
    contacts_.clear();
    // The queues and the awaiting requests hold what belongs to the session; they go before
    // the service they refer to.
    awaitingContacts_.reset();
    pendingRequests_.reset();
    partialMessages_.reset();
    api::VX_ReleaseService(service_);
    service_ = nullptr;
    // The variable carries a DataMap pointer as an integer. It is set to 0 after the release, so
    // that later readers do not follow a dangling pointer.
    if (const std::int64_t map = api::VX_GetVariableInt64("supported_services"); map != 0) {
        DataMap_Release(reinterpret_cast<DataMapHandle*>(static_cast<std::intptr_t>(map)));
        api::VX_SetVariableInt64("supported_services", 0);
    }
}

// Looks for the password in three places, in this order: clear text in "connection.pass", a digest
// in "connection.pswd", and the encrypted digest in "connection.epwd". Whatever is found in the
// first two is moved to the third and its old setting emptied, so later starts take the last path.
void VexilonClient::LoadStoredCredentials() {
    char user[kSavedTextSize] = {};
    api::VX_GetSettingString("connection.user", "", user, sizeof user);

    char pass[kSavedTextSize] = {};
    api::VX_GetSettingString("connection.pass", "", pass, sizeof pass);
    VX_SERVICEDATA record{};
    record.szUserName = user;
    if (pass[0] != '\0') {
        // The clear password of older versions becomes its enciphered digest.
        record.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
        record.szPassword = pass;
        api::VX_UpdateService(service_, &record);
        // md5Password is read from the record after VX_UpdateService has had it; the record starts
        // out zeroed, so moving this line up would store an empty digest.
        api::VX_SetSettingEncrypted("connection.epwd", record.md5Password);
        api::VX_SetSettingString("connection.pass", "");
        return;
    }

    char digest[kMD5HexSize] = {};
    api::VX_GetSettingString("connection.pswd", "", digest, sizeof digest);
    if (digest[0] != '\0') {
        api::VX_SetSettingString("connection.pswd", "");
        api::VX_SetSettingEncrypted("connection.epwd", digest);
    } else {
        api::VX_GetSettingEncrypted("connection.epwd", "", digest, sizeof digest);
    }
    record.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPasswordDigest;
    // Copies the whole array including the terminator, so md5Password must hold at least
    // kMD5HexSize characters.
    std::copy(std::begin(digest), std::end(digest), std::begin(record.md5Password));
    api::VX_UpdateService(service_, &record);
}

// The members change before the variable is set, so a subscriber to "connection.state" that asks
// the client already sees the new values. States other than these three leave resumed_ alone,
// which keeps the answer valid once the connected state is reached.
void VexilonClient::SetConnectionState(int state) {
    if (state == kLoggingIn) {
        resumed_ = false;
    } else if (state == kResuming) {
        resumed_ = true;
    } else if (state == kConnected) {
        redirectCount_ = 0;
    }
    api::VX_SetVariableInt("connection.state", state);
}

int VexilonClient::GetConnectionState() {
    return api::VX_GetVariableInt("connection.state");
}

// The returned pointer is borrowed from contacts_, which keeps its reference until the client is
// destroyed, so callers must not release it. The id is cast to unsigned for the key only; the
// record keeps the signed value.
Q::Contact* VexilonClient::GetContact(long long id, bool create) {
    const auto key = static_cast<std::uint64_t>(id);
    if (const auto found = contacts_.find(key); found != contacts_.end()) {
        return found->second;
    }
    if (!create) {
        return nullptr;
    }
    VX_CONTACTDATA record{};
    record.uFlags =
        VX_CONTACTDATA::kContactId | VX_CONTACTDATA::kService | VX_CONTACTDATA::kOnlineStatus;
    record.contactId = id;
    record.hService = service_;
    // Not yet reported by the server in this session.
    record.nOnlineStatus = 100;
    Q::Contact* const contact = api::VX_CreateContact(&record);
    contacts_.emplace(key, contact);
    return contact;
}

bool VexilonClient::writePacket(fwk::VexilonPacket& packet) {
    // Behind any packet carrying "PS" that waits for the history's sync.
    return acknowledgement_.Send(packet);
}

// The write function that acknowledgement_ calls back. Other senders go through writePacket(),
// since calling this directly would let a packet overtake those still waiting.
bool VexilonClient::WriteNow(fwk::VexilonPacket& packet) {
    VX_LOG(logging::kLogVerbose, "WritePacket: %s", packet.command.c_str());
    return SendPacket(packet, &sessionCipher_);
}

// The id is returned whatever writePacket() reports, so having one does not prove that the packet
// was sent.
std::uint64_t VexilonClient::SendPacketWithMesgId(fwk::VexilonPacket& packet) {
    const std::uint64_t id = api::VX_GetNextMessageId();
    packet.SetHeaderInt64("Mesg-Id", id);
    writePacket(packet);
    return id;
}

// Only fields flagged in uFlags are sent, so the server is not told about values the caller left
// unset. SendMyStatus(1), for example, gives "Online-Status" 1 and no "notify" header.
std::uint64_t VexilonClient::SendPacket_ContactDetail(const VX_SERVICEDATA* data) {
    fwk::VexilonPacket packet("CONTACT DETAIL");
    if ((data->uFlags & VX_SERVICEDATA::kOnlineStatus) != 0) {
        packet.SetHeaderInt("Online-Status", data->nOnlineStatus);
    }
    if ((data->uFlags & VX_SERVICEDATA::kNotify) != 0) {
        packet.SetHeader("notify", data->bNotify ? "1" : "0");
    }
    return SendPacketWithMesgId(packet);
}

std::uint64_t VexilonClient::SendMyStatus(int status) {
    VX_SERVICEDATA data{};
    data.uFlags = VX_SERVICEDATA::kOnlineStatus;
    data.nOnlineStatus = status;
    return SendPacket_ContactDetail(&data);
}

void VexilonClient::SendPacket_Debug(const char* text) {
    fwk::VexilonPacket packet("DBG");
    // The null check is needed because a std::string must not be assigned a null pointer.
    packet.body = text != nullptr ? text : "";
    writePacket(packet);
}

// The state is set before ConnectTo(), because OnConnected() ignores a connection reported in any
// other state. With a proxy type other than 0 the connection goes to the proxy, which learns the
// real server's address only in OnConnected().
void VexilonClient::connect() {
    VX_LOG(logging::kLogVerbose, "connect() is about to establish a TCP connection...");
    SetConnectionState(kConnecting);
    std::string host;
    int port = 0;
    if (api::VX_GetSettingInt("Connection/Proxy/Type", 0) != 0) {
        char text[kSavedTextSize] = {};
        api::VX_GetSettingString("Connection/Proxy/Host", "", text, sizeof text);
        host = text;
        port = api::VX_GetSettingInt("Connection/Proxy/Port", 0);
    } else {
        host = ServerList::Instance()->CurrentHost();
        port = ServerList::Instance()->CurrentPort();
    }
    ConnectTo(std::move(host), port);
}

void VexilonClient::OnConnected() {
    if (GetConnectionState() != kConnecting) {
        return;
    }
    VexilonConnection::OnConnected();
    // Clears what the previous connection left behind before any login packet goes out.
    // pingInterval_ is in seconds and the timer in milliseconds, so an interval of 60 gives 60000.
    // The dead-link deadline lies kPingGrace later than the ping interval, which leaves time for
    // an answer.
    const fwk::Time now;
    reconnectDelay_ = 0;
    nextPingTime_ = fwk::Time(0);
    lastMessageTime_ = now;
    deadLinkDeadline_ = fwk::Time(now, pingInterval_ + kPingGrace);
    ackDue_ = false;
    RestartTimer(pingInterval_ * 1000);

    const int proxyType = api::VX_GetSettingInt("Connection/Proxy/Type", 0);
    if (proxyType == 0) {
        StartLogin();
        return;
    }
    // The login has to wait until the proxy has opened the tunnel; HandleProxyAnswer() then calls
    // StartLogin(). The proxy is given its target as "host:port".
    SetConnectionState(kRequestingProxy);
    const ServerList& servers = *ServerList::Instance();
    const std::string target =
        servers.CurrentHost() + ":" + fwk::IntToString(servers.CurrentPort());
    fwk::Proxy(*this, static_cast<std::uint32_t>(proxyType)).ProxyRequest(target.c_str());
}

void VexilonClient::OnReachable(bool reachable) {
    VexilonConnection::OnReachable(reachable);
    // Only a client in the dialing state connects here, so news about the network does not disturb
    // a connection in progress.
    if (GetConnectionState() == kDialing) {
        connect();
    }
}

// Reached directly without a proxy, or after the tunnel has opened. A pending registration takes
// the place of the logon, and a missing user name is sent as an empty string.
void VexilonClient::StartLogin() {
    if (!registrationPending_) {
        VX_SERVICEDATA record{};
        api::VX_GetServiceInfo(service_, &record);
        SendPacket_Logon(record.szUserName != nullptr ? record.szUserName : "");
        return;
    }
    SetConnectionState(kRegistering);
    Registration::Instance()->Start();
}

// The return value says whether the packet was a proxy's HTTP answer at all; if not, handled is
// left untouched. For such an answer, handled is true when the tunnel is open and the login has
// begun, and false when the proxy refused.
bool VexilonClient::HandleProxyAnswer(const fwk::VexilonPacket& packet, bool& handled) {
    const fwk::ProxyAnswer answer = fwk::ParseProxyAnswer(packet.command);
    if (!answer.isHttp) {
        return false;
    }
    if (!answer.TunnelOpen()) {
        VX_SERVICEDATA failure{};
        failure.uFlags = VX_SERVICEDATA::kFailReason | VX_SERVICEDATA::kFailCode |
                         VX_SERVICEDATA::kDesiredOnlineStatus;
        failure.szFailReason = packet.command.c_str();
        failure.nFailCode = FailCodeFromReason(packet.command.c_str());
        // A refusal also sets the desired status to 0, along with the reason and its code. The
        // reason points into the packet's text, which must therefore live through the update.
        failure.nDesiredOnlineStatus = 0;
        api::VX_UpdateService(service_, &failure);
        handled = false;
        return true;
    }
    StartLogin();
    handled = true;
    return true;
}

// Completes the step from message sync to connected. The check keeps a call made in another state
// from declaring a connection ready.
void VexilonClient::OnMesgStoredDone() {
    if (GetConnectionState() == kSyncMessages) {
        SetConnectionState(kConnected);
    }
}

// A callback may sit in any of these three queues, so each is asked to drop the pair of function
// and context.
void VexilonClient::CancelCallbacks(RequestCallback function, void* context) {
    pendingRequests_->CancelCallbacks(function, context);
    webRequests_->CancelCallbacks(function, context);
    imageRequests_->CancelCallbacks(function, context);
}
