#pragma once

#include "core/libcommon/SessionComponent.h"

#include <memory>

namespace notifications {

class UserNotificationStore;
class VXNotificationUI;

// The notification banner as an object of the start-up: the shared banner from start to
// stop. The main window, once built, becomes its host (VXNotificationUI::setHost).
class NotificationBannerComponent final : public session::SessionComponent {
public:
    // The store must outlive the component.
    explicit NotificationBannerComponent(UserNotificationStore& store);
    ~NotificationBannerComponent() override;

    [[nodiscard]] std::string name() const override { return "notification banner"; }
    void start() override;
    void stop() override;

    [[nodiscard]] VXNotificationUI* banner() const { return banner_.get(); }

private:
    UserNotificationStore& store_;
    std::unique_ptr<VXNotificationUI> banner_;
};

} // namespace notifications
