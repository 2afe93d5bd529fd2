#pragma once

#include <cstdint>
#include <set>

struct ServiceHandle;

namespace fwk {
class VexilonPacket;
} // namespace fwk

namespace Q {
class Contact;
} // namespace Q

class AwaitingContactRequests;
class PendingRequests;

// What the pending requests and the outgoing message queue need of the protocol client.
// The client is reached through ClientRequestHost(); tests put a fake in its place, so that
// requests and queues run without a connection.
class RequestHost {
public:
    virtual ~RequestHost() = default;

    // Writes the packet through the connection; false when it could not be flushed.
    virtual bool writePacket(fwk::VexilonPacket& packet) = 0;
    // Sets "connection.state" with the client's side effects (100 clears the redirect count).
    virtual void SetConnectionState(int state) = 0;
    // The session's contact of that id, made when absent and create is true; no reference
    // for the caller.
    virtual Q::Contact* GetContact(long long id, bool create) = 0;
    // Ids of the contacts whose block flags are not 0.
    virtual std::set<std::uint64_t>& BlockedIds() = 0;
    // Where the user's own messages of a running history request belong.
    virtual void SetHistoryTarget(void* target) = 0;
    virtual void SetHistoryPeerId(std::uint64_t id) = 0;
    virtual AwaitingContactRequests& AwaitingContacts() = 0;
    virtual PendingRequests& Pending() = 0;
    // The signed-in account's service handle; the client keeps it.
    virtual ServiceHandle* MyService() = 0;

protected:
    RequestHost() = default;
    RequestHost(const RequestHost&) = default;
    RequestHost& operator=(const RequestHost&) = default;
};

// The protocol client singleton as a host. Every call goes to VexilonClient::Instance() when
// it is made, so requests and queues may be built while the client itself is being built.
[[nodiscard]] RequestHost& ClientRequestHost();
