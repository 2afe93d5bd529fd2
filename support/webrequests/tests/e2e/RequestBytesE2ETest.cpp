// The bytes of requests on the wire, exactly as the server receives them: a run of requests
// of different kinds one after another, so that nothing one of them asked for (a method, a
// body, a header, HTTP/1.0) leaks into the next, whether or not it shares the connection.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include <string>
#include <vector>

namespace webrequeststest {
namespace {

using namespace webrequests;

using RequestBytes = HttpTest;

struct Case {
    std::string name;
    std::function<void(WRHTTPRequest&)> set;
    std::string path;
    std::string expected; // with "HOST" for the server's address
    // Where the server got it: the connection (from 1) and the place on it (from 1).
    int connection = 0;
    int sequence = 0;
};

std::string withHost(std::string text, const std::string& host) {
    for (std::size_t at = text.find("HOST"); at != std::string::npos;
         at = text.find("HOST", at + host.size())) {
        text.replace(at, 4, host);
    }
    return text;
}

TEST_F(RequestBytes, EachRequestGoesOnTheWireAsItWasAskedFor) {
    const auto body = [](WRHTTPRequest& r, const std::string& text) {
        r.appendPostData(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    const std::vector<Case> cases = {
        {"plain GET", [](WRHTTPRequest&) {}, "/r?a=1",
         "GET /r?a=1 HTTP/1.1\r\nHost: HOST\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\n",
         1, 1},
        {"HEAD", [](WRHTTPRequest& r) { r.setRequestMethod("HEAD"); }, "/r",
         "HEAD /r HTTP/1.1\r\nHost: HOST\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\n",
         1, 2},
        {"headers of the caller",
         [](WRHTTPRequest& r) {
             r.setAllowCompressedResponse(false);
             r.addRequestHeader("Accept", "text/plain");
             r.addRequestHeader("X-Empty", "");
             r.addRequestHeader("X-Broken", "first\r\nsecond");
             r.addRequestHeader("Bad Name", "dropped");
         },
         "/r?b=%20x",
         "GET /r?b=%20x HTTP/1.1\r\nHost: HOST\r\nAccept: text/plain\r\nX-Empty:\r\n"
         "X-Broken: first\r\nUser-Agent: Pinned/1.0\r\n\r\n",
         1, 3},
        {"PUT with a body",
         [&](WRHTTPRequest& r) {
             r.setRequestMethod("PUT");
             body(r, "put body");
         },
         "/echo",
         "PUT /echo HTTP/1.1\r\nHost: HOST\r\nContent-Length: 8\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\nput body",
         2, 1},
        {"DELETE", [](WRHTTPRequest& r) { r.setRequestMethod("DELETE"); }, "/r",
         "DELETE /r HTTP/1.1\r\nHost: HOST\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\n",
         1, 4},
        {"HTTP/1.0", [](WRHTTPRequest& r) { r.setUseHTTPVersionOne(true); }, "/r",
         "GET /r HTTP/1.0\r\nHost: HOST\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\n",
         1, 5},
        {"POST", [&](WRHTTPRequest& r) { body(r, "a=1&b=2"); }, "/echo",
         "POST /echo HTTP/1.1\r\nHost: HOST\r\nContent-Length: 7\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\na=1&b=2",
         3, 1},
        // After an HTTP/1.0 exchange and a POST, neither of whose connections is kept.
        {"plain GET again", [](WRHTTPRequest&) {}, "/r?a=2",
         "GET /r?a=2 HTTP/1.1\r\nHost: HOST\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\n",
         4, 1},
        {"and again", [](WRHTTPRequest&) {}, "/r?a=3",
         "GET /r?a=3 HTTP/1.1\r\nHost: HOST\r\nUser-Agent: Pinned/1.0\r\n"
         "Accept-Encoding: gzip\r\n\r\n",
         4, 2},
    };
    const std::string host = "127.0.0.1:" + std::to_string(server_.port());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto made = request(c.path);
        made->setUserAgentString("Pinned/1.0");
        c.set(*made);
        ASSERT_TRUE(run(made));
        const HttpServerProcess::Received received = server_.request(static_cast<int>(i));
        EXPECT_EQ(received.raw, withHost(c.expected, host));
        EXPECT_EQ(received.connection, c.connection);
        EXPECT_EQ(received.sequence, c.sequence);
    }
    EXPECT_EQ(recorder_.failed, 0);
}

} // namespace
} // namespace webrequeststest
