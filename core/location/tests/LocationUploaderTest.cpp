/*
 * Drives the uploader through whole cycles on the fixture's clock and checks what it submits. A
 * cycle asks the registered providers to refresh, waits for those that gather, announces that all
 * are refreshed, then packs what they read into one nested map and submits it. The providers here
 * hold fixed data and by default finish at once, so Start has submitted before it returns. Tests
 * then move the clock, the mode or the submit result and look at the submissions, the announcement
 * count and the remembered upload.
 */
#include "core/location/LocationUploader.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "core/location/BeaconProviders.h"
#include "core/location/LocationProviders.h"
#include "core/location/TestProviders.h"
#include "core/location/tests/LocationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::MapEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Beacons of one kind with fixed data.
class FixedBeacons final : public location::IBeaconProvider {
public:
    FixedBeacons(int kind, std::vector<location::BeaconInfo> beacons)
        : kind_(kind), beacons_(std::move(beacons)) {}
    [[nodiscard]] std::string GetName() const override { return "fixed"; }
    [[nodiscard]] int GetType() const override { return kind_; }
    // Inserting into a set leaves an equal entry that is already there, so the first beacon of a
    // type and id wins.
    void Read(location::BeaconSet& beacons) override {
        beacons.insert(beacons_.begin(), beacons_.end());
    }
    [[nodiscard]] bool IsAvailable() override { return true; }
    // False means nothing is left to wait for, which lets a cycle finish inside the call that
    // began it.
    bool Refresh() override { return false; }

private:
    int kind_;
    std::vector<location::BeaconInfo> beacons_;
};

// One position of one kind, or none; optionally gathering until told it is done.
class FixedPosition final : public location::ILocationProvider {
public:
    FixedPosition(int kind, const char* lat, const char* lng, const char* acc, bool has = true)
        : kind_(kind), has_(has) {
        position_.lat = lat;
        position_.lng = lng;
        position_.acc = acc;
        // The uploaded type must come from GetType: kind 1 goes out as "GPS", and this text must
        // not appear in the payload.
        position_.type = "ignored";
        position_.name = "ignored";
    }
    [[nodiscard]] std::string GetName() const override { return "fixed"; }
    [[nodiscard]] int GetType() const override { return kind_; }
    // Without a position the caller's record is left untouched, and false is the only sign of it.
    bool Read(location::LocationInfo& position) override {
        if (has_) {
            position = position_;
        }
        return has_;
    }
    [[nodiscard]] bool IsAvailable() override { return true; }
    // True keeps the refresh open until the test emits "Location/LPRefreshed" on the provider's
    // behalf.
    bool Refresh() override { return gathers; }

    bool gathers = false;

private:
    int kind_;
    bool has_;
    location::LocationInfo position_;
};

// The name is the same for all beacons, as the payload carries only id, sig and type.
location::BeaconInfo beacon(const char* type, const char* id, int sig) {
    location::BeaconInfo info(type, id, "name");
    info.sig = sig;
    return info;
}

// The registries and the uploader as the plug-in makes them, in a mode the test sets.
class LocationUploaderTest : public locationtest::LocationFixture {
protected:
    // Members are made in the order of their declaration, so both registries are installed before
    // the uploader and outlive it. The uploader gets a function rather than a value for the mode,
    // so a test can change the mode while it runs.
    LocationUploaderTest()
        : beacons_(std::make_unique<location::BeaconProviders>()),
          locations_(std::make_unique<location::LocationProviders>()),
          uploader_(std::make_unique<location::LocationUploader>([this] { return mode; })),
          refreshed_(api::ScopedSubscription::Event("location/all_providers_refreshed",
                                                    [this] { ++allRefreshed; })) {}

    location::LocationUploader& uploader() { return *uploader_; }
    // Enabled here because a provider that is merely added stays out of the upload, as the "off"
    // beacon below shows.
    void addBeacons(std::shared_ptr<location::IBeaconProvider> provider) {
        provider->Enable();
        beacons_->Add(std::move(provider));
    }
    void addPositions(std::shared_ptr<location::ILocationProvider> provider) {
        provider->Enable();
        locations_->Add(std::move(provider));
    }

    // An automatic mode, in which cycles run; 1 is one in which they do not.
    int mode = 2;
    int allRefreshed = 0;

private:
    fwk::Singleton<location::BeaconProviders>::Installed beacons_;
    fwk::Singleton<location::LocationProviders>::Installed locations_;
    fwk::Singleton<location::LocationUploader>::Installed uploader_;
    api::ScopedSubscription refreshed_;
};

