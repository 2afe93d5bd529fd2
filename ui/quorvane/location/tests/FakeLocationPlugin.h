#pragma once

#include "core/api/ApiEvents.h"
#include "core/api/ApiSettings.h"
#include "ui/quorvane/location/LocationPluginPort.h"

#include <utility>
#include <vector>

namespace locationtest {

// The plug-in as the location controls see it: keeps the mode it is given (a non-zero mode
// only once opted in, as the plug-in does), counts opt-ins, and announces itself shown or
// hidden as the test sets it.
class FakeLocationPlugin final : public locationui::LocationPluginPort {
public:
    [[nodiscard]] int getMode() const override { return mode; }
    [[nodiscard]] int storedMode() const override {
        return api::VX_GetSettingInt(locationui::kModeSetting, locationui::kModeDisabled);
    }
    [[nodiscard]] bool isShown() const override { return shown; }
    void setMode(int newMode, bool persist) override {
        setModeCalls.emplace_back(newMode, persist);
        if (newMode == locationui::kModeDisabled || optIns > 0) {
            mode = newMode;
            if (persist) {
                api::VX_SetSettingInt(locationui::kModeSetting, newMode);
            }
        }
    }
    void optIn() override { ++optIns; }
    void updatePluginState() override {
        ++announcements;
        (void)api::VX_EmitEvent(shown ? "location/show_plugin" : "location/hide_plugin", nullptr);
    }

    int mode = locationui::kModeDisabled;
    int optIns = 0;
    bool shown = false;
    int announcements = 0;
    std::vector<std::pair<int, bool>> setModeCalls;
};

} // namespace locationtest
