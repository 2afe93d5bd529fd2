// A request's life against the test server: its callbacks and their thread, cancelling,
// time-outs and their retries, synchronous starts, schemes, gzip bodies and character sets.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "support/webrequests/WRHTTPRequest.h"

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <thread>

namespace webrequeststest {
namespace {

using namespace webrequests;

using RequestLifecycle = HttpTest;

TEST_F(RequestLifecycle, GetReportsStartHeadersAndSuccessOnTheMainThread) {
    auto req = request("/r?body=hello%20world&header=X-Test:yes");
    ASSERT_TRUE(run(req));
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"started", "headers", "finished"}));
    EXPECT_FALSE(recorder_.offMainThread);
    EXPECT_EQ(req->responseStatusCode(), 200);
    EXPECT_EQ(req->responseStatusMessage(), "HTTP/1.1 200 OK");
    EXPECT_EQ(req->responseString(), "hello world");
    EXPECT_EQ(req->responseHeaders()->value("x-test"), "yes");
    EXPECT_EQ(req->contentLength(), 11U);
    EXPECT_FALSE(req->error());
    EXPECT_TRUE(req->isFinished());
    EXPECT_FALSE(req->isExecuting());
}

TEST_F(RequestLifecycle, CallbacksReachTheMainThreadForRequestsStartedElsewhere) {
    auto req = request("/r?body=elsewhere");
    req->setDelegate(&recorder_);
    std::thread starter([req] { req->startAsynchronous(); });
    starter.join();
    ASSERT_TRUE(pumpUntil([&] { return recorder_.finished > 0; }));
    EXPECT_FALSE(recorder_.offMainThread);
    EXPECT_EQ(req->responseString(), "elsewhere");

    // Blocks too.
    bool blockOnMain = false;
    auto second = request("/r?body=block");
    const std::thread::id main = std::this_thread::get_id();
    second->setCompletionBlock([&] { blockOnMain = std::this_thread::get_id() == main; });
    std::thread([second] { second->startAsynchronous(); }).join();
    ASSERT_TRUE(pumpUntil([&] { return second->isFinished(); }));
    mainQueue_.pump();
    EXPECT_TRUE(blockOnMain);
}

TEST_F(RequestLifecycle, CancelReportsCodeFourAndClearDelegatesReportsNothing) {
    auto stalled = request("/r?stall=1");
    stalled->setDelegate(&recorder_);
    stalled->startAsynchronous();
    ASSERT_EQ(server_.request(0).connection, 1);
    stalled->cancel();
    ASSERT_TRUE(pumpUntil([&] { return recorder_.failed == 1; }));
    EXPECT_EQ(stalled->error()->code, kWRRequestCancelledErrorType);
    EXPECT_EQ(stalled->error()->description, "The request was cancelled");
    EXPECT_TRUE(stalled->isCancelled());
    ASSERT_TRUE(pumpUntil([&] { return stalled->isFinished(); }));

    Recorder quiet;
    auto cleared = request("/r?stall=1");
    cleared->setDelegate(&quiet);
    cleared->startAsynchronous();
    ASSERT_EQ(server_.request(1).connection, 2);
    cleared->clearDelegatesAndCancel();
    ASSERT_TRUE(pumpUntil([&] { return cleared->isFinished(); }));
    mainQueue_.pump();
    // Even the start report, still on its way when the delegate went, never arrives.
    EXPECT_TRUE(quiet.events.empty());
    EXPECT_EQ(cleared->error()->code, kWRRequestCancelledErrorType);
}

TEST_F(RequestLifecycle, ARequestCancelledBeforeItStartsDoesNothing) {
    auto req = request("/r");
    req->setDelegate(&recorder_);
    req->cancel();
    ASSERT_TRUE(pumpUntil([&] { return req->isCancelled(); }));
    req->startSynchronous();
    req->startAsynchronous();
    ASSERT_TRUE(pumpUntil([&] { return req->isFinished(); }));
    EXPECT_EQ(server_.requestCount(), 0);
    EXPECT_EQ(recorder_.failed, 1); // the cancellation itself, nothing after it
}

TEST_F(RequestLifecycle, TimesOutWithCodeTwoAfterItsRetries) {
    auto req = request("/r?stall=1");
    // Long enough for every attempt to reach the server on a busy machine.
    req->setTimeOutSeconds(1.0);
    req->setNumberOfTimesToRetryOnTimeout(2);
    ASSERT_TRUE(run(req));
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->code, kWRRequestTimedOutErrorType);
    EXPECT_EQ(req->error()->description, "The request timed out");
    EXPECT_EQ(req->retryCount(), 2);
    EXPECT_EQ(server_.command("WAITREQUESTS 5000 3"), "OK 3");
}

TEST_F(RequestLifecycle, ABodyThatStallsTimesOutToo) {
    auto req = request("/r?stall=1");
    const std::string body = "field=value";
    req->appendPostData(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    req->setTimeOutSeconds(0.3);
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->error()->code, kWRRequestTimedOutErrorType);
    EXPECT_EQ(req->requestMethod(), "POST");
}

TEST_F(RequestLifecycle, SynchronousRequestsRunOnTheCallersThread) {
    auto req = request("/r?body=now");
    req->setDelegate(&recorder_);
    req->startSynchronous();
    // On the main thread the callbacks came at once, without pumping.
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"started", "headers", "finished"}));
    EXPECT_EQ(req->responseString(), "now");
    EXPECT_TRUE(req->isSynchronous());
    EXPECT_FALSE(req->inProgress());
}

