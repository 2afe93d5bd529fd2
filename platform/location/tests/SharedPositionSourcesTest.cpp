/*
 * Checks that several sources made by one shared factory follow a single device source. Fixes
 * pushed into the fake device fan out to the followers that are running, and each follower records
 * what it sees. The device starts with the first running follower and stops with the last, while
 * the newest fix is kept for latecomers and for lastFix().
 */
#include "platform/location/SharedPositionSources.h"
#include "platform/location/FakePositionSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::location::FakePositionSources;
using platform::location::PositionError;
using platform::location::PositionFix;
using platform::location::PositionSource;
using platform::location::SharedPositionSources;

// The handlers capture this object's address, so a Follower must stay where it was built; after a
// move they would still write to the old one.
struct Follower {
    explicit Follower(SharedPositionSources& sources) : source(sources.create()) {
        source->setUpdateHandler([this](const PositionFix& fix) { seen.push_back(fix.latitude); });
        source->setErrorHandler([this](PositionError) { ++errors; });
    }
    std::unique_ptr<PositionSource> source;
    std::vector<double> seen;
    int errors = 0;
};

TEST(SharedPositionSourcesTest, ALaterSourceStartsWhereTheDeviceIsAndFollowsTheSameFixes) {
    FakePositionSources device;
    SharedPositionSources shared(device);
    Follower plugin(shared);
    plugin.source->startUpdates();
    ASSERT_EQ(device.madeCount(), 1);
    device.last()->push(53.5500, 10.0, 10.0);
    device.last()->push(53.5600, 10.0, 10.0);

    // The sheet opened later: at once where the walk is now, not where it began.
    Follower sheet(shared);
    sheet.source->startUpdates();
    // Nothing was pushed since the start, so the known fix arrives within startUpdates() itself.
    EXPECT_EQ(sheet.seen, std::vector<double>{53.56});
    device.last()->push(53.5700, 10.0, 10.0);
    EXPECT_EQ(sheet.seen, (std::vector<double>{53.56, 53.57}));
    EXPECT_EQ(plugin.seen, (std::vector<double>{53.55, 53.56, 53.57}));
    EXPECT_EQ(device.madeCount(), 1) << "one device source for the whole program";
    EXPECT_EQ(device.last()->startCount(), 1);

    // Errors reach every running source; a stopped one hears nothing more.
    sheet.source->stopUpdates();
    // The plugin still runs, so one follower stopping must not stop the device.
    EXPECT_TRUE(device.last()->updating());
    device.last()->pushError(PositionError::Unknown);
    device.last()->push(53.5800, 10.0, 10.0);
    EXPECT_EQ(plugin.errors, 1);
    EXPECT_EQ(sheet.errors, 0);
    EXPECT_EQ(sheet.seen.size(), 2u);

    // The device stops with the last running source, and a destroyed one lets go of it.
    plugin.source.reset();
    EXPECT_FALSE(device.last()->updating());
    // The newest fix outlives the stop of the device.
    EXPECT_EQ(shared.lastFix()->latitude, 53.58);
}

TEST(SharedPositionSourcesTest, EachSourceKeepsItsOwnDistanceFilter) {
    FakePositionSources device;
    SharedPositionSources shared(device);
    Follower fine(shared);
    Follower coarse(shared);
    coarse.source->setDistanceFilter(25.0);
    fine.source->startUpdates();
    coarse.source->startUpdates();
    // 0.0001 degrees of latitude is about 11 metres.
    device.last()->push(50.0, 8.0, 5.0);
    device.last()->push(50.0001, 8.0, 5.0);
    EXPECT_EQ(fine.seen.size(), 2u);
    // The second fix is about 11 m on, under this follower's 25 m. The filter must act per
    // follower: set on the device, it would starve the other one.
    EXPECT_EQ(coarse.seen, std::vector<double>{50.0});
    EXPECT_FALSE(device.last() == nullptr);
    EXPECT_TRUE(shared.create()->servicesEnabled());
}

} // namespace
