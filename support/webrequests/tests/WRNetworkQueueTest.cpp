// The operation queue underneath (limits, priorities, dependencies, suspension) and the
// network queue's counting, totals and cancel-on-failure, without the network.

#include "support/webrequests/WRNetworkQueue.h"

#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"

#include <gtest/gtest.h>

namespace {

using namespace webrequests;

// An operation that finishes when the test says so.
class Manual final : public WROperation {
public:
    explicit Manual(std::vector<std::string>* log, std::string name)
        : log_(log), name_(std::move(name)) {}
    void start() override {
        executing_ = true;
        log_->push_back(name_);
    }
    void cancel() override { cancelled_ = true; }
    void finish() {
        executing_ = false;
        finished_ = true;
        operationDidFinish();
    }
    [[nodiscard]] bool isExecuting() const override { return executing_; }
    [[nodiscard]] bool isFinished() const override { return finished_; }
    [[nodiscard]] bool isCancelled() const override { return cancelled_; }

private:
    std::vector<std::string>* log_;
    std::string name_;
    bool executing_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
};

TEST(OperationQueue, RunsAtMostItsLimitByPriorityAfterDependencies) {
    std::vector<std::string> started;
    WROperationQueue queue(2);
    queue.setSuspended(true);
    auto a = std::make_shared<Manual>(&started, "a");
    auto b = std::make_shared<Manual>(&started, "b");
    auto c = std::make_shared<Manual>(&started, "c");
    auto urgent = std::make_shared<Manual>(&started, "urgent");
    urgent->setQueuePriority(WROperation::kPriorityVeryHigh);
    b->addDependency(c);
    for (const auto& operation : {a, b, c, urgent}) {
        queue.addOperation(operation);
    }
    EXPECT_TRUE(started.empty());
    queue.setSuspended(false);
    EXPECT_EQ(started, (std::vector<std::string>{"urgent", "a"}));
    a->finish();
    EXPECT_EQ(started, (std::vector<std::string>{"urgent", "a", "c"})); // b waits for c
    c->finish();
    EXPECT_EQ(started, (std::vector<std::string>{"urgent", "a", "c", "b"}));
    EXPECT_EQ(queue.operationCount(), 2U);
    urgent->finish();
    b->finish();
    EXPECT_EQ(queue.operationCount(), 0U);
}

class NetworkQueue : public ::testing::Test {
protected:
    struct Delegate : WRRequestFinishedDelegate, WRRequestFailedDelegate {
        void requestFinished(WRHTTPRequest&) override { ++finished; }
        void requestFailed(WRHTTPRequest&) override { ++failed; }
        void queueFinished(WRNetworkQueue&) { ++queueFinishedCount; }
        int finished = 0;
        int failed = 0;
        int queueFinishedCount = 0;
    };

    NetworkQueue() {
        queue_->setDelegate(&delegate_);
        queue_->setRequestDidFinishSelector(&Delegate::requestFinished);
        queue_->setRequestDidFailSelector(&Delegate::requestFailed);
        queue_->setQueueDidFinishSelector(&Delegate::queueFinished);
    }

    // Requests hold their queue and the queue its requests until they end: let them run
    // (against a port nothing listens on) so that neither outlives the test.
    ~NetworkQueue() override { drain(*queue_); }

    void drain(WRNetworkQueue& queue) {
        queue.go();
        EXPECT_TRUE(main_.pumpUntil([&] { return queue.operationCount() == 0; }));
        main_.pump();
    }

    std::shared_ptr<WRHTTPRequest> add() {
        auto request = WRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:1/"));
        queue_->addOperation(request);
        return request;
    }

