#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/Singleton.h"
#include "core/libcommon/Time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Q {
class Group;
} // namespace Q

namespace location {

class BeaconProviders;
class LocationProviders;
class LocationUploader;

// The one switch of location sharing: it owns the mode (0 off, 1 manual, 2 automatic, 3
// automatic with GPS), the user's opt-in and whether the location row is shown (while
// connected), and starts and stops the provider registries, the upload cycle and the position
// reporter with the mode. Settings "location/mode", "location/optin", "location/lastuser";
// events "location/show_plugin", "location/hide_plugin", "location/mode_changed". Windows
// reach it through the api layer's location functions, which it registers.
//
// The program's start-up makes it and calls Start; the session ends it. Main thread only.
class LocationPlugin final : public fwk::Singleton<LocationPlugin> {
public:
    static constexpr int kConnectedState = 100;
    // Kilometres the user must move before the providers are switched on again.
    static constexpr float kReenableDistanceKm = 5.0F;
    static constexpr std::int64_t kReenableAfterActivationSeconds = 360;

    LocationPlugin();
    // Shuts down, stops the position reporter, ends the subscriptions and the functions.
    ~LocationPlugin() override;

    // Makes the provider registries and the uploader; starts the position reporter only in
    // mode 3.
    void Start();
    // Ends the uploader and the registries.
    void Shutdown();
    [[nodiscard]] const char* GetName() const { return ""; }

    [[nodiscard]] int GetMode() const { return mode_; }
    [[nodiscard]] bool IsConnected() const { return connected_; }
    void OptIn();
    [[nodiscard]] bool IsOptedIn() const;
    void UpdatePluginState();
    void SetMode(int mode, bool persist);
    // Publishes the group's place as the user's manual location, switches to mode 1 and puts
    // a "Checked into <group>" message into the group's conversation.
    void CheckIn(Q::Group* group);

    void OnConnectionStateChanged();
    void OnUserAclUpdated();
    void OnAppActivated();
    void OnUserDataUpdated();
    void OnLocationChanged(float latitude, float longitude, float accuracy);

private:
    void EnableProviders();
    void DisableProviders();
    void RegisterFunctions();
    void UnregisterFunctions();

    static std::size_t CallGetMode(void* context, void* argument);
    static std::size_t CallSetMode(void* context, void* argument);
    static std::size_t CallOptIn(void* context, void* argument);
    static std::size_t CallIsOptedIn(void* context, void* argument);
    static std::size_t CallUpdatePluginState(void* context, void* argument);
    static std::size_t CallIsShown(void* context, void* argument);
    static std::size_t CallDevicePosition(void* context, void* argument);

    int mode_ = 0;
    bool connected_ = false;
    float anchorLatitude_ = 0;
    float anchorLongitude_ = 0;
    float anchorAccuracy_ = 0;
    fwk::Time lastEnableTime_;
    std::optional<fwk::Singleton<BeaconProviders>::Installed> beacons_;
    std::optional<fwk::Singleton<LocationProviders>::Installed> locations_;
    std::optional<fwk::Singleton<LocationUploader>::Installed> uploader_;
    // Last, so that they end before what their callables use.
    api::ScopedSubscription userAclUpdated_;
    api::ScopedSubscription connectionState_;
    api::ScopedSubscription appActivated_;
    api::ScopedSubscription userDataUpdated_;
};

// The user's own contact id as "%lli" text; empty when the client does not know the user.
[[nodiscard]] std::string OwnContactIdText();

} // namespace location
