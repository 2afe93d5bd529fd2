/*
 * Creates the banner at start, publishes it as the shared instance, and withdraws and destroys it
 * at stop.
 */
#include "ui/quorvane/notifications/NotificationBannerComponent.h"

#include "ui/quorvane/notifications/VXNotificationUI.h"

namespace notifications {

NotificationBannerComponent::NotificationBannerComponent(UserNotificationStore& store)
    : store_(store) {}

NotificationBannerComponent::~NotificationBannerComponent() = default;

void NotificationBannerComponent::start() {
    banner_ = std::make_unique<VXNotificationUI>(store_);
    VXNotificationUI::setSharedInstance(banner_.get());
}

void NotificationBannerComponent::stop() {
    // Withdrawn before the reset, so the shared instance does not refer to a destroyed banner.
    VXNotificationUI::setSharedInstance(nullptr);
    banner_.reset();
}

} // namespace notifications
