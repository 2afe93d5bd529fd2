// What a server sends never ends the program: a charset the decoder knows without a name,
// and any exception from the library under a request on the request thread, fail (or leave
// unchanged) that one request while the thread goes on serving the next.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "support/webrequests/WRCacheDelegate.h"
#include "support/webrequests/WRHTTPRequest.h"

#include "tests/support/TaskFailures.h"

#include <stdexcept>
#include <vector>

namespace webrequeststest {
namespace {

using namespace webrequests;

using ServerInput = HttpTest;

// "café" in UTF-8 under a "Content-Type" that names a Thai set without a standard name.
constexpr const char* kThaiPath =
    "/r?body=caf%C3%A9&header=Content-Type:text/html;%20charset=iso-8859-11";

TEST_F(ServerInput, ACharsetKnownWithoutANameIsReadAsTheDefaultEncoding) {
    const testsupport::TaskFailures failures;
    auto thai = request(kThaiPath);
    ASSERT_TRUE(run(thai));
    EXPECT_EQ(recorder_.finished, 1);
    EXPECT_FALSE(thai->error());
    EXPECT_EQ(thai->responseStatusCode(), 200);
    EXPECT_EQ(thai->responseEncoding(), kWRISOLatin1Encoding);
    EXPECT_EQ(thai->responseString(), "caf\xc3\x83\xc2\xa9");
    EXPECT_TRUE(failures.reports().empty());

    // The same answer to a synchronous request, on this thread.
    auto again = request(kThaiPath);
    again->startSynchronous();
    EXPECT_FALSE(again->error());
    EXPECT_EQ(again->responseEncoding(), kWRISOLatin1Encoding);

    // The request thread still serves.
    auto next = request("/r?body=next");
    ASSERT_TRUE(run(next));
    EXPECT_EQ(next->responseString(), "next");
}

// A response cache that lets the standard library's exception out at one chosen step.
class ThrowingCache final : public WRCacheDelegate {
public:
    enum class Step { Ask, Store };
    explicit ThrowingCache(Step step) : step_(step) {}

    int defaultCachePolicy() override { return kWRUseDefaultCachePolicy; }
    void removeCachedDataForRequest(WRHTTPRequest&) override {}
    void updateExpiryForRequest(WRHTTPRequest&, double) override {}
    std::optional<WRHeaders> cachedResponseHeadersForURL(const QUrl&) override { return {}; }
    std::optional<Bytes> cachedResponseDataForURL(const QUrl&) override { return {}; }
    std::optional<std::string> pathToCachedResponseDataForURL(const QUrl&) override { return {}; }
    std::optional<std::string> pathToCachedResponseHeadersForURL(const QUrl&) override {
        return {};
    }
    void storeResponseForRequest(WRHTTPRequest&, double) override {
        if (step_ == Step::Store) {
            (void)std::vector<int>().at(1);
        }
    }
    bool canUseCachedDataForRequest(WRHTTPRequest&) override {
        if (step_ == Step::Ask) {
            const char* volatile missing = nullptr;
            return !std::string(missing).empty();
        }
        return false;
    }
    void clearCachedResponsesForStoragePolicy(int) override {}

private:
    Step step_;
};

TEST_F(ServerInput, AnExceptionUnderARequestFailsItWithCodeTenAndTheThreadGoesOn) {
    struct Case {
        ThrowingCache::Step step;
        const char* type;
        const char* doing;
    };
    const Case cases[] = {
        {ThrowingCache::Step::Ask, "std::logic_error", "(starting)"},
        {ThrowingCache::Step::Store, "std::out_of_range", "(reading the response)"},
    };
    int failed = 0;
    for (const Case& c : cases) {
        const testsupport::TaskFailures failures;
        ThrowingCache cache(c.step);
        auto req = request("/r?body=cached");
        req->setDownloadCache(&cache);
        ASSERT_TRUE(run(req)) << c.type;
        ++failed;
        EXPECT_EQ(recorder_.failed, failed) << c.type;
        ASSERT_TRUE(req->error().has_value()) << c.type;
        EXPECT_EQ(req->error()->code, kWRUnhandledExceptionError);
        EXPECT_EQ(req->error()->description, c.type);
        ASSERT_NE(req->error()->underlying, nullptr);
        EXPECT_NE(req->error()->underlying->description.find(c.type), std::string::npos);
        ASSERT_TRUE(pumpUntil([&] { return req->isFinished(); }));
        // Reported once, with the request and what it was doing.
        const auto reports = failures.reports();
        ASSERT_EQ(reports.size(), 1U) << c.type;
        EXPECT_NE(reports[0].where.find("/r"), std::string::npos) << reports[0].where;
        EXPECT_NE(reports[0].where.find(c.doing), std::string::npos) << reports[0].where;
        EXPECT_EQ(reports[0].what.rfind(c.type, 0), 0U) << reports[0].what;
        req->setDownloadCache(nullptr);

        auto next = request("/r?body=next");
        ASSERT_TRUE(run(next)) << c.type;
        EXPECT_EQ(next->responseString(), "next");
    }
    EXPECT_EQ(recorder_.finished, 2);
}

} // namespace
} // namespace webrequeststest
