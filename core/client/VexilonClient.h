#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/api/counted_ptr.h"
#include "core/client/Acknowledgement.h"
#include "core/client/CallbackQueue.h" // callback queue member
#include "core/connection/VexilonConnection.h"
#include "core/libcommon/Salsa20.h"
#include "core/libcommon/Singleton.h"
#include "core/libcommon/Time.h"
#include "core/libcommon/Timer.h"
#include "core/libcommon/VexilonObject.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

struct ServiceHandle;
struct VX_SERVICEDATA;

namespace Q {
class Contact;
} // namespace Q

class AvatarRequestQueue;
class AwaitingContactRequests;
class HistoryPort;
class IncomingMessageSet;
class MediaRequestQueue;
class PendingRequests;

// The protocol client: the one process-wide object that owns the chat connection, logs the
// user on, keeps "connection.state", hands every inbound packet to the handler of its command
// line, keeps the link alive, reconnects and resumes the session. It owns the session's
// request queues and the table of contacts met in the session. Main thread only.
class VexilonClient final : public fwk::Singleton<VexilonClient>,
                            public vexilon::VexilonConnection,
                            public osx::Timer {
public:
    // Made by its owner (the client session, or a test), which installs it, with the history
    // that its acknowledgement answers to (see HistoryPort), held for the client's life.
    explicit VexilonClient(HistoryPort& history);
    // One inbound packet's handler: true when it handled the packet.
    using PacketHandler = bool (*)(VexilonClient* client, fwk::VexilonPacket& packet);
    // Exact, case-sensitive command line to its handler.
    using HandlerTable = std::map<std::string, PacketHandler>;

    // The values of "connection.state" that the client sets or reacts to.
    enum ConnectionState : int {
        kOffline = 0,
        kDialing = 10,
        kConnecting = 30,
        kRequestingProxy = 35,
        kRegistering = 38,
        kLoggingIn = 40,
        kSyncContacts = 50,
        kSyncGroups = 60,
        kSyncMessages = 70,
        kConnected = 100,
        kSigningOut = 110,
        kReconnectPending = 130,
        kResuming = 140,
        kSaving = 160,
    };

    // Keep-alive constants (seconds unless named otherwise).
    static constexpr int kDefaultPingInterval = 30;
    static constexpr int kPingGrace = 30;
    static constexpr int kMinPowerSavePingInterval = 30;
    static constexpr int kMaxPowerSavePingInterval = 300;
    static constexpr std::uint32_t kAckThreshold = 250;
    static constexpr int kAckDelayMs = 5000;
    static constexpr int kReconnectDelay = 5;
    static constexpr int kMaxReconnectDelay = 30;
    static constexpr int kKeptSessionTime = 300;
    static constexpr int kDefaultCollationInterval = 5;
    // The time one turn of the main loop spends on received packets at most.
    static constexpr std::chrono::milliseconds kReceiveTurnBudget{5};

    // Fail codes derived from a failure text (nFailCode of the own service).
    [[nodiscard]] static int FailCodeFromReason(const char* reason);
    // The power-save ping interval after that many idle seconds: a third, within 30..300.
    [[nodiscard]] static int AdaptivePingInterval(std::int64_t idleSeconds);
    // The delay of the next reconnect after one that waited previous seconds: 5, doubling up
    // to 30 in power-save mode while attempts fail to connect.
    [[nodiscard]] static int NextReconnectDelay(int previous, bool powerSave);
    // The login's packets as the client writes them, also for what signs in on a socket of its
    // own (the client benchmark's floor). "LOGON" with the platform's texts and the
    // capabilities setting; "Redirect-count" and "Sub-Id" (a resume) only when nonzero.
    [[nodiscard]] static fwk::VexilonPacket
    LogonPacket(const std::string& userName, int redirectCount, std::uint64_t resumeUserId);
    // The plain answer to the server's challenge.
    [[nodiscard]] static fwk::VexilonPacket
    PlainAuthPacket(const std::string& userName, const std::string& password, int onlineStatus);

    ~VexilonClient() override;

    // ---- lifecycle and login ----

    // Starts a TCP connection to the proxy or the current server-list entry; state 30.
    void connect();
    // Sends "BYE" when connected, stops the timer and closes the socket. The "BYE" waits for
    // the history's sync off the main thread: meanwhile the state is 110 (signing out).
    void SignOut();
    // The same at the quit: waits (on the main thread) for the history, so nothing is lost.
    void SignOutNow();
    // The user goes offline: "BYE" (waiting for the history off the main thread, state 110
    // meanwhile), then Disconnect.
    void GoOffline();
    // Stops the timer and closes the socket without "BYE". With no socket open or opening, a
    // pending reconnect is cancelled and the state is 0 at once.
    void Disconnect();
    void SetStayConnected(int seconds) { stayConnectedSeconds_ = seconds; }
    [[nodiscard]] int StayConnected() const { return stayConnectedSeconds_; }

    // Sets "connection.state"; 40 clears the resumed flag, 140 sets it, 100 zeroes the
    // redirect count.
    void SetConnectionState(int state);
    [[nodiscard]] static int GetConnectionState();

    [[nodiscard]] bool IsNewSession() const { return !resumed_; }
    [[nodiscard]] bool IsAppActive() const { return appActive_; }
    void SetAppActive(bool active) { appActive_ = active; }
    [[nodiscard]] bool RegistrationPending() const { return registrationPending_; }
    void SetRegistrationPending(bool pending) { registrationPending_ = pending; }

    // ---- sending ----

    // Every packet of the client and its queues goes out here: logged at verbose level and
    // written through the connection with the session cipher (for packets marked encrypted),
    // at once or, while a packet carrying "PS" waits for the history, behind it.
    virtual bool writePacket(fwk::VexilonPacket& packet);
    // Sets the next client-wide id as "Mesg-Id", writes the packet and returns the id.
    std::uint64_t SendPacketWithMesgId(fwk::VexilonPacket& packet);
    std::uint64_t SendPacket_ContactDetail(const VX_SERVICEDATA* data);
    std::uint64_t SendMyStatus(int status);
    void SendPacket_Debug(const char* text);
    void SendPacket_Logon(const char* userName);
    void SendPacket_AuthResume(const std::string& key, const std::string& salt);
    void SendPacket_Ping(int interval, int collate);
    void SendPacket_Bye();
    // After a "BYE": the session is kept for the stay-connected seconds, or its key goes.
    void KeepOrDropKeyAtSignOut();
    // Sends "BYE" once the history has made lasting what it covers, then runs `then`.
    void SendByeThen(std::function<void(bool written)> then);
    void setCollationInterval(int interval);

    // ---- session data ----

    // The contact of that id; made (online status 100, the client's service) and kept in the
    // contacts map when absent and create is true. The caller gets no reference of its own.
    Q::Contact* GetContact(long long id, bool create);
    [[nodiscard]] const std::map<std::uint64_t, Q::Contact*>& Contacts() const { return contacts_; }
    [[nodiscard]] std::set<std::uint64_t>& BlockedIds() { return blockedIds_; }
    [[nodiscard]] std::map<int, unsigned>& AddOns() { return addOns_; }
    // The user's own service handle, held for the client's life.
    [[nodiscard]] ServiceHandle* MyService() const { return service_; }
    [[nodiscard]] std::uint64_t OwnUserId() const { return ownUserId_; }
    void SetOwnUserId(std::uint64_t id) { ownUserId_ = id; }

    // The message-history request records where the user's own history messages belong.
    [[nodiscard]] std::uint64_t HistoryPeerId() const { return historyPeerId_; }
    void SetHistoryPeerId(std::uint64_t id) { historyPeerId_ = id; }
    [[nodiscard]] void* HistoryTarget() const { return historyTarget_; }
    void SetHistoryTarget(void* target) { historyTarget_ = target; }

    [[nodiscard]] PendingRequests& Pending() { return *pendingRequests_; }
    [[nodiscard]] IncomingMessageSet& PartialMessages() { return *partialMessages_; }
    [[nodiscard]] AwaitingContactRequests& AwaitingContacts() { return *awaitingContacts_; }
    [[nodiscard]] MediaRequestQueue& WebRequests() { return *webRequests_; }
    [[nodiscard]] MediaRequestQueue& ImageRequests() { return *imageRequests_; }
    [[nodiscard]] AvatarRequestQueue& AvatarRequests() { return *avatarRequests_; }

    // Salsa20 state keyed by the login; enciphers packets marked encrypted and deciphers the
    // enciphered reconnect key of the first profile.
    [[nodiscard]] Salsa20Context& SessionCipher() { return sessionCipher_; }
    [[nodiscard]] const std::string& ReconnectKey() const { return reconnectKey_; }
    void SetReconnectKey(std::string key) { reconnectKey_ = std::move(key); }
    [[nodiscard]] const fwk::Time& ReconnectKeyExpiry() const { return reconnectKeyExpiry_; }
    void SetReconnectKeyExpiry(const fwk::Time& expiry) { reconnectKeyExpiry_ = expiry; }
    [[nodiscard]] bool WasOnline() const { return wasOnline_; }
    void SetWasOnline(bool online) { wasOnline_ = online; }
    [[nodiscard]] int RedirectCount() const { return redirectCount_; }
    [[nodiscard]] int ServerWordSize() const { return serverWordSize_; }
    void SetServerWordSize(int size) { serverWordSize_ = size; }
    // Server clock minus local clock at the last AUTH challenge.
    [[nodiscard]] const fwk::Time& ServerTimeDelta() const { return serverTimeDelta_; }
    void SetServerTimeDelta(const fwk::Time& delta) { serverTimeDelta_ = delta; }

    // "MESG STORED" ended or failed: 70 becomes 100.
    void OnMesgStoredDone();

    // A request's completion callback, as the pending requests hold it.
    using RequestCallback = void (*)(void* context, long long* code);
    // Clears the completion callback of every request of the pending requests and the media
    // request queues whose function and context both match.
    void CancelCallbacks(RequestCallback function, void* context);

    // ---- keep-alive ----

    void OnTimer() override;
    virtual void OnSessionEnded();
    [[nodiscard]] int PingInterval() const { return pingInterval_; }
    [[nodiscard]] int ReconnectDelay() const { return reconnectDelay_; }
    [[nodiscard]] const fwk::Time& ReconnectTime() const { return reconnectTime_; }
    [[nodiscard]] const fwk::Time& NextPingTime() const { return nextPingTime_; }
    [[nodiscard]] const fwk::Time& DeadLinkDeadline() const { return deadLinkDeadline_; }
    [[nodiscard]] std::uint32_t AcknowledgedSequence() const { return acknowledgement_.Sent(); }
    void SetAcknowledgedSequence(std::uint32_t sequence) { acknowledgement_.Restore(sequence); }
    // The acknowledgement of received packets: its counts and the stamping of "PS".
    [[nodiscard]] Acknowledgement& Acknowledgements() { return acknowledgement_; }
    [[nodiscard]] bool AckDue() const { return ackDue_; }

    // ---- connection events ----

    void OnConnected() override;
    void OnClosed() override;
    void OnReachable(bool reachable) override;
    bool OnPacket(fwk::VexilonPacket& packet) override;
    void OnPacketProgress(std::int64_t received, std::int64_t total) override;

    [[nodiscard]] const HandlerTable& Handlers() const { return handlers_; }

    // ---- callback queue: the callbacks awaiting "CALLBACK" packets ----
    bool AddCallback(const std::string& correlationId, const con::CallbackQueue::Handle& callback) {
        return callbacks_->Add(correlationId, callback);
    }
    void RemoveCallback(const std::string& correlationId) { callbacks_->Remove(correlationId); }
    [[nodiscard]] con::CallbackQueue& Callbacks() { return *callbacks_; }
    // ---- end of the callback queue ----

    // The login's inbound handlers (VexilonClientLogin.cpp).
    static bool OnPacket_Auth(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_LogonFailed(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_Ghosted(VexilonClient* client, fwk::VexilonPacket& packet);

    // The dispatch's inbound handlers and the profile readers (VexilonClientHandlers.cpp,
    // ProfileSync.cpp); AddInboundHandlers registers the ones that exist.
    static bool OnPacket_Ping(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_Mesg(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_Response(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_GroupAdmin(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_GroupUpdate(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_SubProfile(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_SubQueryResponse(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_Tile(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_Throttle(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_Url(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_Avatar(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_BalanceQueryResult(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_BalanceChanged(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_NotificationsPending(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_GetImageResp(VexilonClient* client, fwk::VexilonPacket& packet);
    static bool OnPacket_CommandResp(VexilonClient* client, fwk::VexilonPacket& packet);

    static void ReadContactRecord(VexilonClient* client, std::uint64_t id, bool notify,
                                  const char* bytes, std::size_t length);
    static void ReadContactList(VexilonClient* client, const char* bytes, std::size_t length);
    static void ReadGroupRecord(VexilonClient* client, std::uint64_t id, const char* bytes,
                                std::size_t length);
    void ApplyExtGroupSettings();
    // "MESG STORED" as a tracked request; null texts are left out.
    void SendPacket_MesgStored(const char* fromPrivate, const char* fromGroup);

private:
    // Adds the dispatch handlers (everything but the login's) to the table; defined with the
    // dispatch.
    void AddInboundHandlers();
    // Runs one handler; a packet whose handler throws is logged and dropped (false).
    bool RunHandler(PacketHandler handler, fwk::VexilonPacket& packet);
    // The proxy's answer while "connection.state" is 35 (called by the dispatch before the
    // table): true when a status line was read, which ends the dispatch with handled as its
    // result (true only for a 200, which goes on with the login).
    bool HandleProxyAnswer(const fwk::VexilonPacket& packet, bool& handled);
    // After the TCP or proxy connection: LOGON, or the registration.
    void StartLogin();
    void LoadStoredCredentials();
    void SendPlainAuth(const std::string& userName, const std::string& password, int onlineStatus);
    void SendSalsa20Auth(const std::string& passwordDigest, const std::string& challenge,
                         int onlineStatus);
    // State 130 and the reconnect timer after the reconnect delay, which grows in power-save
    // mode while attempts fail to connect.
    void ScheduleReconnect();
    // State 0 when no close is coming: the pending reconnect is dropped, and the session ends
    // unless it may still be resumed.
    void SettleWithoutSocket();
    // Every inbound packet and progress report: no ping is waiting, and the deadline is the
    // ping interval plus the grace from now.
    void PacketArrived();
    // Writes a packet through the connection with the session cipher, now.
    bool WriteNow(fwk::VexilonPacket& packet);
    // Restarts the client's timer.
    void RestartTimer(int milliseconds) { osx::Timer::Start(milliseconds); }

    // A message in parts holds the acknowledgement for one ping interval after its last part
    // at most: then it is failed, and the acknowledgement is sent past it. While nothing whole
    // comes at all, the link is what stopped, not the sender: the keep-alive rule gives the
    // link up and the resume brings the parts again, so nothing is failed then. WatchHeldParts
    // runs the hold timer until the member that has held longest comes due; ReleaseStaleParts
    // is its tick.
    void WatchHeldParts();
    void ReleaseStaleParts();
    // Fails the members that have held the acknowledgement for the bound; whether any went.
    bool FailStaleParts();
    class PartsHoldTimer final : public osx::Timer {
    public:
        explicit PartsHoldTimer(VexilonClient& client) : client_(client) {}
        void OnTimer() override { client_.ReleaseStaleParts(); }

    private:
        VexilonClient& client_;
    };

    HandlerTable handlers_;
    HistoryPort& history_;
    std::int32_t stayConnectedSeconds_ = 0;
    bool appActive_ = false;
    bool registrationPending_ = false;
    bool resumed_ = false;
    ServiceHandle* service_ = nullptr;
    std::int64_t serverWordSize_ = 0;
    std::uint64_t ownUserId_ = 0;
    std::uint64_t historyPeerId_ = 0;
    std::unique_ptr<PendingRequests> pendingRequests_;
    fwk::Time serverTimeDelta_{0};
    bool wasOnline_ = false;
    std::unique_ptr<IncomingMessageSet> partialMessages_;
    std::unique_ptr<MediaRequestQueue> webRequests_;
    std::unique_ptr<MediaRequestQueue> imageRequests_;
    std::unique_ptr<AvatarRequestQueue> avatarRequests_;
    void* historyTarget_ = nullptr;
    // Owns one reference of each contact.
    std::map<std::uint64_t, Q::Contact*> contacts_;
    std::set<std::uint64_t> blockedIds_;
    std::unique_ptr<AwaitingContactRequests> awaitingContacts_;
    Acknowledgement acknowledgement_;
    std::string reconnectKey_;
    fwk::Time reconnectKeyExpiry_{0};
    Salsa20Context sessionCipher_;
    bool ackDue_ = false;
    // When the last whole packet came.
    fwk::Time lastPacketAt_{0};
    // After a resume, the packets numbered up to here are the server's sends again of what
    // the last acknowledgement did not cover: only they may be redeliveries.
    std::uint32_t resentUpTo_ = 0;
    fwk::Time nextPingTime_{0};
    fwk::Time deadLinkDeadline_{0};
    fwk::Time lastMessageTime_{0};
    std::int32_t pingInterval_ = kDefaultPingInterval;
    std::int32_t redirectCount_ = 0;
    std::int32_t reconnectDelay_ = 0;
    fwk::Time reconnectTime_{0};
    std::map<int, unsigned> addOns_;
    PartsHoldTimer partsHold_{*this};
    bool partsHoldRunning_ = false;
    // The callback queue, for the client's life.
    counted_ptr<con::CallbackQueue> callbacks_{new con::CallbackQueue()};
    // Declared last: they end first, before anything their callables use.
    api::ScopedSubscription appActivated_;
    api::ScopedSubscription appDeactivated_;
};
