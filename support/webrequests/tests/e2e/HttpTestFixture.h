#pragma once

#include "support/webrequests/WRCredentialStore.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "support/webrequests/tests/e2e/HttpServerProcess.h"

#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace webrequeststest {

// Takes every callback a request sends and notes the thread it came on.
class Recorder : public webrequests::WRRequestStartedDelegate,
                 public webrequests::WRRequestHeadersDelegate,
                 public webrequests::WRRequestRedirectedDelegate,
                 public webrequests::WRRequestFinishedDelegate,
                 public webrequests::WRRequestFailedDelegate {
public:
    void requestStarted(webrequests::WRHTTPRequest& request) override;
    void requestDidReceiveResponseHeaders(webrequests::WRHTTPRequest& request,
                                          const webrequests::WRHeaders& headers) override;
    void requestRedirected(webrequests::WRHTTPRequest& request) override;
    void requestFinished(webrequests::WRHTTPRequest& request) override;
    void requestFailed(webrequests::WRHTTPRequest& request) override;

    std::vector<std::string> events;
    int finished = 0;
    int failed = 0;
    bool offMainThread = false;
    std::thread::id mainThread = std::this_thread::get_id();

private:
    void note(const std::string& event);
};

// One HTTP test server per test, a pumpable main queue, no proxy from the environment, and
// the library's process-wide state (sessions, cookies, pool, throttle) reset.
class HttpTest : public ::testing::Test {
protected:
    HttpTest();
    ~HttpTest() override;

    // A request for a path on the plain server.
    [[nodiscard]] std::shared_ptr<webrequests::WRHTTPRequest> request(std::string_view path) const;
    [[nodiscard]] QUrl url(std::string_view path) const;

    // Starts the request asynchronously with the recorder as delegate and pumps the main
    // queue until it has finished or failed; false when it did neither in time.
    bool run(const std::shared_ptr<webrequests::WRHTTPRequest>& request);
    // Pumps until done() holds; false when it did not in time.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

    [[nodiscard]] static std::string text(const std::optional<webrequests::Bytes>& bytes);

    qvtest::PumpableMainQueue mainQueue_;
    qvtest::ScopedMainQueue binding_{mainQueue_};
    qvtest::ScopedEnvironmentVariable httpProxy_{"http_proxy"};
    qvtest::ScopedEnvironmentVariable httpsProxy_{"https_proxy"};
    qvtest::ScopedEnvironmentVariable httpProxyUpper_{"HTTP_PROXY"};
    qvtest::ScopedEnvironmentVariable httpsProxyUpper_{"HTTPS_PROXY"};
    qvtest::ScopedEnvironmentVariable allProxy_{"all_proxy"};
    qvtest::ScopedEnvironmentVariable allProxyUpper_{"ALL_PROXY"};
    qvtest::ScopedEnvironmentVariable noProxy_{"no_proxy"};
    webrequests::WRMemoryCredentialStore credentials_;
    HttpServerProcess server_;
    Recorder recorder_;
};

} // namespace webrequeststest
