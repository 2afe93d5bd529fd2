#include "core/api/UnreadCountKeeper.h"

namespace api {

namespace {

// Main thread only, like every caller.
UnreadCountKeeperAccessor boundAccessor = nullptr;

UnreadCountKeeper* keeper() {
    return boundAccessor != nullptr ? boundAccessor() : nullptr;
}

} // namespace

void BindUnreadCountKeeper(UnreadCountKeeperAccessor accessor) {
    boundAccessor = accessor;
}

void VX_AddUnreadMessage(Q::Message* message) {
    if (message == nullptr) {
        return;
    }
    if (UnreadCountKeeper* const counts = keeper(); counts != nullptr) {
        counts->OnNewMessage(message);
    }
}

int VX_GetUnreadCount(Q::Contactable* partner, bool isGroup) {
    if (partner == nullptr) {
        return 0;
    }
    UnreadCountKeeper* const counts = keeper();
    return counts != nullptr ? counts->UnreadCount(partner, isGroup) : 0;
}

} // namespace api
