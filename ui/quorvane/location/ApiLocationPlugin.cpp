#include "ui/quorvane/location/ApiLocationPlugin.h"

namespace location {

// Bound to the plug-in's api functions once they exist.
int ApiLocationPlugin::getMode() const {
    return kModeDisabled;
}

void ApiLocationPlugin::setMode(int /*mode*/, bool /*persist*/) {}

void ApiLocationPlugin::optIn() {}

void ApiLocationPlugin::updatePluginState() {}

} // namespace location
