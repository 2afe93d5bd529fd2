#include "core/api/ApiFunctions.h"
#include "core/api/ApiLocation.h"

namespace api {

namespace {

// Calls the plug-in's function when the plug-in has registered it: a window asking before
// the plug-in exists (or after it went) gets the neutral answer, not an error in the log.
std::size_t callPlugin(const char* name, void* argument) {
    VX_Function function = nullptr;
    void* context = nullptr;
    if (!VX_FunctionExists(name, &function, &context) || function == nullptr) {
        return 0;
    }
    return function(context, argument);
}

} // namespace

int VX_GetLocationMode() {
    int mode = kLocationModeOff;
    if (callPlugin(kLocationGetModeFunction, &mode) == 0) {
        return kLocationModeOff;
    }
    return mode;
}

void VX_SetLocationMode(int mode, bool persist) {
    VX_LOCATIONMODEREQUEST request;
    request.mode = mode;
    request.persist = persist;
    (void)callPlugin(kLocationSetModeFunction, &request);
}

void VX_LocationOptIn() {
    (void)callPlugin(kLocationOptInFunction, nullptr);
}

bool VX_IsLocationOptedIn() {
    return callPlugin(kLocationIsOptedInFunction, nullptr) != 0;
}

void VX_UpdateLocationPluginState() {
    (void)callPlugin(kLocationUpdateStateFunction, nullptr);
}

bool VX_IsLocationPluginShown() {
    return callPlugin(kLocationIsShownFunction, nullptr) != 0;
}

bool VX_GetDevicePosition(VX_DEVICEPOSITION* position) {
    if (position == nullptr) {
        return false;
    }
    *position = VX_DEVICEPOSITION{};
    if (callPlugin(kLocationDevicePositionFunction, position) == 0) {
        *position = VX_DEVICEPOSITION{};
        return false;
    }
    return true;
}

} // namespace api
