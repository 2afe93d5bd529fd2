// The download cache with real responses (store, answer, revalidate with 304, fall back on
// failure), form posts as the server receives them, and a network queue of requests.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "support/webrequests/WRDownloadCache.h"
#include "support/webrequests/WRFormDataRequest.h"
#include "support/webrequests/WRNetworkQueue.h"
#include "tests/support/TempFolder.h"

#include <fstream>

namespace webrequeststest {
namespace {

using namespace webrequests;

// folder_ is declared before cache_, so the cache is destroyed first, while its storage folder
// still exists. Keep that order if members are added.
class Cache : public HttpTest {
protected:
    Cache() { cache_.setStoragePath(folder_.path() + "/cache"); }

    // Hands the request a raw pointer to cache_, so the request must not use it after the fixture
    // is gone. The lifetime of 86400 seconds is 24 * 60 * 60, one day, so entries stay fresh for a
    // whole test unless the caller sets another value before running the request.
    std::shared_ptr<WRHTTPRequest> cached(std::string_view path, int policy = 0) {
        auto req = WRHTTPRequest::requestWithURL(url(path), &cache_, policy);
        req->setSecondsToCache(86400);
        return req;
    }

    qvtest::TempFolder folder_;
    WRDownloadCache cache_;
};

TEST_F(Cache, AStoredResponseAnswersTheNextRequestWithoutTheNetwork) {
    auto first = cached("/r?body=listing&header=Content-Type:application/json");
    ASSERT_TRUE(run(first));
    EXPECT_FALSE(first->didUseCachedResponse());
    auto second = cached("/r?body=listing&header=Content-Type:application/json");
    ASSERT_TRUE(run(second));
    EXPECT_TRUE(second->didUseCachedResponse());
    EXPECT_EQ(second->responseString(), "listing");
    EXPECT_EQ(second->responseStatusCode(), 200);
    // The count is the proof: two runs, one request at the server. Both still report to the
    // delegate, so finished reaches 2 below even though the second answer came from the cache.
    EXPECT_EQ(server_.requestCount(), 1);
    EXPECT_EQ(recorder_.finished, 2);

    // Dropping the entry sends the next one to the server again.
    cache_.removeCachedDataForURL(url("/r?body=listing&header=Content-Type:application/json"));
    ASSERT_TRUE(run(cached("/r?body=listing&header=Content-Type:application/json")));
    EXPECT_EQ(server_.requestCount(), 2);
}

// The first run fills the cache from a compressed answer. The second must hand out plain text and
// also report itself as uncompressed, since a caller that saw the flag set would try to unpack the
// body again.
TEST_F(Cache, AGzipResponseIsServedDecodedFromTheCache) {
    ASSERT_TRUE(run(cached("/r?body=packed%20body&gzip=1")));
    auto again = cached("/r?body=packed%20body&gzip=1");
    ASSERT_TRUE(run(again));
    EXPECT_TRUE(again->didUseCachedResponse());
    EXPECT_FALSE(again->isResponseCompressed());
    EXPECT_EQ(again->responseString(), "packed body");
}

TEST_F(Cache, AStaleEntryIsRevalidatedAndA304AnswersFromTheCache) {
    // Expired at once: the next request asks the server with the validators.
    auto first = cached("/etag?cc=max-age%3D0&body=v1");
    // Replaces the day that cached() has just set. The %3D in the path is an escaped equals sign,
    // so the server is asked for a Cache-Control of max-age=0 as well.
    first->setSecondsToCache(0);
    ASSERT_TRUE(run(first));
    auto second = cached("/etag?cc=max-age%3D0&body=v1");
    second->setSecondsToCache(0);
    ASSERT_TRUE(run(second));
    // Index 1 is the second request, as the server counts from 0. The searches below include the
    // line breaks on both sides, so each header has to match as a whole line and not as part of
    // another.
    const std::string revalidation = server_.request(1).raw;
    EXPECT_NE(revalidation.find("\r\nIf-None-Match: \"v1\"\r\n"), std::string::npos);
    EXPECT_NE(revalidation.find("\r\nIf-Modified-Since: Wed, 09 Jun 2021 10:18:14 GMT\r\n"),
              std::string::npos);
    EXPECT_TRUE(second->didUseCachedResponse());
    // The server's own answer to this request was the 304; the caller sees the stored status and
    // body instead, so code that uses the cache needs no special case for 304.
    EXPECT_EQ(second->responseStatusCode(), 200);
    EXPECT_EQ(second->responseString(), "v1");
    EXPECT_FALSE(second->error());

    // The connection went back to the pool after the 304.
    ASSERT_TRUE(run(request("/r")));
    // Index 2 is the plain request just made and index 1 the revalidation. Equal connection
    // numbers show that an answer without a body still leaves the connection usable.
    EXPECT_EQ(server_.request(2).connection, server_.request(1).connection);
}

TEST_F(Cache, AFailedLoadFallsBackToTheCacheWhenAsked) {
    // Nothing listens on port 1; the cache holds an answer for it all the same.
    const QUrl unreachable("http://127.0.0.1:1/saved");
    // The entry is built by hand because no server could have supplied it. Content-Length has to
    // agree with the body: "saved" is 5 bytes.
    WRCacheRequest stored;
    stored.url = unreachable;
    stored.complete = true;
    stored.responseStatusCode = 200;
    stored.responseHeaders = WRHeaders{{"Content-Length", "5"}};
    stored.body = [] { return Bytes{'s', 'a', 'v', 'e', 'd'}; };
    cache_.storeResponse(stored, 0);

    auto failing = WRHTTPRequest::requestWithURL(unreachable, &cache_,
                                                 kWRFallbackToCacheIfLoadFailsCachePolicy);
    // run() returns true for a failed request as well as a finished one, so only the checks that
    // follow tell whether the cache stepped in for the refused connection.
    ASSERT_TRUE(run(failing));
    EXPECT_FALSE(failing->error());
    EXPECT_TRUE(failing->didUseCachedResponse());
    EXPECT_EQ(failing->responseString(), "saved");

    // The counter-test: the same address and the same cache, but a policy that does not read from
    // it. The connection failure now comes through, so the success above was due to the fallback
    // policy.
    auto plain =
        WRHTTPRequest::requestWithURL(unreachable, &cache_, kWRDoNotReadFromCacheCachePolicy);
    ASSERT_TRUE(run(plain));
    EXPECT_EQ(plain->error()->code, kWRConnectionFailureErrorType);
}

// Both requests go through cached(), which asks for a day of storage; the server's no-store has to
// win over that. A stored answer would leave the count at 1.
TEST_F(Cache, NoStoreIsRespected) {
    ASSERT_TRUE(run(cached("/r?body=secret&header=Cache-Control:no-store")));
    ASSERT_TRUE(run(cached("/r?body=secret&header=Cache-Control:no-store")));
    EXPECT_EQ(server_.requestCount(), 2);
}

using Forms = HttpTest;

TEST_F(Forms, AURLEncodedPostReachesTheServerByteForByte) {
    auto form = WRFormDataRequest::requestWithURL(url("/echo"));
    // The value comes first and the key second, so this line produces
    // action=quorvane.group.category.list in the body.
    form->addPostValue("quorvane.group.category.list", std::string("action"));
    form->addPostValue(1234, std::string("user_id"));
    ASSERT_TRUE(run(form));
    const std::string raw = server_.request(0).raw;
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "POST /echo HTTP/1.1");
    EXPECT_NE(raw.find("\r\nContent-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"),
              std::string::npos);
    // The length of the body checked below: 7 for "action=", 28 for its value, 1 for the
    // ampersand, 8 for "user_id=" and 4 for "1234" make 48.
    EXPECT_NE(raw.find("\r\nContent-Length: 48\r\n"), std::string::npos);
    EXPECT_TRUE(raw.ends_with("\r\n\r\naction=quorvane.group.category.list&user_id=1234")) << raw;
    // The /echo path answers with the request exactly as it arrived, so this also checks that the
    // response body survives the way back unchanged.
    EXPECT_EQ(form->responseString(), raw);
}

TEST_F(Forms, AMultipartPostWithAFileIsStreamedAndItsTemporaryFileRemoved) {
    qvtest::TempFolder folder;
    const std::string path = folder.path() + "/photo.jpg";
    const std::string content(300000, 'p');
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the form reads it.
    std::ofstream(path, std::ios::binary) << content;
    auto form = WRFormDataRequest::requestWithURL(url("/echo"));
    // Replaces the part of the boundary that would otherwise vary, so the whole body can be
    // compared with a fixed string.
    form->setBoundaryUniqueText([] { return std::string("FIXED"); });
    form->addPostValue("v", std::string("k"));
    form->addFile(path, "photo");
    ASSERT_TRUE(run(form));
    EXPECT_FALSE(form->error());
    const std::string raw = server_.request(0).raw;
    const std::string expected = "--0xKhTmLbOuNdArY-FIXED\r\n"
                                 "Content-Disposition: form-data; name=\"k\"\r\n\r\nv"
                                 "\r\n--0xKhTmLbOuNdArY-FIXED\r\n"
                                 "Content-Disposition: form-data; name=\"photo\"; "
                                 "filename=\"photo.jpg\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\n" +
                                 content + "\r\n--0xKhTmLbOuNdArY-FIXED--\r\n";
    // The blank line that ends the request headers is part of the comparison, which pins the start
    // of the body as well as its end: nothing may come before the first boundary.
    EXPECT_TRUE(raw.ends_with("\r\n\r\n" + expected));
    EXPECT_FALSE(form->didCreateTemporaryPostDataFile());
    EXPECT_EQ(form->postBodyFilePath(), "");
}

using Queue = HttpTest;

TEST_F(Queue, FinishesOnceAfterItsLastRequest) {
    // The delegate is declared before the queue, so it outlives the local pointer to the queue.
    // queueFinished overrides nothing; it is reached only through the selector set below.
    struct Delegate : WRRequestFinishedDelegate {
        void requestFinished(WRHTTPRequest&) override { ++finished; }
        void queueFinished(WRNetworkQueue&) { ++queueFinishedCount; }
        int finished = 0;
        int queueFinishedCount = 0;
    } delegate;
    auto queue = WRNetworkQueue::queue();
    queue->setDelegate(&delegate);
    queue->setRequestDidFinishSelector(&Delegate::requestFinished);
    queue->setQueueDidFinishSelector(&Delegate::queueFinished);
    queue->setShowAccurateProgress(true);
    for (const char* size : {"1000", "2000", "3000"}) {
        queue->addOperation(request(std::string("/r?size=") + size));
    }
    queue->go();
    ASSERT_TRUE(pumpUntil([&] { return delegate.queueFinishedCount > 0; }));
    // The wait above stops at the first queueFinished call. Pumping once more gives a surplus call
    // the chance to arrive, without which the count of exactly 1 would prove little.
    mainQueue_.pump();
    EXPECT_EQ(delegate.finished, 3);
    EXPECT_EQ(delegate.queueFinishedCount, 1);
    // With accurate progress, a HEAD request learned each size first.
    EXPECT_EQ(queue->totalBytesToDownload(), 6000U);
    EXPECT_EQ(queue->bytesDownloadedSoFar(), 6000U);
    int heads = 0;
    // Three HEAD and three GET requests make six. Their order is left open because the queue may
    // interleave them, so the loop counts methods and does not look at positions.
    for (int i = 0; i < 6; ++i) {
        heads += server_.request(i).raw.starts_with("HEAD ") ? 1 : 0;
    }
    EXPECT_EQ(heads, 3);
}

} // namespace
} // namespace webrequeststest
