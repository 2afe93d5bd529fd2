/*
 * Gives each test a fresh server, a clean library and a recorder that notes the delegate calls.
 * The library keeps its state in shared objects, so it is reset both before and after a test.
 * run() starts a request and pumps the main queue until the recorder has counted one more finish
 * or failure.
 */
#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "support/webrequests/WRBandwidthThrottle.h"
#include "support/webrequests/WRConnectionPool.h"
#include "support/webrequests/WRCookieStore.h"
#include "support/webrequests/WRProxySettings.h"
#include "support/webrequests/WRSessionCookies.h"
#include "support/webrequests/WRSessionCredentials.h"
#include "tests/support/TestApplication.h"

#include <QCoreApplication>

#include <cstdlib>

namespace webrequeststest {

using namespace webrequests;

// A call on the wrong thread sets a flag that later calls do not clear, so a test can check it
// once at the end.
void Recorder::note(const std::string& event) {
    if (std::this_thread::get_id() != mainThread) {
        offMainThread = true;
    }
    events.push_back(event);
}

void Recorder::requestStarted(WRHTTPRequest&) {
    note("started");
}

void Recorder::requestDidReceiveResponseHeaders(WRHTTPRequest&, const WRHeaders&) {
    note("headers");
}

void Recorder::requestRedirected(WRHTTPRequest&) {
    note("redirected");
}

void Recorder::requestFinished(WRHTTPRequest&) {
    note("finished");
    ++finished;
}

void Recorder::requestFailed(WRHTTPRequest&) {
    note("failed");
    ++failed;
}

namespace {

void resetLibrary() {
    WRSessionCredentials::reset();
    WRCookieStore::shared().removeAllCookies();
    WRSessionCookies::setSessionCookies({});
    WRConnectionPool::shared().reset();
    WRBandwidthThrottle::shared().reset();
    // Process-wide defaults that a test may have changed; without this they would carry over into
    // the next one.
    WRHTTPRequest::setDefaultTimeOutSeconds(10.0);
    WRHTTPRequest::setDefaultResponseLimits({});
    WRHTTPRequest::setDefaultCache(nullptr);
    WRSystemProxies::forgetAnswers();
}

} // namespace

HttpTest::HttpTest() {
    // The application object that PAC scripts need; made once, on the test's thread.
    qvtest::testApplication();
    // Proxy settings of the machine running the tests would otherwise send requests past the test
    // server.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy"}) {
        ::unsetenv(name);
    }
    resetLibrary();
    WRCredentialStore::setShared(&credentials_);
    // Only EXPECT works here, as the ASSERT macros return from the function and cannot be used in
    // a constructor.
    EXPECT_TRUE(server_.started()) << "the HTTP test server did not start";
}

HttpTest::~HttpTest() {
    // Let callbacks already on their way arrive while the recorder still lives, then make
    // sure that no request of this test calls into it later.
    mainQueue_.pump();
    for (const std::shared_ptr<WROperation>& operation :
         WRHTTPRequest::sharedQueue().operations()) {
        // Operations that are not requests have no delegates to clear and are passed over.
        if (auto* request = dynamic_cast<WRHTTPRequest*>(operation.get())) {
            request->clearDelegatesAndCancel();
        }
    }
    (void)mainQueue_.pumpUntil([] { return WRHTTPRequest::sharedQueue().operationCount() == 0; },
                               std::chrono::seconds(5));
    // The shared pointer refers to a member of this fixture, so it has to go before the member
    // does.
    WRCredentialStore::setShared(nullptr);
    resetLibrary();
}

QUrl HttpTest::url(std::string_view path) const {
    return QUrl(QString::fromStdString(server_.url(path)));
}

std::shared_ptr<WRHTTPRequest> HttpTest::request(std::string_view path) const {
    return WRHTTPRequest::requestWithURL(url(path));
}

bool HttpTest::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return mainQueue_.pumpUntil(done, limit);
}

// True means that the request ended, not that it succeeded. A request that already has a delegate
// keeps it, and the wait then succeeds only if that delegate leads to the recorder's counters.
bool HttpTest::run(const std::shared_ptr<WRHTTPRequest>& request) {
    if (request->delegate() == nullptr) {
        request->setDelegate(&recorder_);
    }
    // Taken before the start so that no ending is missed; comparing with it lets one test call
    // run() many times.
    const int before = recorder_.finished + recorder_.failed;
    request->startAsynchronous();
    return pumpUntil([&] { return recorder_.finished + recorder_.failed > before; });
}

// Missing bytes and empty bytes both give an empty string.
std::string HttpTest::text(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

} // namespace webrequeststest
