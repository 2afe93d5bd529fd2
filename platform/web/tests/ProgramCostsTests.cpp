#include "platform/web/RendererWatchdog.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// The growth is the memory now less the lowest of the window: a slow rise over hours never
// counts, a fast one does, and memory given back lowers the ground.
TEST(ProgramCosts, GrowthIsMeasuredFromTheLowestOfTheWindow) {
    std::int64_t memory = 300 * kMiB;
    web::ProgramCosts costs([&memory] { return memory; });
    EXPECT_EQ(costs.growth(0, 10000), 0);
    memory = 500 * kMiB;
    EXPECT_EQ(costs.growth(1000, 10000), 200 * kMiB);
    memory = 250 * kMiB;
    EXPECT_EQ(costs.growth(2000, 10000), 0);
    memory = 900 * kMiB;
    EXPECT_EQ(costs.growth(3000, 10000), 650 * kMiB);
    // Read at most once per 100 ms.
    memory = 1000 * kMiB;
    EXPECT_EQ(costs.growth(3050, 10000), 650 * kMiB);
    // Out of the window, the old ground is forgotten.
    EXPECT_EQ(costs.growth(12500, 10000), 100 * kMiB);
    EXPECT_EQ(costs.growth(14000, 10000), 0);
    memory = 1100 * kMiB;
    costs.restartGrowth();
    EXPECT_EQ(costs.growth(14100, 10000), 0);
    // Unknown memory is no growth.
    web::ProgramCosts unknown([] { return std::int64_t{-1}; });
    EXPECT_EQ(unknown.growth(0, 10000), 0);
}

// The busiest renderer, and only one that spent time, is blamed; a renderer is ended once
// whichever watchdog asks.
TEST(ProgramCosts, TheBusiestIsBlamedAndARendererEndsOnce) {
    web::ProgramCosts costs([] { return std::int64_t{0}; });
    const auto* a = reinterpret_cast<const web::RendererWatchdog*>(0x10);
    const auto* b = reinterpret_cast<const web::RendererWatchdog*>(0x20);
    EXPECT_FALSE(costs.busiest(a, 0));
    costs.report(a, 0);
    EXPECT_FALSE(costs.busiest(a, 0));
    costs.report(b, 300);
    EXPECT_TRUE(costs.busiest(b, 100));
    costs.report(a, 900);
    EXPECT_TRUE(costs.busiest(a, 100));
    EXPECT_FALSE(costs.busiest(b, 100));
    // Another watched renderer whose time is not known yet may be the busier.
    costs.report(b, -1);
    EXPECT_FALSE(costs.busiest(a, 100));
    costs.report(b, 300);
    // Alone, but hardly busy: not blamed.
    costs.forget(a);
    EXPECT_TRUE(costs.busiest(b, 100));
    EXPECT_FALSE(costs.busiest(b, 1000));

    EXPECT_TRUE(costs.claimEnd(4242));
    EXPECT_TRUE(costs.endedByWatchdog(4242));
    EXPECT_FALSE(costs.claimEnd(4242));
    EXPECT_FALSE(costs.endedByWatchdog(4243));
}

// A process's running time counts all its threads.
TEST(ProgramCosts, ProcessTimeIsReadForEveryThread) {
    volatile std::uint64_t sum = 0;
    const std::int64_t before = web::RendererWatchdog::processMs(::getpid());
    ASSERT_GE(before, 0);
    while (web::RendererWatchdog::processMs(::getpid()) < before + 30) {
        for (int i = 0; i < 100000; ++i) {
            sum = sum + static_cast<std::uint64_t>(i);
        }
    }
    EXPECT_GE(web::RendererWatchdog::mainThreadMs(::getpid()), 0);
    EXPECT_EQ(web::RendererWatchdog::processMs(0), -1);
}

} // namespace
