#pragma once

struct ServiceHandle;

namespace fwk {
class VexilonPacket;
} // namespace fwk

// What the avatar request queue needs of the protocol client: whether the link is up, the
// packet writer, and the signed-in account whose cache the images go to. The client is
// reached through ClientAvatarQueueHost(); tests put a fake in its place.
class AvatarQueueHost {
public:
    virtual ~AvatarQueueHost() = default;

    // True from the socket's connect until its close.
    [[nodiscard]] virtual bool IsConnected() = 0;
    // Writes the packet through the connection.
    virtual bool writePacket(fwk::VexilonPacket& packet) = 0;
    // The signed-in account's service handle; the client keeps it.
    [[nodiscard]] virtual ServiceHandle* MyService() = 0;

protected:
    AvatarQueueHost() = default;
    AvatarQueueHost(const AvatarQueueHost&) = default;
    AvatarQueueHost& operator=(const AvatarQueueHost&) = default;
};

// The protocol client singleton as the host. Every call goes to VexilonClient::Instance()
// when it is made, so the queue may be built while the client itself is being built.
[[nodiscard]] AvatarQueueHost& ClientAvatarQueueHost();
