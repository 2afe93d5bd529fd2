#pragma once

namespace location {

// The location modes of the plug-in.
inline constexpr int kModeDisabled = 0;
inline constexpr int kModeManual = 1;
inline constexpr int kModeAutomatic = 2;
inline constexpr int kModeAutomaticGPS = 3;

// The location plug-in as the location controls use it: its mode, the user's opt-in and the
// request to announce itself again ("location/show_plugin" or "location/hide_plugin"). The
// program binds it to the plug-in through the api layer; tests use a fake.
class LocationPluginPort {
public:
    virtual ~LocationPluginPort() = default;

    [[nodiscard]] virtual int getMode() const = 0;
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

} // namespace location
