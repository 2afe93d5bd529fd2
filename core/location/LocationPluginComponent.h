#pragma once

#include "core/libcommon/SessionComponent.h"
#include "core/libcommon/Singleton.h"
#include "core/location/LocationPlugin.h"

#include <optional>
#include <string>

namespace location {

// The location plug-in as an object of the start-up: made and started when the session
// starts it (after the core, before the notification handler), and gone, with its registries,
// uploader and position reporter, when it stops. The reporter's position source comes from
// the bound position sources (platform::location::bindPositionSources).
class LocationPluginComponent final : public session::SessionComponent {
public:
    LocationPluginComponent() = default;

    [[nodiscard]] std::string name() const override { return "location plug-in"; }
    void start() override;
    void stop() override;

private:
    std::optional<fwk::Singleton<LocationPlugin>::Installed> plugin_;
};

} // namespace location
