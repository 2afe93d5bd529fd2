/*
 * Checks how the two provider registries run a refresh and when they announce its end. A registry
 * asks its enabled and available providers to refresh, counts those that answer true, and takes
 * one off for each "Refreshed" event until none is left; then it emits "RefreshComplete". If no
 * provider starts, that event comes before RefreshAll returns. The fixture records the completions
 * in order, while the tests emit the providers' own events by hand. The last test covers the set
 * that beacons are read into.
 */
#include "core/api/ApiEvents.h"
#include "core/api/ScopedSubscription.h"
#include "core/location/BeaconProviders.h"
#include "core/location/LocationProviders.h"
#include "tests/support/core/StoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// A beacon provider that records what it was asked.
class RecordingBeacons final : public location::IBeaconProvider {
public:
    // The list is held by reference and shared by several providers, so it shows the order of
    // calls across them and must outlive their use.
    RecordingBeacons(std::string name, std::vector<std::string>& calls, bool available,
                     bool refreshes)
        : name_(std::move(name)), calls_(calls), available_(available), refreshes_(refreshes) {}
    [[nodiscard]] std::string GetName() const override { return name_; }
    [[nodiscard]] int GetType() const override { return 1; }
    void Read(location::BeaconSet& /*beacons*/) override {}
    [[nodiscard]] bool IsAvailable() override {
        calls_.push_back(name_ + ".available");
        return available_;
    }
    // True counts the provider as started, and the registry then waits for its event.
    bool Refresh() override {
        calls_.push_back(name_ + ".refresh");
        return refreshes_;
    }

private:
    std::string name_;
    std::vector<std::string>& calls_;
    bool available_;
    bool refreshes_;
};

// A position provider that starts gathering and announces its data later.
class LaterPositions final : public location::ILocationProvider {
public:
    [[nodiscard]] std::string GetName() const override { return "later"; }
    [[nodiscard]] int GetType() const override { return 1; }
    bool Read(location::LocationInfo& /*position*/) override { return false; }
    [[nodiscard]] bool IsAvailable() override { return true; }
    // Claims to have started but emits nothing itself, so the test decides when each provider
    // finishes.
    bool Refresh() override { return true; }
};

class ProviderRegistryTest : public qvtest::StoreFixture {
protected:
    ProviderRegistryTest() {
        // The names are string literals, so the pointers captured by the handlers stay valid after
        // the loop.
        for (const char* const name :
             {"Location/BPRefreshComplete", "Location/LPRefreshComplete"}) {
            subscriptions_.push_back(api::ScopedSubscription::Event(
                name, [this, name] { completions.emplace_back(name); }));
        }
    }

    // Declared before the subscriptions whose handlers write to it, so it is destroyed after them.
    std::vector<std::string> completions;

private:
    std::vector<api::ScopedSubscription> subscriptions_;
};

TEST_F(ProviderRegistryTest, EmptyRegistryCompletesOnceBeforeRefreshReturns) {
    location::BeaconProviders beacons;
    location::LocationProviders locations;
    beacons.RefreshAll();
    EXPECT_THAT(completions, ElementsAre("Location/BPRefreshComplete"));
    // The second event adds to the first, which also shows that each registry announces only its
    // own kind.
    locations.RefreshAll();
    EXPECT_THAT(completions,
                ElementsAre("Location/BPRefreshComplete", "Location/LPRefreshComplete"));
}

TEST_F(ProviderRegistryTest, OnlyEnabledAvailableProvidersAreRefreshedAndOnlyStartersCount) {
    location::BeaconProviders registry;
    std::vector<std::string> calls;
    auto off = std::make_shared<RecordingBeacons>("off", calls, true, true);
    auto away = std::make_shared<RecordingBeacons>("away", calls, false, true);
    auto idle = std::make_shared<RecordingBeacons>("idle", calls, true, false);
    auto busy = std::make_shared<RecordingBeacons>("busy", calls, true, true);
    for (const auto& provider : {off, away, idle, busy}) {
        registry.Add(provider);
    }
    registry.EnableAll();
    // Has to follow EnableAll, which would turn it on again.
    off->Disable();

    registry.RefreshAll();
    // "off" is not even asked whether it is available, "away" is asked but not refreshed, and
    // "idle" is refreshed but declines, so only "busy" is waited for.
    EXPECT_THAT(calls, ElementsAre("away.available", "idle.available", "idle.refresh",
                                   "busy.available", "busy.refresh"));
    EXPECT_TRUE(completions.empty()) << "busy is still gathering";
    (void)api::VX_EmitEvent("Location/BPRefreshed", nullptr);
    EXPECT_THAT(completions, ElementsAre("Location/BPRefreshComplete"));

    // When every provider declines, the completion comes at once.
    registry.DisableAll();
    // Cleared so that the next check sees only the completion of the second refresh.
    completions.clear();
    registry.RefreshAll();
    EXPECT_THAT(completions, ElementsAre("Location/BPRefreshComplete"));
}

TEST_F(ProviderRegistryTest, PositionRegistryWaitsForEveryStarterAndDropsItsProvidersAtTheEnd) {
    auto first = std::make_shared<LaterPositions>();
    auto second = std::make_shared<LaterPositions>();
    std::weak_ptr<LaterPositions> watch = first;
    {
        location::LocationProviders registry;
        registry.Add(first);
        registry.Add(second);
        // A null provider is ignored: the count below is 2, and the refresh does not trip over it.
        registry.Add(nullptr);
        registry.EnableAll();
        registry.RefreshAll();
        EXPECT_EQ(registry.Pending(), 2);
        (void)api::VX_EmitEvent("Location/LPRefreshed", nullptr);
        EXPECT_TRUE(completions.empty());
        (void)api::VX_EmitEvent("Location/LPRefreshed", nullptr);
        EXPECT_THAT(completions, ElementsAre("Location/LPRefreshComplete"));
        // Gives up the test's own reference, so from here only the registry keeps the provider
        // alive.
        first.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
    // The registry's subscription ended with it.
    (void)api::VX_EmitEvent("Location/LPRefreshed", nullptr);
    // Still the one completion from before, so the late event reached no registry.
    EXPECT_EQ(completions.size(), 1U);
}

// Only type and id decide whether two beacons are equal; the name and signal of the later one are
// dropped with it. Order is by type, then id: Cell/zz, WiFi/aa, WiFi/ab.
TEST(BeaconSetTest, EqualTypeAndIdKeepTheFirstBeacon) {
    location::BeaconSet beacons;
    location::BeaconInfo first("WiFi", "aa", "Home");
    first.sig = -40;
    location::BeaconInfo second("WiFi", "aa", "Other");
    second.sig = -90;
    beacons.insert(first);
    beacons.insert(second);
    beacons.insert(location::BeaconInfo("Cell", "zz", "Tower"));
    beacons.insert(location::BeaconInfo("WiFi", "ab", "Next"));
    ASSERT_EQ(beacons.size(), 3U);
    EXPECT_EQ(beacons.begin()->type, "Cell");
    EXPECT_EQ(std::next(beacons.begin())->name, "Home");
    EXPECT_EQ(std::next(beacons.begin())->sig, -40);
    EXPECT_EQ(first.ToString(), "Home: aa");
}

} // namespace