    qvtest::PumpableMainQueue main_;
    qvtest::ScopedMainQueue bound_{main_};
    Delegate delegate_;
    std::shared_ptr<WRNetworkQueue> queue_ = WRNetworkQueue::queue();
};

TEST_F(NetworkQueue, RefusesAPlainOperationAndCountsNothingForIt) {
    std::vector<std::string> log;
    EXPECT_THROW(
        {
            try {
                queue_->addOperation(std::make_shared<Manual>(&log, "plain"));
            } catch (const WRException& e) {
                EXPECT_EQ(e.name(), "AttemptToAddInvalidRequest");
                EXPECT_STREQ(e.what(), "Attempted to add an object that was not an WRHTTPRequest "
                                       "to an WRNetworkQueue");
                throw;
            }
        },
        WRException);
    EXPECT_EQ(queue_->requestsCount(), 0);
    EXPECT_TRUE(queue_->isSuspended());
}

TEST_F(NetworkQueue, CountsOneUnitPerRequestWithoutAccurateProgress) {
    auto first = add();
    auto second = add();
    EXPECT_EQ(queue_->requestsCount(), 2);
    EXPECT_EQ(queue_->totalBytesToUpload(), 2U);
    EXPECT_EQ(queue_->totalBytesToDownload(), 2U);
    EXPECT_EQ(first->queue().get(), static_cast<WRObject*>(queue_.get()));
    EXPECT_FALSE(first->shouldResetUploadProgress());
}

TEST_F(NetworkQueue, TellsTheDelegateOnceWhenTheLastRequestIsDone) {
    auto a = add();
    auto b = add();
    auto c = add();
    queue_->requestFinished(*a);
    queue_->requestFinished(*b);
    EXPECT_EQ(delegate_.queueFinishedCount, 0);
    queue_->requestFinished(*c);
    EXPECT_EQ(delegate_.finished, 3);
    EXPECT_EQ(delegate_.queueFinishedCount, 1);
}

TEST_F(NetworkQueue, OneFailureCancelsTheRest) {
    auto a = add();
    auto b = add();
    auto c = add();
    queue_->requestFailed(*a);
    EXPECT_EQ(delegate_.failed, 1);
    ASSERT_TRUE(main_.pumpUntil([&] { return b->isCancelled() && c->isCancelled(); }));
    EXPECT_EQ(queue_->totalBytesToDownload(), 0U);

    auto other = WRNetworkQueue::queue();
    other->setShouldCancelAllRequestsOnFailure(false);
    auto d = WRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:1/"));
    auto e = WRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:1/"));
    other->addOperation(d);
    other->addOperation(e);
    other->requestFailed(*d);
    main_.pump();
    EXPECT_FALSE(e->isCancelled());
    drain(*other);
}

TEST_F(NetworkQueue, AnswersForAuthenticationOnlyWhenItsDelegateDoes) {
    EXPECT_FALSE(WRSelectors::authenticationNeededForRequest().respondsTo(queue_.get()));
    EXPECT_FALSE(WRSelectors::requestWillRedirectToURL().respondsTo(queue_.get()));
    struct Asker : WRAuthenticationDelegate, WRRequestWillRedirectDelegate {
        void authenticationNeededForRequest(WRHTTPRequest&) override {}
        void requestWillRedirectToURL(WRHTTPRequest&, const QUrl&) override {}
    } asker;
    queue_->setDelegate(&asker);
    EXPECT_TRUE(WRSelectors::authenticationNeededForRequest().respondsTo(queue_.get()));
    EXPECT_FALSE(WRSelectors::proxyAuthenticationNeededForRequest().respondsTo(queue_.get()));
    EXPECT_FALSE(WRSelectors::requestWillRedirectToURL().respondsTo(queue_.get()));
    queue_->setRequestWillRedirectSelector(&Asker::requestWillRedirectToURL);
    EXPECT_TRUE(WRSelectors::requestWillRedirectToURL().respondsTo(queue_.get()));
}

TEST_F(NetworkQueue, AddsProgressAndSetsItsIndicator) {
    struct Bar : WRProgressIndicator {
        void setDoubleValue(double v) override { value = v; }
        void setMaxValue(double v) override { maximum = v; }
        double value = -1;
        double maximum = -1;
    } bar;
    queue_->setDownloadProgressDelegate(&bar);
    main_.pump();
    EXPECT_EQ(bar.maximum, 1.0);
    EXPECT_EQ(bar.value, 0.0);
    auto request = add();
    queue_->requestIncrementDownloadSizeBy(*request, 99); // 100 with its unit
    queue_->requestDidReceiveBytes(*request, 25);
    main_.pump();
    EXPECT_EQ(queue_->bytesDownloadedSoFar(), 25U);
    EXPECT_DOUBLE_EQ(bar.value, 0.25);
}

} // namespace
