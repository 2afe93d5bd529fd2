/*
 * Ties the notification manager's lifetime to the session: start() creates and installs it, stop()
 * destroys it.
 */
#include "core/client/UserNotificationManagerComponent.h"

#include <memory>

namespace client {

void UserNotificationManagerComponent::start() {
    manager_.emplace(std::make_unique<UserNotificationManager>());
}

void UserNotificationManagerComponent::stop() {
    manager_.reset();
}

} // namespace client
