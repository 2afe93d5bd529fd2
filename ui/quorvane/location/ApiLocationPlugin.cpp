#include "ui/quorvane/location/ApiLocationPlugin.h"

#include "core/api/ApiLocation.h"

namespace locationui {

int ApiLocationPlugin::getMode() const {
    return api::VX_GetLocationMode();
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
