#pragma once

#include "ui/quorvane/location/LocationPluginPort.h"

namespace locationui {

// The location plug-in reached through the api layer's location functions.
class ApiLocationPlugin final : public LocationPluginPort {
public:
    [[nodiscard]] int getMode() const override;
    [[nodiscard]] int storedMode() const override;
    [[nodiscard]] bool isShown() const override;
    void setMode(int mode, bool persist) override;
    void optIn() override;
    void updatePluginState() override;
};

} // namespace locationui
