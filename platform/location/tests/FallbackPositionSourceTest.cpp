/*
 * Checks a position source that begins with the system's positioning and moves to a replayed log
 * when the system cannot deliver. Two fake factories stand for the two sides, so a test can push
 * fixes or errors into either one and see which was made, started or stopped. The hand-over is
 * tried for a missing service, for an error before the first fix and for silence until a timer
 * runs out. What gets through to the caller collects in two vectors on the fixture, and time moves
 * only when a test advances the fake timers.
 */
#include "platform/location/FallbackPositionSource.h"
#include "platform/location/FakePositionSource.h"
#include "tests/support/Bindings.h"
#include "tests/support/FakeTimerService.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::location::FakePositionSource;
using platform::location::FakePositionSources;
using platform::location::FallbackPositionSources;
using platform::location::PositionError;
using platform::location::PositionFix;
using platform::location::PositionSource;

// The system's sources and the replayed log's, as fakes.
class FallbackPositionSourceTest : public ::testing::Test {
protected:
    // The factory is a temporary, gone before the source is used, so the source may depend on
    // system and log but not on the factory itself.
    std::unique_ptr<PositionSource> make() {
        auto source = FallbackPositionSources(system, log).create();
        source->setUpdateHandler([this](const PositionFix& fix) { fixes.push_back(fix.latitude); });
        source->setErrorHandler([this](PositionError error) { errors.push_back(error); });
        return source;
    }

    qvtest::FakeTimerService timers;
    // Declared after timers so that it is destroyed first, while the service it was given still
    // exists.
    qvtest::ScopedTimers timersBinding{timers};
    FakePositionSources system;
    FakePositionSources log;
    std::vector<double> fixes;
    std::vector<PositionError> errors;
};

TEST_F(FallbackPositionSourceTest, SystemWithServiceIsUsedAndTheLogIsNeverMade) {
    auto source = make();
    source->setDesiredAccuracy(platform::location::kAccuracyKilometer);
    source->startUpdates();
    system.pushToAll(1.0, 0, 5);
    EXPECT_EQ(fixes, (std::vector<double>{1.0}));
    EXPECT_EQ(system.last()->desiredAccuracy(), platform::location::kAccuracyKilometer);
    EXPECT_EQ(log.madeCount(), 0);
    // After a fix, a failure is the caller's to hear.
    system.last()->pushError(PositionError::Closed);
    EXPECT_EQ(errors, (std::vector<PositionError>{PositionError::Closed}));
    EXPECT_EQ(log.madeCount(), 0);
}

TEST_F(FallbackPositionSourceTest, SystemWithoutServiceGivesWayToTheLog) {
    system.setServicesEnabled(false);
    auto source = make();
    // The system has no service here, yet the combined source reports one, because the log can
    // step in.
    EXPECT_TRUE(source->servicesEnabled());
    source->setDesiredAccuracy(platform::location::kAccuracyKilometer);
    source->startUpdates();
    ASSERT_NE(log.last(), nullptr);
    EXPECT_TRUE(log.last()->updating());
    EXPECT_EQ(log.last()->desiredAccuracy(), platform::location::kAccuracyKilometer);
    log.pushToAll(2.0, 0, 5);
    EXPECT_EQ(fixes, (std::vector<double>{2.0}));
    source->stopUpdates();
    EXPECT_FALSE(log.last()->updating());
}

TEST_F(FallbackPositionSourceTest, SystemFailingBeforeItsFirstFixGivesWayWithoutAnError) {
    auto source = make();
    source->startUpdates();
    // Read again after the hand-over, so the system source has to be stopped then but not yet
    // destroyed.
    FakePositionSource* const first = system.last();
    first->pushError(PositionError::AccessDenied);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(first->updating());
    ASSERT_NE(log.last(), nullptr);
    EXPECT_TRUE(log.last()->updating());
    // The stopped system source delivers nothing more; the log does.
    system.pushToAll(1.0, 0, 5);
    log.pushToAll(2.0, 0, 5);
    EXPECT_EQ(fixes, (std::vector<double>{2.0}));
    EXPECT_EQ(log.madeCount(), 1);
}

// A location service that is installed but has nobody to ask never answers: after the
// first-fix time the log takes over. One that answered in time keeps its place.
TEST_F(FallbackPositionSourceTest, SilentSystemGivesWayAfterTheFirstFixTime) {
    auto silent = make();
    silent->startUpdates();
    // The limit is met at exactly 5000: at 4999 there is no log source, and one step later there
    // is.
    timers.advance(4999);
    EXPECT_EQ(log.madeCount(), 0);
    timers.advance(1);
    ASSERT_NE(log.last(), nullptr);
    EXPECT_TRUE(log.last()->updating());
    EXPECT_FALSE(system.live().front()->updating());
    EXPECT_EQ(timers.activeCount(), 0U);

    auto answering = make();
    answering->startUpdates();
    timers.advance(1000);
    system.last()->push(3.0, 0, 5);
    timers.advance(60000);
    // Still the one log source made for the silent case, since the count runs on through the whole
    // test; the fix at 1000 called off the wait.
    EXPECT_EQ(log.madeCount(), 1);
    EXPECT_TRUE(system.last()->updating());
    EXPECT_EQ(timers.activeCount(), 0U);

    // Stopped before the time is up: nothing takes over, nothing waits.
    auto stopped = make();
    stopped->startUpdates();
    stopped->stopUpdates();
    EXPECT_EQ(timers.activeCount(), 0U);
    timers.advance(60000);
    EXPECT_EQ(log.madeCount(), 1);
}

} // namespace
