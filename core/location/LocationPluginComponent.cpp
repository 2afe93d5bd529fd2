/*
 * The session's start and stop make and end the plug-in; stop without start does nothing.
 */
#include "core/location/LocationPluginComponent.h"

#include <memory>

namespace location {

void LocationPluginComponent::start() {
    plugin_.emplace(std::make_unique<LocationPlugin>());
    (*plugin_)->Start();
}

void LocationPluginComponent::stop() {
    plugin_.reset();
}

} // namespace location
