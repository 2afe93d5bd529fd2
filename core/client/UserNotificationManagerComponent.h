#pragma once

#include "core/client/UserNotificationManager.h"
#include "core/libcommon/SessionComponent.h"

#include <optional>

namespace client {

// The user-notification manager as an object of the start-up: made when the session starts
// it (after the chat window registry, before the notification banner) and gone when it stops.
class UserNotificationManagerComponent final : public session::SessionComponent {
public:
    UserNotificationManagerComponent() = default;

    [[nodiscard]] std::string name() const override { return "user-notification manager"; }
    void start() override;
    void stop() override;

private:
    std::optional<fwk::Singleton<UserNotificationManager>::Installed> manager_;
};

} // namespace client
