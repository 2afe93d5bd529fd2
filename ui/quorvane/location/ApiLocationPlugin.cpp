/*
 * Passes each call straight on to one function of the api layer and keeps no state, so the answers
 * are as current as that layer's.
 */
#include "ui/quorvane/location/ApiLocationPlugin.h"

#include "core/api/ApiLocation.h"
#include "core/api/ApiSettings.h"

namespace locationui {

int ApiLocationPlugin::getMode() const {
    return api::VX_GetLocationMode();
}

// Reads the saved setting, not the mode in force; without one the result is kModeDisabled.
int ApiLocationPlugin::storedMode() const {
    return api::VX_GetSettingInt(kModeSetting, kModeDisabled);
}

bool ApiLocationPlugin::isShown() const {
    return api::VX_IsLocationPluginShown();
}

void ApiLocationPlugin::setMode(int mode, bool persist) {
    api::VX_SetLocationMode(mode, persist);
}

void ApiLocationPlugin::optIn() {
    api::VX_LocationOptIn();
}

void ApiLocationPlugin::updatePluginState() {
    api::VX_UpdateLocationPluginState();
}

} // namespace locationui
