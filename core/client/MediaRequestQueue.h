#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/api/counted_ptr.h"
#include "core/libcommon/VexilonObject.h"
#include "core/libcommon/WeakHandle.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class PendingRequests;

// A queue of web-service requests tunnelled over the chat connection. Requests wait in a
// double-ended queue and exactly one is in flight: its reply packet or a failure code starts
// the next one. The protocol client has one queue for "URL" and "COMMAND" traffic and one for
// images. Main thread only.
class MediaRequestQueue final {
public:
    // Function of a completion callback as the client's CancelCallbacks passes it.
    using CallbackFunction = void (*)(void* context, long long* code);
    // Function of a web request's completion: its context and the result pointer.
    using CompletionFunction = void (*)(void* context, void* result);

    class PendingMediaRequest;
    class PendingMediaRequestWithCallback;
    using Handle = counted_ptr<PendingMediaRequest>;

    // What the queue needs of the protocol client; tests put a fake in its place.
    class Host {
    public:
        virtual ~Host() = default;
        [[nodiscard]] virtual bool IsConnected() = 0;
        virtual bool writePacket(fwk::VexilonPacket& packet) = 0;
        // The table where each chunk of a chunked request waits for its "RESPONSE".
        virtual PendingRequests& Pending() = 0;

    protected:
        Host() = default;
        Host(const Host&) = default;
        Host& operator=(const Host&) = default;
    };

    // Bytes of a body chunk; a chunkable request with a body this long or longer is cut.
    static constexpr std::size_t kChunkSize = 512;
    // The code every waiting request fails with when the client is not connected.
    static constexpr int kNotConnected = 100;

    // Bound to the protocol client.
    MediaRequestQueue();
    explicit MediaRequestQueue(Host& host);
    ~MediaRequestQueue();
    MediaRequestQueue(const MediaRequestQueue&) = delete;
    MediaRequestQueue& operator=(const MediaRequestQueue&) = delete;

    // Puts the request at the FRONT of the waiting queue (it is the next to go) and starts
    // sending when nothing is in flight.
    void Enqueue(const Handle& request);
    // Puts the request at the BACK of the waiting queue and starts sending when nothing is
    // in flight.
    void EnqueueBack(const Handle& request);
    // Enqueue of a copy of a shared handle.
    static void EnqueueShared(MediaRequestQueue& queue, const Handle& request);

    // A "RESPONSE": true when the id is the request in flight. Code 0 only acknowledges;
    // another code ends the request with OnFailed after the next one has started.
    [[nodiscard]] bool HandleResponse(std::uint64_t mesgId, std::int64_t code, const char* text);
    // A reply packet ("URL", "COMMAND RESP", "GET IMAGE RESP"): the request in flight under
    // its "Mesg-Id" gets OnURL after the next one has started.
    void HandleReply(fwk::VexilonPacket& packet);
    // Clears the callback of every waiting and in-flight request whose function and context
    // both match; target and action of every request are cleared.
    void CancelCallbacks(CallbackFunction function, void* context);
    // Fails everything held with 100: waiting requests first, then the one in flight.
    void Flush();

    // ASCII letters and digits kept, every other byte "%" and two lower-case hex digits.
    [[nodiscard]] static std::string UrlEncode(const std::string& text);

    [[nodiscard]] std::size_t WaitingCount() const { return waiting_.size(); }
    [[nodiscard]] const std::map<std::uint64_t, Handle>& InFlight() const { return inFlight_; }

private:
    class ChunkRequest;

    void SendNext();
    // Writes the request's packet in chunks of kChunkSize bytes, each tracked in the pending
    // table; the request goes in flight under the first chunk's Mesg-Id.
    void SendChunked(const Handle& request);

    Host& host_;
    std::map<std::uint64_t, Handle> inFlight_;
    std::deque<Handle> waiting_;
    // Chunk entries of the pending table hold a weak handle of this, so that a late response
    // after the queue is gone reaches nobody.
    fwk::WeakAnchor<MediaRequestQueue> anchor_{*this};
    api::ScopedSubscription sessionEnded_;
};

// The base of every tunnelled web request: its packet ("URL" and a fresh "Mesg-Id" when
// made), whether the queue may cut its body, and the slots of its outcome.
class MediaRequestQueue::PendingMediaRequest {
public:
    PendingMediaRequest();
    // Copies the packet whole (flags, headers, command, body); the request is not chunked.
    explicit PendingMediaRequest(const fwk::VexilonPacket& source);
    virtual ~PendingMediaRequest() = default;
    PendingMediaRequest(const PendingMediaRequest&) = delete;
    PendingMediaRequest& operator=(const PendingMediaRequest&) = delete;

    virtual void ClearCallbackIf(CompletionFunction function, void* context);
    // The reply packet arrived.
    virtual void OnURL(fwk::VexilonPacket& reply);
    // The request failed with a response code (100: not connected or the session ended).
    virtual void OnFailed(int code);

    fwk::VexilonPacket packet;
    // The queue may cut a body of kChunkSize bytes or more into chunks of its own.
    bool chunkable = false;
};

// A user-interface object that hears a request's outcome through an action: it says which
// actions it answers and performs one with the result pointer as the only argument.
class MediaRequestTarget {
public:
    virtual ~MediaRequestTarget() = default;
    [[nodiscard]] virtual bool RespondsToSelector(const char* selector) const = 0;
    virtual void PerformSelector(const char* selector, void* result) = 0;

protected:
    MediaRequestTarget() = default;
    MediaRequestTarget(const MediaRequestTarget&) = default;
    MediaRequestTarget& operator=(const MediaRequestTarget&) = default;
};

// A request that reports to a plain callback and to a target's action.
class MediaRequestQueue::PendingMediaRequestWithCallback : public PendingMediaRequest {
public:
    PendingMediaRequestWithCallback() = default;
    explicit PendingMediaRequestWithCallback(const fwk::VexilonPacket& source)
        : PendingMediaRequest(source) {}

    // Function and context are cleared when both match; target and selector always.
    void ClearCallbackIf(CompletionFunction function, void* context) override;

    // function(context, result) when a function is set; then the target's action with the
    // result when target and selector are set and the target answers the selector.
    static void Complete(PendingMediaRequestWithCallback& request, void* result);

    MediaRequestTarget* target = nullptr;
    const char* selector = nullptr;
    CompletionFunction function = nullptr;
    void* context = nullptr;
};

// The completion step of the web requests.
inline void CompleteMediaRequest(MediaRequestQueue::PendingMediaRequestWithCallback& request,
                                 void* result) {
    MediaRequestQueue::PendingMediaRequestWithCallback::Complete(request, result);
}
