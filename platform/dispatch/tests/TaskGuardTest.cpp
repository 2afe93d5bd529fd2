/*
 * Checks that an exception escaping a task is caught and reported while whatever ran the task
 * carries on. The first test calls runGuarded directly; the others throw from a queue task, a
 * group task, a clock deadline and a descriptor handler. Each test creates a TaskFailures object
 * before the work starts, then reads from it where the failure happened and what was thrown. Waits
 * have a ten-second limit where a promise is involved, so a stalled runner fails the test instead
 * of hanging it.
 */
#include "platform/dispatch/TaskGuard.h"
#include "platform/dispatch/DispatchClock.h"
#include "platform/dispatch/Group.h"
#include "platform/dispatch/Reactor.h"
#include "platform/dispatch/SerialQueue.h"
#include "tests/support/TaskFailures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

// What the standard library throws when code meets input it did not expect.
void constructFromNull() {
    // volatile keeps the compiler from seeing that the pointer is null, so the string constructor
    // meets it at run time.
    const char* volatile name = nullptr;
    const std::string text(name);
    (void)text;
}
void readPastTheEnd() {
    const std::vector<int> values;
    (void)values.at(3);
}

TEST(TaskGuardTest, DescribesTheExceptionByTypeAndText) {
    const testsupport::TaskFailures failures;
    EXPECT_FALSE(platform::runGuarded(constructFromNull, "building a name"));
    // Throws something not derived from std::exception. It has no what() text, so its report
    // consists of the type name alone, "int".
    EXPECT_FALSE(platform::runGuarded([] { throw 7; }, "counting"));
    EXPECT_TRUE(platform::runGuarded([] {}, "nothing"));
    const auto reports = failures.reports();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].where, "building a name");
    // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
    // library's own message text open.
    EXPECT_EQ(reports[0].what.rfind("std::logic_error: ", 0), 0U) << reports[0].what;
    EXPECT_EQ(reports[1].where, "counting");
    EXPECT_EQ(reports[1].what, "int");
}

TEST(TaskGuardTest, AQueuedTaskThatThrowsFailsAloneAndTheQueueGoesOn) {
    const testsupport::TaskFailures failures;
    platform::SerialQueue queue("guarded");
    std::promise<void> after;
    queue.async(constructFromNull);
    queue.async(readPastTheEnd);
    // Runs after both throwing tasks, so its promise being set shows that the queue outlived them
    // and that their reports can be read.
    queue.async([&] { after.set_value(); });
    ASSERT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto reports = failures.reports();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].where, "a task of the queue \"guarded\"");
    EXPECT_NE(reports[1].what.find("out_of_range"), std::string::npos) << reports[1].what;
    // sync() still hands the exception to its caller, who can handle it.
    EXPECT_THROW(queue.sync(readPastTheEnd), std::out_of_range);
}

TEST(TaskGuardTest, AGroupTaskThatThrowsStillLeavesTheGroup) {
    const testsupport::TaskFailures failures;
    platform::SerialQueue queue("group");
    platform::Group group;
    group.async(queue, constructFromNull);
    // If the exception skipped the leave step, the group would never become empty and this would
    // time out and return false.
    EXPECT_TRUE(group.waitFor(std::chrono::seconds(10)));
    EXPECT_TRUE(failures.waitFor(1));
}

TEST(TaskGuardTest, ADeadlineThatThrowsLeavesTheClockServingTheOthers) {
    const testsupport::TaskFailures failures;
    // Due 1 ms after the throwing deadline, the second callback can run only if the clock survived
    // the first.
    platform::DispatchClock& clock = platform::systemDispatchClock();
    std::promise<void> later;
    (void)clock.schedule(clock.now(), readPastTheEnd);
    (void)clock.schedule(clock.now() + std::chrono::milliseconds(1), [&] { later.set_value(); });
    ASSERT_EQ(later.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(failures.reports().size(), 1U);
    EXPECT_EQ(failures.reports()[0].where, "a deadline of the dispatch clock");
}

TEST(TaskGuardTest, AWatchWhoseHandlerThrowsWaitsUntilItIsResumed) {
    const testsupport::TaskFailures failures;
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    platform::Reactor reactor;
    platform::SerialQueue queue("watch");
    std::atomic<int> calls{0};
    std::promise<std::size_t> readAtLast;
    platform::IoSource* self = nullptr;
    platform::IoSource source(reactor, fds[0], platform::IoSource::Kind::Read, queue,
                              [&](std::size_t count) {
                                  // The first call throws before it reads or suspends, so the
                                  // three bytes stay in the pipe. The second call drains them,
                                  // suspends the source and reports the count.
                                  if (++calls == 1) {
                                      readPastTheEnd();
                                  }
                                  char bytes[8];
                                  (void)!::read(fds[0], bytes, sizeof bytes);
                                  self->suspend();
                                  readAtLast.set_value(count);
                              });
    self = &source;
    ASSERT_EQ(::write(fds[1], "abc", 3), 3);
    queue.sync([&] { source.resume(); });
    // The second resume() must come after the failure has been reported; otherwise it could arrive
    // before the first call had thrown.
    ASSERT_TRUE(failures.waitFor(1));
    EXPECT_EQ(failures.reports()[0].where, "the handler of a descriptor watch");
    // Its owner takes it up again: the bytes are still there.
    queue.sync([&] { source.resume(); });
    auto result = readAtLast.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), 3U);
    // Exactly two calls: one per resume(), with no retry in between although the pipe stayed
    // readable.
    EXPECT_EQ(calls.load(), 2);
    queue.sync([&] { source.cancel(); });
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
