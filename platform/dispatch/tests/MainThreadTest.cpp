#include "platform/dispatch/MainThread.h"

#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A queue whose main thread is whichever the test names.
class NamedMainQueue final : public platform::MainQueue {
public:
    explicit NamedMainQueue(std::thread::id main) : main_(main) {}
    void post(std::function<void()> /*task*/) override {}
    [[nodiscard]] bool isMainThread() const override { return std::this_thread::get_id() == main_; }

private:
    std::thread::id main_;
};

// A queue that says "no" until told otherwise, as the Qt queue does before its application
// exists.
class LateMainQueue final : public platform::MainQueue {
public:
    void post(std::function<void()> /*task*/) override {}
    [[nodiscard]] bool isMainThread() const override { return ready; }
    bool ready = false;
};

class MainThreadTest : public ::testing::Test {
protected:
    MainThreadTest() { ::testing::FLAGS_gtest_death_test_style = "threadsafe"; }
    ~MainThreadTest() override { platform::bindMainQueue(nullptr); }
};

void mainThreadOnly() {
    QV_ASSERT_MAIN_THREAD();
}

TEST_F(MainThreadTest, TheBoundQueueSaysWhichThreadIsMain) {
    NamedMainQueue here(std::this_thread::get_id());
    platform::bindMainQueue(&here);
    EXPECT_TRUE(platform::isMainThread());
    mainThreadOnly();
    bool otherIsMain = true;
    std::thread([&otherIsMain] { otherIsMain = platform::isMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);

    // Bound to a queue whose main thread is another, this thread is not main any more.
    NamedMainQueue elsewhere{std::thread::id()};
    platform::bindMainQueue(&elsewhere);
    EXPECT_FALSE(platform::isMainThread());
}

TEST_F(MainThreadTest, ANoIsAskedAgainAndAYesHoldsUntilTheNextBind) {
    LateMainQueue late;
    platform::bindMainQueue(&late);
    EXPECT_FALSE(platform::isMainThread());
    late.ready = true;
    EXPECT_TRUE(platform::isMainThread());

    LateMainQueue other;
    platform::bindMainQueue(&other);
    EXPECT_FALSE(platform::isMainThread());
}

TEST_F(MainThreadTest, AMainThreadEntryPointCalledFromAnotherThreadEndsTheProcess) {
    EXPECT_DEATH(
        {
            NamedMainQueue here(std::this_thread::get_id());
            platform::bindMainQueue(&here);
            std::thread(mainThreadOnly).join();
        },
        "mainThreadOnly must run on the main thread");
}

} // namespace
