/*
 * Ties a request queue that holds nothing yet to the session-ended event, whose static handler
 * recovers the object from the context pointer and flushes it.
 */
#include "core/connection/MediaRequestQueue.h"

#include "core/api/Subscriptions.h"

MediaRequestQueue::MediaRequestQueue()
    : sessionEnded_(
          api::VX_SubscribeEvent(&OnSessionEnded, "Connection/SessionEnded", this, false)) {}

MediaRequestQueue::~MediaRequestQueue() {
    Flush();
    // The subscription carries a raw pointer to this object, so it must end with it.
    api::VX_UnsubscribeEvent(sessionEnded_);
}

bool MediaRequestQueue::HandleResponse(std::uint64_t /*mesgId*/, std::int64_t /*code*/,
                                       const char* /*text*/) {
    return false;
}

void MediaRequestQueue::HandleReply(fwk::VexilonPacket& /*packet*/) {}

void MediaRequestQueue::CancelCallbacks(CallbackFunction /*function*/, void* /*context*/) {}

void MediaRequestQueue::Flush() {}

void MediaRequestQueue::OnSessionEnded(void* context, void* /*argument*/) {
    static_cast<MediaRequestQueue*>(context)->Flush();
}
