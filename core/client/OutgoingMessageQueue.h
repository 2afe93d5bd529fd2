#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/api/counted_ptr.h"
#include "core/client/PendingRequests.h"
#include "core/libcommon/Singleton.h"
#include "core/libcommon/WeakHandle.h"

#include <cstdint>
#include <map>
#include <memory>

struct ServiceHandle;
class RequestHost;

namespace Q {
class Message;
} // namespace Q

// Sends the user's chat messages. A message announced with "messages.new.outgoing" waits here
// until its account is online, goes out as "MESG" blocks of at most 512 bytes, each a pending
// request, and leaves once every byte is acknowledged. A message that is still growing goes
// out block by block as its data arrive. A lost connection puts a message back to be sent
// again from its first byte. Main thread only.
class OutgoingMessageQueue final : public fwk::Singleton<OutgoingMessageQueue> {
public:
    // The start-up's queue, bound to the protocol client.
    OutgoingMessageQueue();
    static constexpr std::uint64_t kBlockSize = 512;

    // What one sending step achieved.
    enum SEND_BLOCK_RESULT : int {
        // Nothing sent: the account is offline, is not the signed-in one, or the message
        // waits for its account to change after the connection refused it.
        kNothingSent = 0,
        // A block went out and more may be cut.
        kBlockSent = 1,
        // Fewer than 512 unsent bytes of a message that is not complete yet.
        kWaitingForData = 2,
        // The block carrying "Last" has gone out.
        kDone = 3,
    };

    class OutgoingMessage;
    class PendingRequest_Mesg;

    // For tests and for a client other than the singleton one; subscribes at once.
    explicit OutgoingMessageQueue(RequestHost& host);
    // Ends the event subscriptions, then the service subscriptions (releasing each service),
    // then drops the messages.
    ~OutgoingMessageQueue() override;

    // Takes a new outgoing message (the event "messages.new.outgoing").
    void OnOutgoingMessage(Q::Message* message);
    // Another user signed in (the event "user/changed"): every queued message is dropped.
    void OnUserChanged();
    // Sends what the account's messages can send, earliest local time first.
    void OnServiceChanged(ServiceHandle* service);
    // The connection did not take a block (code 100): the message starts again from byte 0
    // under a fresh correlation id.
    void Requeue(Q::Message* message);
    // Every byte acknowledged: the message leaves the queue.
    void Remove(Q::Message* message);

    [[nodiscard]] bool Contains(Q::Message* message) const;
    [[nodiscard]] std::size_t Size() const { return messages_.size(); }
    [[nodiscard]] RequestHost& Host() const { return host_; }
    // Expires when the queue goes: blocks still in flight then (the session stopping while
    // answers arrive) must not reach it.
    [[nodiscard]] fwk::WeakHandle<OutgoingMessageQueue> Weak() const { return anchor_.handle(); }

private:
    [[nodiscard]] counted_ptr<OutgoingMessage> Find(Q::Message* message) const;

    RequestHost& host_;
    api::ScopedSubscription userSubscription_;
    api::ScopedSubscription outgoingSubscription_;
    // Each entry holds one reference of its service.
    std::map<ServiceHandle*, api::ScopedSubscription> services_;
    std::map<Q::Message*, counted_ptr<OutgoingMessage>> messages_;
    fwk::WeakAnchor<OutgoingMessageQueue> anchor_{*this};
};

// One queued message and how far its sending has come.
class OutgoingMessageQueue::OutgoingMessage final {
public:
    OutgoingMessage(OutgoingMessageQueue& queue, Q::Message* message);
    // Ends the message subscription and releases the message.
    ~OutgoingMessage();
    OutgoingMessage(const OutgoingMessage&) = delete;
    OutgoingMessage& operator=(const OutgoingMessage&) = delete;

    // Sends every block that can be cut now when the account is online.
    SEND_BLOCK_RESULT Process();
    // Cuts and sends the next block.
    SEND_BLOCK_RESULT SendBlock();
    // Back to byte 0: nothing sent, nothing acknowledged, a fresh correlation id.
    void Reset();
    // A block was not sent (code 100): Reset. A block refused while it was being handed
    // over (offline) also makes the message wait for the next change of its account, so
    // that the reset's own change does not cut and refuse it again without end.
    void Requeue();

    [[nodiscard]] OutgoingMessageQueue& Queue() const { return queue_; }
    [[nodiscard]] Q::Message* Message() const { return message_; }
    [[nodiscard]] ServiceHandle* Service() const { return service_; }
    [[nodiscard]] std::uint64_t BytesSent() const { return bytesSent_; }
    [[nodiscard]] bool LastSent() const { return lastSent_; }
    [[nodiscard]] bool WaitingForService() const { return waitingForService_; }
    // The account changed: a message that the connection refused may try again.
    void ServiceChanged() { waitingForService_ = false; }

private:
    // The message changed (more data, a reset): the entry on the queue sends what it can.
    void MessageChanged(Q::Message* message);

    OutgoingMessageQueue& queue_;
    std::uint64_t bytesSent_ = 0;
    bool lastSent_ = false;
    bool totalLengthSent_ = false;
    Q::Message* message_ = nullptr;
    api::ScopedSubscription messageSubscription_;
    // Not retained; the queue's service map holds it.
    ServiceHandle* service_ = nullptr;
    // True while a block of this message is being handed to the pending requests.
    bool sending_ = false;
    // Refused at once while offline: sending again at once would be refused again, so the
    // message waits for the next change of its account.
    bool waitingForService_ = false;
};

// One "MESG" block in flight; holds its message.
class OutgoingMessageQueue::PendingRequest_Mesg final : public PendingRequests::PendingRequest {
public:
    PendingRequest_Mesg(fwk::VexilonPacket& packet, OutgoingMessageQueue& queue,
                        Q::Message* message);
    ~PendingRequest_Mesg() override;

    // 100: the message goes back to the queue. 4: the block's bytes are acknowledged (and
    // the server time taken from the first acknowledgement that brings one). Anything else
    // fails the message once.
    bool OnResponse(long long code, const char* text) override;

private:
    void Acknowledge(const char* text);
    void Fail(long long code);
    // The target does not take private messages from the user: a local notice from it.
    void AnnounceRefusal() const;

    OutgoingMessageQueue& queue_;
    fwk::WeakHandle<OutgoingMessageQueue> queueAlive_;
    Q::Message* message_ = nullptr;
};
