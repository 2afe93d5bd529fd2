#include "core/client/UserNotificationManagerComponent.h"

#include "core/client/UserNotificationManager.h"

namespace client {

void UserNotificationManagerComponent::start() {
    (void)UserNotificationManager::Instance();
}

void UserNotificationManagerComponent::stop() {
    UserNotificationManager::DestroyInstance();
}

} // namespace client
