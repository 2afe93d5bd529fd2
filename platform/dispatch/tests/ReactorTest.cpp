/*
 * Exercises IoSource against a real pipe: the test supplies readiness by writing to or closing one
 * end, and the reactor hands the handler to a serial queue. Sources start out suspended, so a test
 * can finish its setup before calling resume(). Here resume() and cancel() are called inside
 * queue_.sync(), on the same queue that runs the handlers. Handlers report back through promises,
 * which lets the test thread wait for a firing instead of sleeping.
 */
#include "platform/dispatch/Reactor.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Gives each test a fresh pipe, with fds_[0] as the read end and fds_[1] as the write end. Sources
// are locals of the test body, so they are gone before TearDown closes the descriptors.
class ReactorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
    void TearDown() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    int fds_[2] = {-1, -1};
    platform::Reactor reactor_;
    platform::SerialQueue queue_{"reactor-test"};
};

TEST_F(ReactorTest, ReadSourceReportsTheReadableByteCountOnItsQueue) {
    std::promise<std::pair<std::size_t, bool>> fired;
    // The handler needs the source's address, but the lambda is built before the source exists.
    // The pointer is filled in before resume(), so no firing can see it null.
    platform::IoSource* self = nullptr;
    platform::IoSource source(reactor_, fds_[0], platform::IoSource::Kind::Read, queue_,
                              [&](std::size_t count) {
                                  // The handler leaves the bytes in the pipe, so the source stays
                                  // ready. Without suspending it could run again, and a second
                                  // set_value() on the same promise throws.
                                  self->suspend();
                                  fired.set_value({count, queue_.isCurrent()});
                              });
    self = &source;
    ASSERT_EQ(::write(fds_[1], "hello", 5), 5);
    queue_.sync([&] { source.resume(); });
    const auto [count, onQueue] = fired.get_future().get();
    EXPECT_EQ(count, 5U);
    EXPECT_TRUE(onQueue);
    queue_.sync([&] { source.cancel(); });
}

TEST_F(ReactorTest, SuspendedOrCancelledSourceDoesNotFire) {
    std::atomic<int> calls{0};
    platform::IoSource source(reactor_, fds_[0], platform::IoSource::Kind::Read, queue_,
                              [&](std::size_t) { ++calls; });
    ASSERT_EQ(::write(fds_[1], "x", 1), 1);
    // Never resumed: the data waits. Then cancelled after a resume: nothing may start later.
    queue_.sync([&] {
        // Both calls sit in one queue task, so no handler can run on the queue between them.
        source.resume();
        source.cancel();
    });
    std::promise<void> drained;
    // A handler queued before this task would have run by the time it does, so the zero count
    // below is not just a matter of reading too early.
    queue_.async([&] { drained.set_value(); });
    drained.get_future().get();
    queue_.sync([] {});
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(ReactorTest, WriteSourceFiresWhileWritableAndEndOfStreamReadsAsZero) {
    std::promise<void> writable;
    platform::IoSource* writer = nullptr;
    platform::IoSource writeSource(reactor_, fds_[1], platform::IoSource::Kind::Write, queue_,
                                   [&](std::size_t) {
                                       writer->suspend();
                                       writable.set_value();
                                   });
    writer = &writeSource;
    queue_.sync([&] { writeSource.resume(); });
    writable.get_future().get();
    // The watch is cancelled before its descriptor is closed and the number is reused.
    queue_.sync([&] { writeSource.cancel(); });

    ::close(fds_[1]);
    // The copy must come from the read end: another open write end would keep the pipe from
    // reaching end of stream, and the reader below would wait forever.
    fds_[1] = ::dup(fds_[0]); // keeps TearDown simple
    std::promise<std::size_t> eof;
    platform::IoSource* reader = nullptr;
    platform::IoSource readSource(reactor_, fds_[0], platform::IoSource::Kind::Read, queue_,
                                  [&](std::size_t count) {
                                      reader->suspend();
                                      eof.set_value(count);
                                  });
    reader = &readSource;
    queue_.sync([&] { readSource.resume(); });
    EXPECT_EQ(eof.get_future().get(), 0U);
    queue_.sync([&] { readSource.cancel(); });
}

} // namespace
