/*
 * Sends tunnelled web requests one at a time and gives each its reply or failure code. SendNext
 * moves a request from waiting_ to inFlight_ under its Mesg-Id; a reply, a nonzero code or Flush
 * takes it out again. Long bodies go out as several packets, each entered in the pending table,
 * from which failures return through ChunkRequest. A request leaves its container before its
 * outcome handler runs, so a handler may enqueue or cancel without meeting it there again.
 */
#include "core/client/MediaRequestQueue.h"

#include "core/api/ApiMessages.h"
#include "core/api/Events.h"
#include "core/client/PendingRequests.h"
#include "core/connection/UrlCoding.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <utility>
#include <vector>

// One chunk of a chunked request in the pending table. A failure code of any chunk is the
// request's failure: it is passed on to the queue, so the request hears it and the queue moves
// on (the table would otherwise consume the response and the request would wait for ever).
class MediaRequestQueue::ChunkRequest final : public PendingRequests::PendingRequest {
public:
    ChunkRequest(fwk::VexilonPacket& packet, fwk::WeakHandle<MediaRequestQueue> queue,
                 std::uint64_t requestId)
        : PendingRequest(packet), queue_(std::move(queue)), requestId_(requestId) {}

    bool OnResponse(long long code, const char* text) override {
        // 100 comes from the table itself when the session ends; the queue's own flush
        // fails the request then.
        if (code != 0 && code != kNotConnected) {
            // requestId_ is the first chunk's Mesg-Id, the key in inFlight_, whichever chunk
            // failed. If two chunks fail, the first code ends the request and the second finds no
            // entry.
            if (MediaRequestQueue* const queue = queue_.get()) {
                (void)queue->HandleResponse(requestId_, code, text);
            }
        }
        return true;
    }

private:
    fwk::WeakHandle<MediaRequestQueue> queue_;
    std::uint64_t requestId_ = 0;
};

MediaRequestQueue::MediaRequestQueue(Host& host)
    : host_(host),
      sessionEnded_(api::subscribe<api::events::SessionEnded>(this, &MediaRequestQueue::Flush)) {}

MediaRequestQueue::~MediaRequestQueue() {
    // The weak handles go dead first, so a chunk response set off by a failure handler during
    // Flush no longer reaches this queue.
    anchor_.reset();
    Flush();
    sessionEnded_.reset();
}

void MediaRequestQueue::Enqueue(const Handle& request) {
    if (!request) {
        return;
    }
    // Newest first: A, B and C enqueued while another request is in flight go out as C, B, A.
    // EnqueueBack keeps them in order.
    waiting_.push_front(request);
    if (inFlight_.empty()) {
        SendNext();
    }
}

void MediaRequestQueue::EnqueueBack(const Handle& request) {
    if (!request) {
        return;
    }
    waiting_.push_back(request);
    if (inFlight_.empty()) {
        SendNext();
    }
}

void MediaRequestQueue::EnqueueShared(MediaRequestQueue& queue, const Handle& request) {
    // The local copy keeps the request alive even if something run by Enqueue clears the caller's
    // handle.
    const Handle copy = request;
    queue.Enqueue(copy);
}

void MediaRequestQueue::SendNext() {
    if (waiting_.empty() || !inFlight_.empty()) {
        return;
    }
    if (!host_.IsConnected()) {
        // A handler that enqueues again re-enters SendNext, which drains the rest itself; this
        // loop then finds the queue empty.
        while (!waiting_.empty()) {
            const Handle request = waiting_.front();
            waiting_.pop_front();
            request->OnFailed(kNotConnected);
        }
        return;
    }
    const Handle request = waiting_.front();
    waiting_.pop_front();
    fwk::VexilonPacket& packet = request->packet;
    const std::uint64_t id = packet.GetHeaderInt64("Mesg-Id");

    // A body of 511 bytes goes out whole, one of 512 takes the chunked path as a single chunk.
    // Both the request and its packet must allow cutting.
    if (request->chunkable && packet.chunkable && packet.body.size() >= kChunkSize) {
        SendChunked(request);
        return;
    }
    // A short body is its own last part and is marked as such, like the final chunk of a long one.
    if (request->chunkable && packet.chunkable && !packet.HasHeader("Last")) {
        packet.SetHeaderInt("Last", 1);
    }
    // Entered before the write, so that an answer arriving during it already finds the request.
    inFlight_.emplace(id, request);
    host_.writePacket(packet);
}

