// Progress reports and bandwidth throttling, with a clock the test moves.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "tests/support/FakeClock.h"

#include <numeric>

namespace webrequeststest {
namespace {

using namespace webrequests;

struct Bar : WRProgressIndicator {
    void setDoubleValue(double v) override { values.push_back(v); }
    void setMaxValue(double v) override { maximum = v; }
    std::vector<double> values;
    double maximum = 0;
};

struct Counting : Recorder, WRReceivedBytesDelegate, WRDownloadSizeDelegate {
    void requestDidReceiveBytes(WRHTTPRequest&, long long bytes) override {
        received.push_back(bytes);
    }
    void requestIncrementDownloadSizeBy(WRHTTPRequest&, long long size) override { total += size; }
    std::vector<long long> received;
    long long total = 0;
};

using Progress = HttpTest;

TEST_F(Progress, AKnownLengthIsReportedInIncrementsThatAddUpToIt) {
    // The queue is kept alive by the request, as a real queue is.
    auto counting = std::make_shared<Counting>();
    Counting& delegate = *counting;
    Bar bar;
    auto req = request("/r?size=300000");
    req->setDelegate(&delegate);
    req->setQueue(counting);
    req->setDownloadProgressDelegate(&bar);
    req->startAsynchronous();
    ASSERT_TRUE(pumpUntil([&] { return delegate.finished > 0; }));
    mainQueue_.pump();
    EXPECT_EQ(bar.maximum, 1.0);
    ASSERT_FALSE(bar.values.empty());
    EXPECT_EQ(bar.values.front(), 0.0);
    EXPECT_EQ(bar.values.back(), 1.0);
    // The queue hears the size and every increment.
    EXPECT_EQ(delegate.total, 300000);
    EXPECT_EQ(std::accumulate(delegate.received.begin(), delegate.received.end(), 0LL), 300000);
}

TEST_F(Progress, OneUnitProgressReportsOnceAtTheEnd) {
    auto counting = std::make_shared<Counting>();
    Counting& delegate = *counting;
    auto req = request("/r?size=5000&nolength=1");
    req->setShowAccurateProgress(false);
    req->setQueue(counting);
    ASSERT_TRUE(run(req));
    mainQueue_.pump();
    EXPECT_EQ(delegate.received, std::vector<long long>{1});
    EXPECT_EQ(req->contentLength(), 5000U);
}

TEST_F(Progress, AThrottledDownloadWaitsForTheClock) {
    qvtest::FakeClock clock;
    const qvtest::ScopedClock bound(clock);
    WRHTTPRequest::setMaxBandwidthPerSecond(1024);
    auto counting = std::make_shared<Counting>();
    Counting& delegate = *counting;
    auto req = request("/r?size=4096");
    req->setQueue(counting);
    req->setDelegate(&recorder_);
    req->startAsynchronous();
    ASSERT_TRUE(pumpUntil([&] { return req->totalBytesRead() >= 1024; }));
    // While the clock stands still the allowance is all there is: the first read, counted in
    // the window that the first measurement closes, and one second's worth after it.
    (void)pumpUntil([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_LE(req->totalBytesRead(), 256U + 1025U);
    EXPECT_EQ(recorder_.finished, 0);

    int windows = 0;
    while (recorder_.finished == 0 && windows < 20) {
        const unsigned long long before = req->totalBytesRead();
        clock.advanceMs(1100);
        ++windows;
        ASSERT_TRUE(pumpUntil(
            [&] { return recorder_.finished > 0 || req->totalBytesRead() >= before + 1000; }));
    }
    EXPECT_GE(windows, 3);
    EXPECT_EQ(recorder_.finished, 1);
    EXPECT_EQ(req->responseData()->size(), 4096U);
    mainQueue_.pump();
    EXPECT_EQ(std::accumulate(delegate.received.begin(), delegate.received.end(), 0LL), 4096);
}

} // namespace
} // namespace webrequeststest