TEST_F(LocationUploaderTest, UploadPacksEveryBeaconAndPositionByteForByte) {
    addBeacons(std::make_shared<location::TestBeaconProvider>());
    // Kind 3 is Wi-Fi whatever the beacons call themselves; the set orders them by type, id.
    addBeacons(std::make_shared<FixedBeacons>(
        3, std::vector{beacon("802.11", "b4", -61), beacon("802.11", "a0", 7)}));
    // Indices follow the order in which providers were added, and sorting applies only within one
    // provider. That is why "Test" is Beacon0 and this "BLE" beacon is last, though both 802.11
    // and BLE sort before Test.
    addBeacons(std::make_shared<FixedBeacons>(9, std::vector{beacon("BLE", "x", 0)}));
    auto off = std::make_shared<FixedBeacons>(1, std::vector{beacon("WiFi", "off", -1)});
    location::BeaconProviders::Instance()->Add(off);
    // A position provider without a position takes no index.
    addPositions(std::make_shared<FixedPosition>(1, "0", "0", "0", false));
    // The first provider that has a position, so it becomes Loc0 and also the user's own location.
    addPositions(std::make_shared<FixedPosition>(1, "53.552898", "9.992600", "12"));
    addPositions(std::make_shared<location::TestLocationProvider>());
    addPositions(std::make_shared<FixedPosition>(0, "1.5", "2.5", "3000"));
    int profileUpdates = 0;
    auto updated =
        api::ScopedSubscription::Event("my_profile/user_data/updated", [&] { ++profileUpdates; });

    uploader().Start();

    // Each id is prefixed with a letter for its kind: "a0" of kind 3 becomes "wa0", "x" of kind 9
    // becomes "ux". Keys stand in sorted order within each entry, and a signal of 0 is still
    // written.
    const std::string expected =
        MapEntry("Beacon0", MapEntry("id", "cQuorvane HQ") + MapEntry("sig", "-110") +
                                MapEntry("type", "Test")) +
        MapEntry("Beacon1",
                 MapEntry("id", "wa0") + MapEntry("sig", "7") + MapEntry("type", "WiFi")) +
        MapEntry("Beacon2",
                 MapEntry("id", "wb4") + MapEntry("sig", "-61") + MapEntry("type", "WiFi")) +
        MapEntry("Beacon3", MapEntry("id", "ux") + MapEntry("sig", "0") + MapEntry("type", "BLE")) +
        MapEntry("Loc0", MapEntry("acc", "12") + MapEntry("lat", "53.552898") +
                             MapEntry("lng", "9.992600") + MapEntry("type", "GPS")) +
        MapEntry("Loc1", MapEntry("acc", "1000") + MapEntry("lat", "55.092323") +
                             MapEntry("lng", "1.590558") + MapEntry("type", "Test")) +
        MapEntry("Loc2", MapEntry("acc", "3000") + MapEntry("lat", "1.5") + MapEntry("lng", "2.5") +
                             MapEntry("type", "iPhoneCombo")) +
        MapEntry("v", "1");
    EXPECT_THAT(plsSubmit, ElementsAre(expected));
    EXPECT_EQ(uploader().LastSent(), expected);
    EXPECT_EQ(allRefreshed, 1);
    // The first position read is the user's location now.
    EXPECT_EQ(profileUpdates, 1);
    VX_LOCATIONDATA mine;
    // Must stop the test on failure, since mine is given no values before this call.
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &mine));
    EXPECT_FLOAT_EQ(mine.latitude, 53.552898F);
    EXPECT_FLOAT_EQ(mine.accuracy, 12.0F);
}

TEST_F(LocationUploaderTest, WithNoProviderACycleIsAnnouncedAndSendsNothing) {
    uploader().Start();
    // The announcement marks the end of the refresh, not an upload, so it comes even with nothing
    // to send.
    EXPECT_EQ(allRefreshed, 1);
    passSeconds(90);
    EXPECT_EQ(allRefreshed, 2);
    EXPECT_THAT(plsSubmit, IsEmpty());
    // Outside the automatic modes no cycle runs.
    mode = 1;
    // Long enough for ten cycles of 90 s.
    passSeconds(900);
    EXPECT_EQ(allRefreshed, 2);
}

