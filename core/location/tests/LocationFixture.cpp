/*
 * Surrounds the location code with recorders: two client commands and three location events run
 * back into the fixture, whose address each registration holds. Commands are logged as serialised
 * maps and answered with commandResult; events are logged with the mode read at that moment. The
 * destructor keeps the recorders in place while the plug-in ends.
 */
#include "core/location/tests/LocationFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Records.h"

#include <memory>

namespace locationtest {

LocationFixture::LocationFixture() {
    me = makeContact(kMyId);
    api::VX_RegisterFunction("Connection/PLSLoc", &recordLoc, this);
    api::VX_RegisterFunction("Connection/PLSSubmit", &recordSubmit, this);
    for (const char* const name :
         {"location/show_plugin", "location/hide_plugin", "location/mode_changed"}) {
        const std::string tag = std::string(name) == "location/show_plugin"   ? "show@"
                                : std::string(name) == "location/hide_plugin" ? "hide@"
                                                                              : "mode@";
        subscriptions_.push_back(api::ScopedSubscription::Event(name, [this, tag] {
            events.push_back(tag + std::to_string(api::VX_GetLocationMode()));
        }));
    }
}

LocationFixture::~LocationFixture() {
    // The plug-in ends first, while its events and commands still have receivers. The
    // registrations must go as well, since they hold this fixture's address.
    plugin_.reset();
    subscriptions_.clear();
    api::VX_UnregisterFunction("Connection/PLSLoc");
    api::VX_UnregisterFunction("Connection/PLSSubmit");
}

location::LocationPlugin& LocationFixture::makePlugin() {
    // The new plug-in is constructed before emplace destroys an earlier one, so a test that must
    // not have two at once calls endPlugin first.
    plugin_.emplace(std::make_unique<location::LocationPlugin>());
    (*plugin_)->Start();
    return **plugin_;
}

void LocationFixture::setConnected(bool connected) {
    api::VX_SetVariableInt("connection.state", connected ? 100 : 30);
}

void LocationFixture::storeMode(int mode) {
    api::VX_SetSettingInt("location/mode", mode);
}

int LocationFixture::storedMode() {
    // With -1 as the fallback, a mode that was never stored differs from a stored 0.
    return api::VX_GetSettingInt("location/mode", -1);
}

void LocationFixture::storeManualPosition(float latitude, float longitude) {
    VX_LOCATIONDATA record;
    record.uFlags =
        VX_LOCATIONDATA::kLatitude | VX_LOCATIONDATA::kLongitude | VX_LOCATIONDATA::kManualPosition;
    record.latitude = latitude;
    record.longitude = longitude;
    record.bManualPosition = true;
    api::VX_SetLocationInDataMap(api::MyProfileUserData(), &record, true);
}

std::size_t LocationFixture::recordLoc(void* context, void* argument) {
    auto* const self = static_cast<LocationFixture*>(context);
    // An answer of 0 stands for a refused command, so its body is not logged.
    if (self->commandResult != 0) {
        self->plsLoc.push_back(DataMap_SerialiseToString(static_cast<DataMapHandle*>(argument)));
    }
    return self->commandResult;
}

std::size_t LocationFixture::recordSubmit(void* context, void* argument) {
    auto* const self = static_cast<LocationFixture*>(context);
    if (self->commandResult != 0) {
        self->plsSubmit.push_back(DataMap_SerialiseToString(static_cast<DataMapHandle*>(argument)));
    }
    return self->commandResult;
}

} // namespace locationtest
