// Binds the media request queues to the protocol client. Kept apart so that the queue and
// its tests do not pull in the client.
#include "core/client/MediaRequestQueue.h"
#include "core/client/VexilonClient.h"

namespace {

class VexilonClientMediaHost final : public MediaRequestQueue::Host {
public:
    bool IsConnected() override { return client().IsConnected(); }
    bool writePacket(fwk::VexilonPacket& packet) override { return client().writePacket(packet); }
    PendingRequests& Pending() override { return client().Pending(); }

private:
    // Looked up on every call: the client builds its queues through this host.
    static VexilonClient& client() { return *VexilonClient::Instance(); }
};

} // namespace

MediaRequestQueue::MediaRequestQueue()
    : MediaRequestQueue([]() -> Host& {
          static VexilonClientMediaHost host;
          return host;
      }()) {}
