#pragma once

#include "core/api/ApiLocation.h"

namespace locationui {

// The location modes of the plug-in.
inline constexpr int kModeDisabled = api::kLocationModeOff;
inline constexpr int kModeManual = api::kLocationModeManual;
inline constexpr int kModeAutomatic = api::kLocationModeAuto;
inline constexpr int kModeAutomaticGPS = api::kLocationModeAutoGPS;
// The setting that keeps the user's mode between connections.
inline constexpr const char* kModeSetting = "location/mode";

// The location plug-in as the location controls use it: its mode, the user's opt-in and the
// request to announce itself again ("location/show_plugin" or "location/hide_plugin"). The
// program's is ApiLocationPlugin; tests use a fake.
class LocationPluginPort {
public:
    virtual ~LocationPluginPort() = default;

    [[nodiscard]] virtual int getMode() const = 0;
    // The mode the user chose, as stored for the next connection ("location/mode"); while
    // offline the plug-in's own mode is off whatever the choice.
    [[nodiscard]] virtual int storedMode() const = 0;
    // Whether the plug-in is shown, which it is while connected.
    [[nodiscard]] virtual bool isShown() const = 0;
    // A non-zero mode is ignored while the user has not opted in.
    virtual void setMode(int mode, bool persist) = 0;
    // Opening a location control is the user's consent to share.
    virtual void optIn() = 0;
    virtual void updatePluginState() = 0;

protected:
    LocationPluginPort() = default;
    LocationPluginPort(const LocationPluginPort&) = default;
    LocationPluginPort& operator=(const LocationPluginPort&) = default;
};

} // namespace locationui
