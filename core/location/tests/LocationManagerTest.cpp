/*
 * Checks the position reporter on fake time: a started reporter takes fixes from a fake source and
 * sends the latest one after 10 seconds, then every 90. Tests push fixes, let seconds pass and
 * count the bodies in plsLoc. The reporter is reached through free functions and outlives a test
 * body, so the test class stops it.
 */
#include "core/location/LocationManager.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiVariables.h"
#include "core/location/tests/LocationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qvtest::MapEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LocationManagerTest : public locationtest::LocationFixture {
protected:
    // Runs before the base fixture's fake clock, timers and sources are destroyed, so no running
    // reporter is left holding them.
    ~LocationManagerTest() override { location::LocationManagerStop(); }

    // The source made last; a test must have called LocationManagerStart before, or there is none
    // to dereference.
    [[nodiscard]] platform::location::FakePositionSource& source() const {
        return *sources_.last();
    }
};

TEST_F(LocationManagerTest, AccuracyIsReportedInClasses) {
    using platform::location::kAccuracyBest;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Classes match exact values, not ranges: 10.0 is reported as 10, while 99.5 and even 5.0 fall
    // to 3000. NaN equals nothing, so it ends there too.
    const struct {
        double horizontal;
        float reported;
    } cases[] = {{kAccuracyBest, 5.0F}, {10.0, 10.0F},   {100.0, 100.0F}, {1000.0, 1000.0F},
                 {65.0, 3000.0F},       {5.0, 3000.0F},  {0.0, 3000.0F},  {3000.0, 3000.0F},
                 {nan, 3000.0F},        {-2.0, 3000.0F}, {99.5, 3000.0F}};
    for (const auto& c : cases) {
        EXPECT_EQ(location::LocationManager::AccuracyClass(c.horizontal), c.reported)
            << c.horizontal;
    }
}

TEST_F(LocationManagerTest, ReportsTenSecondsAfterStartThenEveryNinetySeconds) {
    setConnected(true);
    location::LocationManagerStart();
    EXPECT_TRUE(source().updating());
    EXPECT_EQ(source().desiredAccuracy(), platform::location::kAccuracyKilometer);
    EXPECT_EQ(source().distanceFilter(), 15.0);
    source().push(53.5529, 9.9926, 65.0);
    passSeconds(9);
    EXPECT_THAT(plsLoc, IsEmpty());
    passSeconds(1);
    // The accuracy 65.0 is no class and becomes 3000. Coordinates pass through single precision,
    // which turns 53.5529 into 53.552898.
    EXPECT_THAT(plsLoc, ElementsAre(MapEntry("acc", "3000.000000") + MapEntry("lat", "53.552898") +
                                    MapEntry("lng", "9.992600")));
    // The report is the user's location now too.
    VX_LOCATIONDATA mine;
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(api::MyProfileUserData(), &mine));
    EXPECT_FLOAT_EQ(mine.latitude, 53.5529F);

    source().push(53.5600, 9.9926, platform::location::kAccuracyNearestTenMeters);
    passSeconds(89);
    EXPECT_EQ(plsLoc.size(), 1U);
    passSeconds(1);
    ASSERT_EQ(plsLoc.size(), 2U);
    EXPECT_EQ(plsLoc[1], MapEntry("acc", "10.000000") + MapEntry("lat", "53.560001") +
                             MapEntry("lng", "9.992600"));
    passSeconds(90 * 3);
    EXPECT_EQ(plsLoc.size(), 5U) << "the latest fix again each round";
}

TEST_F(LocationManagerTest, RoundsWithoutConnectionOrFixAreSkippedNotQueued) {
    location::LocationManagerStart();
    passSeconds(10);
    EXPECT_THAT(plsLoc, IsEmpty()) << "no fix";
    source().push(0.0, 0.0, 10.0);
    passSeconds(90);
    EXPECT_THAT(plsLoc, IsEmpty()) << "(0, 0) counts as no fix";
    source().push(1.0, 2.0, 10.0);
    passSeconds(90);
    EXPECT_THAT(plsLoc, IsEmpty()) << "not connected";
    setConnected(true);
    // Rounds fell at 10, 100 and 190 s; connecting does not shift them, so the next is at 280 s.
    passSeconds(89);
    EXPECT_THAT(plsLoc, IsEmpty()) << "nothing was queued";
    passSeconds(1);
    EXPECT_EQ(plsLoc.size(), 1U);
}

TEST_F(LocationManagerTest, StartAgainAfterStopReportsTenSecondsLaterNotAtTheOldPhase) {
    setConnected(true);
    location::LocationManagerStart();
    source().push(1.0, 2.0, 10.0);
    // One report went out at 10 s. The old schedule would send next at 100 s, the restarted one at
    // 60 s.
    passSeconds(50);
    location::LocationManagerStop();
    EXPECT_TRUE(sources_.live().empty());
    location::LocationManagerStart();
    source().push(1.0, 2.0, 10.0);
    passSeconds(9);
    EXPECT_EQ(plsLoc.size(), 1U);
    passSeconds(1);
    EXPECT_EQ(plsLoc.size(), 2U);
}

TEST_F(LocationManagerTest, SecondStartKeepsTheOneReporterThatRuns) {
    setConnected(true);
    location::LocationManagerStart();
    source().push(1.0, 2.0, 10.0);
    passSeconds(5);
    location::LocationManagerStart();
    EXPECT_EQ(sources_.madeCount(), 1);
    // This reaches 190 s, with reports at 10, 100 and 190. Had the second start begun a new
    // schedule at 5 s, only 15 and 105 would have passed.
    passSeconds(5 + 90 * 2);
    EXPECT_EQ(plsLoc.size(), 3U);
    EXPECT_DOUBLE_EQ(location::LocationManagerLatitude(), 1.0);
    EXPECT_DOUBLE_EQ(location::LocationManagerLongitude(), 2.0);
    location::LocationManagerStop();
    EXPECT_EQ(location::LocationManagerLatitude(), 0.0);
    passSeconds(600);
    EXPECT_EQ(plsLoc.size(), 3U);
}

TEST_F(LocationManagerTest, WithoutLocationServiceNothingStartsAndNothingIsReported) {
    setConnected(true);
    sources_.setServicesEnabled(false);
    location::LocationManagerStart();
    // A source object is made even so, but it is not told to update.
    EXPECT_FALSE(source().updating());
    source().push(1.0, 2.0, 10.0);
    passSeconds(600);
    EXPECT_THAT(plsLoc, IsEmpty());
    EXPECT_EQ(timers_.activeCount(), 0U);
}

} // namespace
