/*
 * Raises real signals in the test process and checks their way through the pipe to the callback.
 * Handlers of the test's own are put in first, to show that they stay silent while the object
 * lives and run again after it.
 */
#include "platform/foundation/TerminationSignals.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

volatile sig_atomic_t gEarlierHandlerRan = 0;

extern "C" void earlierHandler(int) {
    gEarlierHandlerRan = 1;
}

// Both signals arrive on the main loop, never inside the handler, in the order they came;
// the handler that was in place before comes back afterwards.
TEST(TerminationSignalsTest, SignalsArriveOnTheMainLoopAndTheEarlierHandlerComesBack) {
    qvtest::testApplication();
    struct sigaction earlier = {};
    earlier.sa_handler = &earlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction before[2] = {};
    ASSERT_EQ(::sigaction(SIGTERM, &earlier, &before[0]), 0);
    ASSERT_EQ(::sigaction(SIGINT, &earlier, &before[1]), 0);
    {
        // Declared before termination, whose callback refers to it, so it is destroyed later.
        std::vector<int> received;
        platform::TerminationSignals termination(
            [&received](int signal) { received.push_back(signal); });
        ASSERT_TRUE(termination.installed());
        // raise() returns only after the handler has run, so SIGTERM's byte is in the pipe before
        // SIGINT's.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_TRUE(received.empty());
        ASSERT_TRUE(qvtest::runEventsUntil([&] { return received.size() == 2; }));
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
        EXPECT_EQ(gEarlierHandlerRan, 0);
    }
    // The block's end has destroyed the object; had the default action come back instead, this
    // would end the test program.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(gEarlierHandlerRan, 1);
    ::sigaction(SIGTERM, &before[0], nullptr);
    ::sigaction(SIGINT, &before[1], nullptr);
}

} // namespace
