/*
 * Runs Qt timers on a real event loop and checks repetition, cancelling, earliest firing times and
 * callbacks that throw. Callbacks run only while runEventsUntil turns the loop, so an id assigned
 * from start() is already in place when its callback reads it. Conditions wait for a count of
 * firings and not for a fixed time, which keeps slow machines from failing them.
 */
#include "platform/foundation/QtTimerService.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

TEST(QtTimerServiceTest, RepeatingTimerFiresUntilCancelled) {
    qvtest::testApplication();
    platform::QtTimerService service;
    int fired = 0;
    const platform::TimerId id = service.start(1, [&] { ++fired; });
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return fired >= 3; }));
    service.cancel(id);
    // Taken after cancel(), with no loop turn in between, so one further firing would show as a
    // difference.
    const int atCancel = fired;
    // A short-interval sibling shows the loop kept turning while the cancelled one stayed
    // quiet.
    int sibling = 0;
    const platform::TimerId other = service.start(1, [&] { ++sibling; });
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return sibling >= 3; }));
    service.cancel(other);
    EXPECT_EQ(fired, atCancel);
}

TEST(QtTimerServiceTest, CallbackMayCancelItselfAndStartAnother) {
    qvtest::testApplication();
    platform::QtTimerService service;
    int first = 0;
    int second = 0;
    platform::TimerId secondId = 0;
    platform::TimerId firstId = 0;
    firstId = service.start(1, [&] {
        ++first;
        // The callback goes on using its captures after cancelling itself, so the service has to
        // keep a running callback alive until it returns.
        service.cancel(firstId);
        secondId = service.start(1, [&] { ++second; });
    });
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return second >= 2; }));
    service.cancel(secondId);
    EXPECT_EQ(first, 1);
}

TEST(QtTimerServiceTest, TimersNeverFireBeforeTheirInterval) {
    qvtest::testApplication();
    platform::QtTimerService service;
    using Steady = std::chrono::steady_clock;
    constexpr auto kInterval = std::chrono::milliseconds(200);
    // Started a millisecond apart, their deadlines fall at every phase of the boundaries to
    // which the event loop may round a timer that is allowed to be inexact.
    constexpr int kTimers = 50;
    struct Probe {
        Steady::time_point started;
        Steady::time_point fired;
        platform::TimerId id = 0;
    };
    // Sized once and never grown, because the callbacks hold references to its elements.
    std::vector<Probe> probes(kTimers);
    int done = 0;
    for (Probe& probe : probes) {
        // Waits in a busy loop, without turning the event loop, so the 50 starts spread over at
        // least 50 ms.
        const Steady::time_point next = Steady::now() + std::chrono::milliseconds(1);
        while (Steady::now() < next) {
        }
        // Read before start(), so the measured span includes the call itself and a punctual timer
        // cannot seem early.
        probe.started = Steady::now();
        probe.id = service.start(static_cast<std::uint32_t>(kInterval.count()), [&] {
            probe.fired = Steady::now();
            service.cancel(probe.id);
            ++done;
        });
    }
    // A repeating timer: its n-th firing comes no sooner than n intervals after the start.
    constexpr auto kRepeat = std::chrono::milliseconds(30);
    std::vector<Steady::time_point> ticks;
    const Steady::time_point repeatStart = Steady::now();
    const platform::TimerId repeating = service.start(static_cast<std::uint32_t>(kRepeat.count()),
                                                      [&] { ticks.push_back(Steady::now()); });
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return done == kTimers && ticks.size() >= 5; }));
    service.cancel(repeating);
    for (const Probe& probe : probes) {
        EXPECT_GE(probe.fired - probe.started, kInterval);
    }
    for (std::size_t n = 0; n < ticks.size(); ++n) {
        // Index 0 is the first firing, hence n + 1: the third, at n = 2, may come no sooner than
        // 90 ms after the start. Measuring from the start and not from the tick before allows a
        // late tick to be followed by a shorter gap.
        EXPECT_GE(ticks[n] - repeatStart, kRepeat * static_cast<int>(n + 1)) << n;
    }
}

TEST(QtTimerServiceTest, ACallbackThatThrowsKeepsItsTimerRunning) {
    qvtest::testApplication();
    platform::QtTimerService service;
    int fired = 0;
    const platform::TimerId id = service.start(1, [&] {
        ++fired;
        throw std::runtime_error("from a timer");
    });
    // The second firing is the proof: the first has already thrown by then.
    EXPECT_TRUE(qvtest::runEventsUntil([&] { return fired >= 2; }));
    service.cancel(id);
}

// Covers 0, an id this service has not given out, and an id that is already cancelled.
TEST(QtTimerServiceTest, CancellingUnknownIdsIsHarmless) {
    qvtest::testApplication();
    platform::QtTimerService service;
    service.cancel(0);
    service.cancel(12345);
    const platform::TimerId id = service.start(1000, [] {});
    service.cancel(id);
    service.cancel(id);
}

TEST(QtTimerServiceTest, DefaultServiceRunsOnTheEventLoop) {
    qvtest::testApplication();
    int fired = 0;
    // Relies on no service being bound, so that timers() gives the Qt one.
    const platform::TimerId id = platform::timers().start(1, [&] { ++fired; });
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return fired >= 1; }));
    platform::timers().cancel(id);
}

} // namespace
