#pragma once

#include <cstdint>

namespace fwk {
class VexilonPacket;
} // namespace fwk

namespace vexilon {
class EventSubscription;
} // namespace vexilon

// A queue of web-service requests tunnelled over the chat connection; the protocol client
// has one for "URL" and "COMMAND" traffic and one for images. Until the web requests exist
// it holds no requests: it claims no "RESPONSE" and no reply packet. It already hears
// "Connection/SessionEnded", where it fails what it holds.
class MediaRequestQueue final {
public:
    // Function of a completion callback, as CancelCallbacks matches it with its context.
    using CallbackFunction = void (*)(void* context, long long* code);

    MediaRequestQueue();
    ~MediaRequestQueue();
    MediaRequestQueue(const MediaRequestQueue&) = delete;
    MediaRequestQueue& operator=(const MediaRequestQueue&) = delete;

    // True when the id belongs to a request in flight.
    [[nodiscard]] bool HandleResponse(std::uint64_t mesgId, std::int64_t code, const char* text);
    // A reply packet ("URL", "COMMAND RESP", "GET IMAGE RESP").
    void HandleReply(fwk::VexilonPacket& packet);
    // Clears the callback of every request whose function and context both match.
    void CancelCallbacks(CallbackFunction function, void* context);
    // Fails everything held.
    void Flush();

private:
    static void OnSessionEnded(void* context, void* argument);

    vexilon::EventSubscription* sessionEnded_ = nullptr;
};
