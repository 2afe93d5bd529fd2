#pragma once

#include "core/libcommon/SessionComponent.h"
#include "support/facebook/LxFacebookHosts.h"
#include "ui/quorvane/account/VXFacebookConnectHelper.h"

#include <optional>

namespace account {

// Facebook connect as an object of the start-up: the process's one helper from start to stop,
// with the Facebook client on the given hosts, the application's texts, and the desktop's
// attention request.
class FacebookConnectComponent final : public session::SessionComponent {
public:
    explicit FacebookConnectComponent(facebook::LxFacebookHosts hosts);

    [[nodiscard]] std::string name() const override { return "Facebook connect"; }
    void start() override;
    void stop() override;

    // The helper's parts as the program has them.
    [[nodiscard]] static VXFacebookConnectHelper::Parts
    programParts(const facebook::LxFacebookHosts& hosts);

private:
    facebook::LxFacebookHosts hosts_;
    std::optional<fwk::Singleton<VXFacebookConnectHelper>::Installed> helper_;
};

} // namespace account
