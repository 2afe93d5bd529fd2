#pragma once

#include "core/location/LocationRecords.h"

#include <string>

namespace location {

// A source of nearby beacons. Refresh returns true when it started gathering; the provider
// then emits "Location/BPRefreshed" once its data is ready. Main thread only.
class IBeaconProvider {
public:
    virtual ~IBeaconProvider() = default;
    IBeaconProvider(const IBeaconProvider&) = delete;
    IBeaconProvider& operator=(const IBeaconProvider&) = delete;

    [[nodiscard]] virtual std::string GetName() const = 0;
    // The kind of beacons, which names their ids in the upload (0 cell, 1 and 3 Wi-Fi, 2
    // Bluetooth, 4 "t"; see the uploader).
    [[nodiscard]] virtual int GetType() const = 0;
    // Adds the provider's beacons to the set.
    virtual void Read(BeaconSet& beacons) = 0;
    [[nodiscard]] virtual bool IsAvailable() = 0;
    virtual bool Refresh() = 0;
    virtual void Enable() { enabled = true; }
    virtual void Disable() { enabled = false; }

    bool enabled = false;

protected:
    IBeaconProvider() = default;
};

// A source of positions. Refresh returns true when it started gathering; the provider then
// emits "Location/LPRefreshed" once its data is ready. Main thread only.
class ILocationProvider {
public:
    virtual ~ILocationProvider() = default;
    ILocationProvider(const ILocationProvider&) = delete;
    ILocationProvider& operator=(const ILocationProvider&) = delete;

    [[nodiscard]] virtual std::string GetName() const = 0;
    // The kind of positions, which names them in the upload (0 "iPhoneCombo", 1 "GPS", other
    // "Test").
    [[nodiscard]] virtual int GetType() const = 0;
    // True when the record was filled.
    virtual bool Read(LocationInfo& position) = 0;
    [[nodiscard]] virtual bool IsAvailable() = 0;
    virtual bool Refresh() = 0;
    virtual void Enable() { enabled = true; }
    virtual void Disable() { enabled = false; }
    [[nodiscard]] virtual bool IsEnabled() const { return enabled; }

    bool enabled = false;

protected:
    ILocationProvider() = default;
};

} // namespace location
