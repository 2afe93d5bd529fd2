/*
 * Ties the queue to the session-ended event for its own lifetime: the constructor subscribes with
 * this as the context, the destructor unsubscribes, and the static handler casts the context back
 * to call Flush on the same object.
 */
#include "core/connection/AvatarRequestQueue.h"

#include "core/api/Subscriptions.h"

AvatarRequestQueue::AvatarRequestQueue()
    : sessionEnded_(
          api::VX_SubscribeEvent(&OnSessionEnded, "Connection/SessionEnded", this, false)) {}

AvatarRequestQueue::~AvatarRequestQueue() {
    api::VX_UnsubscribeEvent(sessionEnded_);
}

void AvatarRequestQueue::OnAvatar(fwk::VexilonPacket& /*packet*/) {}

bool AvatarRequestQueue::HandleResponse(std::uint64_t /*mesgId*/, std::int64_t /*code*/,
                                        const char* /*text*/) {
    return false;
}

void AvatarRequestQueue::Flush() {}

void AvatarRequestQueue::OnSessionEnded(void* context, void* /*argument*/) {
    static_cast<AvatarRequestQueue*>(context)->Flush();
}