void MediaRequestQueue::SendChunked(const Handle& request) {
    fwk::VexilonPacket& packet = request->packet;
    VX_LOG(logging::kLogVerbose, "Chunking Packet (size: %ld)...",
           static_cast<long>(packet.body.size()));
    // The one packet is reused for each chunk, which keeps its other headers. Afterwards it holds
    // just the last chunk, so the whole body cannot be sent from it again.
    const std::string whole = std::move(packet.body);
    std::uint64_t correlation = 0;
    // A body of 1200 bytes gives chunks of 512, 512 and 176. The first carries Total-Length 1200,
    // the other two carry the first one's id as Correlation-Id, and the third has Last.
    for (std::size_t offset = 0; offset < whole.size(); offset += kChunkSize) {
        packet.body = whole.substr(offset, kChunkSize);
        if (offset == 0) {
            correlation = packet.GetHeaderInt64("Mesg-Id");
            packet.SetHeaderInt64("Total-Length", whole.size());
        } else {
            packet.RemoveHeader("Total-Length");
            packet.SetHeaderInt64("Mesg-Id", api::VX_GetNextMessageId());
            packet.SetHeaderInt64("Correlation-Id", correlation);
        }
        // A body of exactly 1024 bytes ends with the chunk at offset 512, so no empty chunk
        // follows.
        if (offset + kChunkSize >= whole.size()) {
            packet.SetHeaderInt("Last", 1);
            VX_LOG(logging::kLogVerbose, "Packet Last Chunk Mesg-Id: %d",
                   static_cast<int>(packet.GetHeaderInt64("Mesg-Id")));
            // Keyed by the first chunk's id, because in a body of several chunks the packet's
            // Mesg-Id is by now the last chunk's own.
            inFlight_.emplace(correlation, request);
        } else {
            VX_LOG(logging::kLogVerbose, "Packet Chunk Mesg-Id: %d",
                   static_cast<int>(packet.GetHeaderInt64("Mesg-Id")));
        }
        // The chunk is already cut: neither the connection now nor a resend after a resume
        // may cut it again, so the flag is cleared before the table keeps its copy.
        packet.chunkable = false;
        host_.Pending().Add(
            PendingRequests::Handle(new ChunkRequest(packet, anchor_.handle(), correlation)));
        host_.writePacket(packet);
        packet.chunkable = true;
    }
}

bool MediaRequestQueue::HandleResponse(std::uint64_t mesgId, std::int64_t code,
                                       const char* /*text*/) {
    const auto found = inFlight_.find(mesgId);
    if (found == inFlight_.end()) {
        return false;
    }
    // An acknowledgement leaves the request in flight; its reply is still to come and is what
    // starts the next one.
    if (code == 0) {
        return true;
    }
    const Handle request = found->second;
    inFlight_.erase(found);
    // The next request starts before the handler runs, so one that the handler enqueues waits
    // behind it instead of overtaking it.
    SendNext();
    request->OnFailed(static_cast<int>(code));
    return true;
}

void MediaRequestQueue::HandleReply(fwk::VexilonPacket& packet) {
    const std::uint64_t id = packet.GetHeaderInt64("Mesg-Id");
    const auto found = inFlight_.find(id);
    if (found == inFlight_.end()) {
        // A reply that matches nothing still gives the queue a push, which has no effect while a
        // request is in flight.
        SendNext();
        return;
    }
    const Handle request = found->second;
    inFlight_.erase(found);
    SendNext();
    request->OnURL(packet);
}

// Only callbacks are cleared. The requests stay queued or in flight, since the queue still needs
// the outstanding reply to move on.
void MediaRequestQueue::CancelCallbacks(CallbackFunction function, void* context) {
    // Both callback kinds are plain function pointers compared by address.
    const auto completion =
        reinterpret_cast<CompletionFunction>(reinterpret_cast<void (*)()>(function));
    for (const auto& entry : inFlight_) {
        entry.second->ClearCallbackIf(completion, context);
    }
    for (const Handle& request : waiting_) {
        request->ClearCallbackIf(completion, context);
    }
}

void MediaRequestQueue::Flush() {
    // While a request is in flight, one enqueued by a handler here is only queued, and this same
    // loop fails it as well.
    while (!waiting_.empty()) {
        const Handle request = waiting_.front();
        waiting_.pop_front();
        request->OnFailed(kNotConnected);
    }
    // Taken out first: a failure handler may enqueue, and what it sends is a new request.
    std::map<std::uint64_t, Handle> inFlight;
    inFlight.swap(inFlight_);
    for (const auto& entry : inFlight) {
        entry.second->OnFailed(kNotConnected);
    }
}

std::string MediaRequestQueue::UrlEncode(const std::string& text) {
    // The first call has no buffer and only measures, the second fills. The text is passed as a C
    // string, so anything after an embedded zero byte is not encoded.
    const std::size_t size = fwk::UrlEncode(text.c_str(), nullptr, 0);
    std::vector<char> out(size);
    (void)fwk::UrlEncode(text.c_str(), out.data(), out.size());
    return std::string(out.data());
}

MediaRequestQueue::PendingMediaRequest::PendingMediaRequest() : packet("URL") {
    packet.SetHeaderInt64("Mesg-Id", api::VX_GetNextMessageId());
}

// No new Mesg-Id is drawn here: the request goes in flight under the id the source packet carries.
MediaRequestQueue::PendingMediaRequest::PendingMediaRequest(const fwk::VexilonPacket& source)
    : packet(source) {}

void MediaRequestQueue::PendingMediaRequest::ClearCallbackIf(CompletionFunction /*function*/,
                                                             void* /*context*/) {}

void MediaRequestQueue::PendingMediaRequest::OnURL(fwk::VexilonPacket& /*reply*/) {}

void MediaRequestQueue::PendingMediaRequest::OnFailed(int /*code*/) {}

void MediaRequestQueue::PendingMediaRequestWithCallback::ClearCallbackIf(
    CompletionFunction matchFunction, void* matchContext) {
    if (function == matchFunction && context == matchContext) {
        function = nullptr;
        context = nullptr;
    }
    target = nullptr;
    selector = nullptr;
}

void MediaRequestQueue::PendingMediaRequestWithCallback::Complete(
    PendingMediaRequestWithCallback& request, void* result) {
    if (request.function != nullptr) {
        request.function(request.context, result);
    }
    // Target and selector are read after the function has returned, so a callback that cancels
    // this request also suppresses the action. The request must therefore outlive the callback.
    if (request.target != nullptr && request.selector != nullptr &&
        request.target->RespondsToSelector(request.selector)) {
        request.target->PerformSelector(request.selector, result);
    }
}
