#pragma once

#include <cstdint>

namespace fwk {
class VexilonPacket;
} // namespace fwk

namespace vexilon {
class EventSubscription;
} // namespace vexilon

// The protocol client's queue of avatar requests. Until the avatar service exists it holds
// no requests: it claims no "RESPONSE" and an "AVATAR" packet changes nothing. It already
// hears "Connection/SessionEnded", where it fails its waiting requests.
class AvatarRequestQueue final {
public:
    AvatarRequestQueue();
    ~AvatarRequestQueue();
    AvatarRequestQueue(const AvatarRequestQueue&) = delete;
    AvatarRequestQueue& operator=(const AvatarRequestQueue&) = delete;

    // An inbound "AVATAR" packet for the request in flight under its "Mesg-Id".
    void OnAvatar(fwk::VexilonPacket& packet);
    // True when the id belongs to an avatar request in flight.
    [[nodiscard]] bool HandleResponse(std::uint64_t mesgId, std::int64_t code, const char* text);
    // Fails every waiting request (the session ended).
    void Flush();

private:
    static void OnSessionEnded(void* context, void* argument);

    vexilon::EventSubscription* sessionEnded_ = nullptr;
};
