// Binds the pending requests and the outgoing message queue to the protocol client. Kept
// apart from them so that they, and their tests, do not pull in the client.
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/PendingRequests.h"
#include "core/client/RequestHost.h"
#include "core/client/VexilonClient.h"

namespace {

class VexilonClientHost final : public RequestHost {
public:
    bool writePacket(fwk::VexilonPacket& packet) override { return client().writePacket(packet); }
    void SetConnectionState(int state) override { client().SetConnectionState(state); }
    Q::Contact* GetContact(long long id, bool create) override {
        return client().GetContact(id, create);
    }
    std::set<std::uint64_t>& BlockedIds() override { return client().BlockedIds(); }
    void SetHistoryTarget(void* target) override { client().SetHistoryTarget(target); }
    void SetHistoryPeerId(std::uint64_t id) override { client().SetHistoryPeerId(id); }
    AwaitingContactRequests& AwaitingContacts() override { return client().AwaitingContacts(); }
    PendingRequests& Pending() override { return client().Pending(); }
    ServiceHandle* MyService() override { return client().MyService(); }

private:
    // Looked up on every call: the client builds its own table through this host.
    static VexilonClient& client() { return *VexilonClient::Instance(); }
};

} // namespace

RequestHost& ClientRequestHost() {
    static VexilonClientHost host;
    return host;
}

PendingRequests::PendingRequests() : PendingRequests(ClientRequestHost()) {}

OutgoingMessageQueue::OutgoingMessageQueue() : OutgoingMessageQueue(ClientRequestHost()) {}
