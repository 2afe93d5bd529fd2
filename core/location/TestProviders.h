/*
 * Providers that are available at once but whose Refresh returns false, so ProviderRegistry does
 * not count them as started. A registry listing just these announces completion before RefreshAll
 * returns; Read supplies constants and takes nothing from a device.
 */
#pragma once

#include "core/location/LocationProviderInterfaces.h"

namespace location {

// Providers with fixed data, for trying the upload by hand; the program makes none.

class TestBeaconProvider final : public IBeaconProvider {
public:
    [[nodiscard]] std::string GetName() const override { return "Test Beacon Provider"; }
    [[nodiscard]] int GetType() const override { return 0; }
    void Read(BeaconSet& beacons) override;
    [[nodiscard]] bool IsAvailable() override { return true; }
    bool Refresh() override { return false; }
};

class TestLocationProvider final : public ILocationProvider {
public:
    [[nodiscard]] std::string GetName() const override { return "Test Location Provider"; }
    [[nodiscard]] int GetType() const override { return 2; }
    bool Read(LocationInfo& position) override;
    [[nodiscard]] bool IsAvailable() override { return true; }
    bool Refresh() override { return false; }
};

} // namespace location
