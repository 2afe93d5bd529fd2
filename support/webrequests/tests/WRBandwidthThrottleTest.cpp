// The shared bandwidth measurement with a fake clock: read sizes under a limit, when reading
// is held back and for how long, the history of windows, and the body stream's reads.

#include "support/webrequests/WRBandwidthThrottle.h"
#include "support/webrequests/WRInputStream.h"

#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using namespace webrequests;

class Throttle : public ::testing::Test {
protected:
    qvtest::FakeClock clock_{1000000};
    WRBandwidthThrottle throttle_{&clock_};
    const WRDate start_ = 1000000;
};

TEST_F(Throttle, ReadsTakeAQuarterOfWhatIsLeftAndNeverLessThanOneByte) {
    EXPECT_EQ(throttle_.maxReadLength(16384), 16384U); // no limit
    throttle_.setMaxBandwidthPerSecond(1024);
    EXPECT_TRUE(throttle_.isBandwidthThrottled());
    EXPECT_EQ(throttle_.maxReadLength(16384), 256U);
    EXPECT_EQ(throttle_.maxReadLength(100), 100U);
    throttle_.incrementBandwidthUsedInLastSecond(1000);
    EXPECT_EQ(throttle_.maxReadLength(16384), 6U);
    throttle_.incrementBandwidthUsedInLastSecond(100);
    EXPECT_EQ(throttle_.maxReadLength(16384), 1U);
}

TEST_F(Throttle, ReadingWaitsUntilTheExcessHasHadItsTimeAfterTheWindow) {
    throttle_.setMaxBandwidthPerSecond(1024);
    throttle_.measureBandwidthUsage(); // opens the first window
    EXPECT_EQ(throttle_.measurementTime(), start_ + 1);
    EXPECT_EQ(throttle_.wakeUpTime(), std::nullopt);

    throttle_.incrementBandwidthUsedInLastSecond(1024 + 512);
    clock_.advanceMs(500);
    throttle_.measureBandwidthUsage();
    // The excess of 512 bytes takes half a second at 1024 bytes per second.
    EXPECT_EQ(throttle_.wakeUpTime(), start_ + 1.5);

    clock_.advanceMs(700); // the window closes; the wake-up time stays
    throttle_.measureBandwidthUsage();
    EXPECT_EQ(throttle_.bandwidthUsedInLastSecond(), 0U);
    EXPECT_EQ(throttle_.wakeUpTime(), start_ + 1.5);
    EXPECT_EQ(throttle_.averageBandwidthUsedPerSecond(), 1536U);
}

TEST_F(Throttle, QuietWindowsClearTheHistory) {
    for (int second = 0; second < 3; ++second) {
        throttle_.incrementBandwidthUsedInLastSecond(3000);
        throttle_.measureBandwidthUsage();
        clock_.advanceMs(1000);
    }
    EXPECT_EQ(throttle_.averageBandwidthUsedPerSecond(), 3000U);
    throttle_.measureBandwidthUsage(); // a window with nothing in it
    EXPECT_EQ(throttle_.averageBandwidthUsedPerSecond(), 0U);
}

TEST_F(Throttle, AnOldHistoryFallsOutAfterALongPause) {
    throttle_.measureBandwidthUsage();
    for (int second = 0; second < 3; ++second) {
        throttle_.incrementBandwidthUsedInLastSecond(6000);
        clock_.advanceMs(1000);
        throttle_.measureBandwidthUsage();
    }
    EXPECT_EQ(throttle_.averageBandwidthUsedPerSecond(), 4500U); // 0, 6000, 6000, 6000
    throttle_.incrementBandwidthUsedInLastSecond(100);
    clock_.advanceMs(10000); // ten windows nobody measured
    throttle_.measureBandwidthUsage();
    EXPECT_EQ(throttle_.averageBandwidthUsedPerSecond(), 100U);
}

TEST_F(Throttle, UploadsTakeAQuarterOfTheMaximumUntilTheAllowanceIsSpent) {
    throttle_.setMaxBandwidthPerSecond(1024);
    throttle_.measureBandwidthUsage();
    EXPECT_EQ(throttle_.maxUploadReadLength(), 256U);
    throttle_.incrementBandwidthUsedInLastSecond(900);
    EXPECT_EQ(throttle_.maxUploadReadLength(), 124U);
    throttle_.incrementBandwidthUsedInLastSecond(124);
    EXPECT_EQ(throttle_.maxUploadReadLength(), 0U);
    // Held back until the window ends.
    EXPECT_EQ(throttle_.wakeUpTime(), start_ + 1);
}

struct CountingRequest : WRThrottledRequest {
    void performThrottling() override { ++calls; }
    int calls = 0;
};

TEST_F(Throttle, BodyStreamsReadOneByteWhenNothingIsAllowed) {
    throttle_.setMaxBandwidthPerSecond(4);
    throttle_.measureBandwidthUsage();
    throttle_.incrementBandwidthUsedInLastSecond(4);
    auto request = std::make_shared<CountingRequest>();
    auto data = std::make_shared<const Bytes>(Bytes{'a', 'b', 'c'});
    auto stream = WRInputStream::inputStreamWithData(data, request, &throttle_);
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(request->calls, 1);
    EXPECT_EQ(throttle_.bandwidthUsedInLastSecond(), 5U);

    throttle_.setMaxBandwidthPerSecond(0);
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 2);
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(stream->rewind());
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 3);
}

} // namespace
