// Binds the avatar request queue to the protocol client. Kept apart from the queue so that
// the queue, and its tests, do not pull in the client.
#include "core/client/AvatarQueueHost.h"
#include "core/client/AvatarRequestQueue.h"
#include "core/client/VexilonClient.h"

namespace {

class VexilonClientAvatarHost final : public AvatarQueueHost {
public:
    bool IsConnected() override { return client().IsConnected(); }
    bool writePacket(fwk::VexilonPacket& packet) override { return client().writePacket(packet); }
    ServiceHandle* MyService() override { return client().MyService(); }

private:
    // Looked up on every call: the client builds its queue while it is being built.
    static VexilonClient& client() { return *VexilonClient::Instance(); }
};

} // namespace

AvatarQueueHost& ClientAvatarQueueHost() {
    static VexilonClientAvatarHost host;
    return host;
}

AvatarRequestQueue::AvatarRequestQueue() : AvatarRequestQueue(ClientAvatarQueueHost()) {}