TEST_F(RequestLifecycle, OnlyHttpAndHttpsAreSpoken) {
    auto ftp = WRHTTPRequest::requestWithURL(QUrl("ftp://127.0.0.1/file"));
    ASSERT_TRUE(run(ftp));
    EXPECT_EQ(ftp->error()->code, kWRUnableToCreateRequestErrorType);
    EXPECT_EQ(ftp->error()->description, "Unable to create request (bad url?)");

    auto redirected = request("/r?status=302&header=Location:file:///etc/passwd");
    ASSERT_TRUE(run(redirected));
    ASSERT_TRUE(redirected->error());
    EXPECT_EQ(redirected->error()->code, kWRUnableToCreateRequestErrorType);
    EXPECT_EQ(server_.requestCount(), 1);
}

TEST_F(RequestLifecycle, GzipBodiesAreKeptCompressedAndInflatedOnDemand) {
    auto waiting = request("/r?body=squeezed%20text&gzip=1&chunked=1");
    ASSERT_TRUE(run(waiting));
    EXPECT_TRUE(waiting->isResponseCompressed());
    const std::optional<Bytes> raw = waiting->rawResponseData();
    ASSERT_TRUE(raw && raw->size() > 2);
    EXPECT_EQ((*raw)[0], 0x1f);
    EXPECT_EQ((*raw)[1], 0x8b);
    EXPECT_EQ(waiting->responseString(), "squeezed text");
    EXPECT_NE(server_.request(0).raw.find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos);

    auto eager = request("/r?size=100000&gzip=1");
    eager->setShouldWaitToInflateCompressedResponses(false);
    ASSERT_TRUE(run(eager));
    ASSERT_TRUE(eager->rawResponseData());
    EXPECT_EQ(eager->rawResponseData()->size(), 100000U);
    EXPECT_EQ(eager->responseString()->substr(0, 12), "012345678901");
}

TEST_F(RequestLifecycle, BodiesHeldInMemoryStayWithinTheirLimits) {
    WRResponseLimits limits;
    limits.bodyInMemory = 100000;
    limits.inflatedBody = 1000000;
    struct Case {
        const char* path;
        bool waitToInflate;
        long long failure; // 0: succeeds
    };
    const Case cases[] = {
        {"/r?size=100000", true, 0},
        {"/r?size=100001", true, kWRConnectionFailureErrorType},
        {"/r?size=100001&chunked=1", true, kWRConnectionFailureErrorType},
        // A few kibibytes on the wire that inflate a thousandfold.
        {"/r?size=1000000&gzip=1", true, 0},
        {"/r?size=1000001&gzip=1", true, kWRCompressionErrorCode},
        {"/r?size=1000001&gzip=1", false, kWRCompressionErrorCode},
        // Inflated while arriving, the inflated bytes are the body kept.
        {"/r?size=100001&gzip=1", false, kWRConnectionFailureErrorType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << (c.waitToInflate ? "" : " inflating"));
        auto req = request(c.path);
        req->setResponseLimits(limits);
        req->setShouldWaitToInflateCompressedResponses(c.waitToInflate);
        ASSERT_TRUE(run(req));
        if (c.failure == 0) {
            EXPECT_FALSE(req->error());
            EXPECT_TRUE(req->responseData());
            continue;
        }
        ASSERT_TRUE(req->error());
        EXPECT_EQ(req->error()->domain, kWRHTTPRequestErrorDomain);
        EXPECT_EQ(req->error()->code, c.failure) << req->error()->description;
        // What was read before the failure stays, within the bound.
        if (const std::optional<Bytes> data = req->responseData()) {
            EXPECT_LE(data->size(), limits.bodyInMemory);
        }
    }
    EXPECT_EQ(WRHTTPRequest::requestWithURL(url("/r"))->responseLimits(), WRResponseLimits{});
}

TEST_F(RequestLifecycle, ADownloadToAFileIsNotBoundByTheMemoryLimits) {
    qvtest::TempFolder folder;
    WRResponseLimits limits;
    limits.bodyInMemory = 1000;
    limits.inflatedBody = 1000;
    WRHTTPRequest::setDefaultResponseLimits(limits);
    for (const char* path : {"/r?size=200000", "/r?size=200000&gzip=1"}) {
        SCOPED_TRACE(path);
        auto req = request(path);
        EXPECT_EQ(req->responseLimits(), limits);
        req->setDownloadDestinationPath(folder.path() + "/download");
        ASSERT_TRUE(run(req));
        EXPECT_FALSE(req->error());
        EXPECT_EQ(std::filesystem::file_size(folder.path() + "/download"), 200000U);
    }
    WRHTTPRequest::setDefaultResponseLimits({});
}

TEST_F(RequestLifecycle, CharacterSetsComeFromTheContentType) {
    // "café" as UTF-8 and as ISO Latin 1.
    auto utf8 = request("/r?body=caf%C3%A9&header=Content-Type:text/html;%20charset=utf-8");
    ASSERT_TRUE(run(utf8));
    EXPECT_EQ(utf8->responseEncoding(), "UTF-8");
    EXPECT_EQ(utf8->responseString(), "caf\xc3\xa9");

    auto latin = request("/r?body=caf%C3%A9&header=Content-Type:text/html");
    ASSERT_TRUE(run(latin));
    EXPECT_EQ(latin->responseEncoding(), kWRISOLatin1Encoding);
    // Read as ISO Latin 1, the two UTF-8 bytes become two characters.
    EXPECT_EQ(latin->responseString(), "caf\xc3\x83\xc2\xa9");
}

} // namespace
} // namespace webrequeststest