// Identical data goes again every cycle while the user's location has not changed since the
// last accepted upload, and at most once an hour once it has.
TEST_F(LocationUploaderTest, RepeatedUploadWaitsAnHourOnlyWhenTheLocationChangedSince) {
    addBeacons(std::make_shared<location::TestBeaconProvider>());
    uploader().Start();
    passSeconds(90);
    EXPECT_EQ(plsSubmit.size(), 2U);

    // This is the time of the second upload, 90 s after Start, and the hour is counted from it.
    const fwk::Time lastUpload = uploader().LastUploadTime();
    // Places the location change just after that upload, which is what brings the hourly limit
    // into force.
    uploader().SetLastLocationTime(fwk::Time(lastUpload, 1));
    // 39 cycles end 3510 s after the upload, the next at 3600 s, and the one after at 3690 s is
    // the first past the hour.
    passSeconds(90 * 39);
    EXPECT_EQ(plsSubmit.size(), 2U);
    // 3600 s after the upload is not yet more than an hour.
    passSeconds(90);
    EXPECT_EQ(fwk::Time().Seconds() - lastUpload.Seconds(), 3600);
    EXPECT_EQ(plsSubmit.size(), 2U);
    passSeconds(90);
    EXPECT_EQ(plsSubmit.size(), 3U);
    EXPECT_EQ(plsSubmit[2], plsSubmit[0]);
}

TEST_F(LocationUploaderTest, RefusedUploadIsRememberedNotAndOfferedAgain) {
    addBeacons(std::make_shared<location::TestBeaconProvider>());
    // Makes the submit call report a refusal.
    commandResult = 0;
    uploader().Start();
    EXPECT_TRUE(uploader().LastSent().empty());
    // A refusal must not move the upload time, or the hourly limit would hold back the retry.
    EXPECT_EQ(uploader().LastUploadTime(), fwk::Time(0));
    // Even with a location changed since, the next cycle sends: nothing was remembered.
    uploader().SetLastLocationTime(fwk::Time());
    commandResult = 1;
    passSeconds(90);
    // One entry after two attempts: only the accepted one is recorded.
    EXPECT_EQ(plsSubmit.size(), 1U);
    EXPECT_EQ(uploader().LastUploadTime().Seconds(), kStart + 90);
}

TEST_F(LocationUploaderTest, AttemptsComeAtMostEveryNinetySecondsButStartLiftsTheLimit) {
    addBeacons(std::make_shared<location::TestBeaconProvider>());
    uploader().Start();
    passSeconds(30);
    // Only 30 s after the attempt made by Start, so this tick must not submit.
    uploader().Tick();
    EXPECT_EQ(plsSubmit.size(), 1U);
    uploader().Stop();
    passSeconds(300);
    EXPECT_EQ(plsSubmit.size(), 1U);
    uploader().Start();
    // 330 s have passed since the last attempt, so this upload would be due anyway; the restart
    // after 10 s below is what shows the limit lifted.
    EXPECT_EQ(plsSubmit.size(), 2U);
    passSeconds(10);
    uploader().Stop();
    uploader().Start();
    EXPECT_EQ(plsSubmit.size(), 3U) << "10 s after the last attempt";
}

TEST_F(LocationUploaderTest, RefreshUnderWayHoldsFurtherCyclesAndSurvivesStop) {
    auto gathering = std::make_shared<FixedPosition>(1, "10", "20", "30");
    gathering->gathers = true;
    addPositions(gathering);
    uploader().Start();
    EXPECT_TRUE(uploader().RefreshUnderWay());
    // Ten cycles' worth of time, yet none may begin while the first refresh is still open.
    passSeconds(900);
    EXPECT_THAT(plsSubmit, IsEmpty());
    EXPECT_EQ(allRefreshed, 0);
    // Stop prevents new cycles but does not cancel the open one: its completion still announces
    // and uploads.
    uploader().Stop();
    (void)api::VX_EmitEvent("Location/LPRefreshed", nullptr);
    EXPECT_FALSE(uploader().RefreshUnderWay());
    EXPECT_EQ(allRefreshed, 1);
    EXPECT_EQ(plsSubmit.size(), 1U);
}

TEST_F(LocationUploaderTest, RefreshIdsNeverComeOutZero) {
    // The first cycle uses up the largest value and the counter wraps to 0. The second passes over
    // 0 and takes 1, leaving 2, so the counter moves by two in that one cycle.
    uploader().SetRefreshCounter(std::numeric_limits<std::uint64_t>::max());
    uploader().Start();
    EXPECT_EQ(uploader().RefreshCounter(), 0U);
    passSeconds(90);
    EXPECT_EQ(uploader().RefreshCounter(), 2U);
    EXPECT_EQ(allRefreshed, 2);
}

} // namespace
