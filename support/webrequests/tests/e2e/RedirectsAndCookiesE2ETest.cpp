// Redirects (the method and body rules, relative locations, the limit, credentials that
// stay behind) and cookies stored and sent, against the test server.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "support/webrequests/WRCookieStore.h"

#include <functional>

namespace webrequeststest {
namespace {

using namespace webrequests;

using Redirects = HttpTest;

void setBody(WRHTTPRequest& request, std::string_view body) {
    request.appendPostData(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

std::string requestLine(const std::string& raw) {
    return raw.substr(0, raw.find("\r\n"));
}

TEST_F(Redirects, MethodAndBodyFollowTheStatusCode) {
    struct Case {
        int status;
        bool rfc2616;
        const char* secondLine;
        bool bodyKept;
    };
    const Case cases[] = {
        {301, false, "GET /echo HTTP/1.1", false}, {302, false, "GET /echo HTTP/1.1", false},
        {303, false, "GET /echo HTTP/1.1", false}, {307, false, "POST /echo HTTP/1.1", true},
        {302, true, "POST /echo HTTP/1.1", true},  {303, true, "GET /echo HTTP/1.1", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << (c.rfc2616 ? " rfc2616" : ""));
        auto req = request("/r?status=" + std::to_string(c.status) + "&header=Location:/echo");
        req->setShouldUseRFC2616RedirectBehaviour(c.rfc2616);
        req->addRequestHeader("Accept", "text/plain");
        req->addRequestHeader("X-Custom", "dropped unless kept");
        setBody(*req, "a=1");
        ASSERT_TRUE(run(req));
        EXPECT_FALSE(req->error());
        EXPECT_EQ(req->redirectCount(), 1);
        EXPECT_EQ(req->url(), url("/echo"));
        EXPECT_EQ(req->originalURL(),
                  url("/r?status=" + std::to_string(c.status) + "&header=Location:/echo"));
        (void)server_.request(index++);
        const std::string second = server_.request(index++).raw;
        EXPECT_EQ(requestLine(second), c.secondLine);
        EXPECT_EQ(second.ends_with("\r\n\r\na=1"), c.bodyKept);
        EXPECT_NE(second.find("\r\nAccept: text/plain\r\n"), std::string::npos);
        EXPECT_EQ(second.find("X-Custom") != std::string::npos, c.bodyKept);
    }
    EXPECT_EQ(recorder_.failed, 0);
}

TEST_F(Redirects, RelativeLocationsResolveAgainstTheCurrentURL) {
    auto req = request("/chain/2");
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "end");
    EXPECT_EQ(req->url(), url("/chain/0"));
    EXPECT_EQ(requestLine(server_.request(1).raw), "GET /chain/1 HTTP/1.1");
    EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "redirected"), 2);
}

TEST_F(Redirects, FiveAreFollowedAndTheSixthFails) {
    auto five = request("/chain/5");
    ASSERT_TRUE(run(five));
    EXPECT_FALSE(five->error());
    EXPECT_EQ(five->redirectCount(), 5);

    auto six = request("/chain/6");
    ASSERT_TRUE(run(six));
    ASSERT_TRUE(six->error());
    EXPECT_EQ(six->error()->code, kWRTooMuchRedirectionErrorType);
    EXPECT_EQ(six->error()->description, "The request failed because it redirected too many times");
    EXPECT_EQ(server_.requestCount(), 6 + 6);
}

TEST_F(Redirects, CredentialsStayWithTheirOrigin) {
    const std::string port = std::to_string(server_.port());
    // A cookie the store holds for the other host: it, and not the caller's, goes there.
    WRCookieStore::shared().setCookies(
        {*WRCookie::parse("own=cookie; Path=/", QUrl("http://localhost/"), 0)},
        QUrl("http://localhost/"));
    // Where the redirected request arrives: its raw head, read once it is there.
    using Arrival = std::function<std::string()>;
    struct Case {
        const char* name;
        std::string location;
        bool kept;
        const char* cookieThere;
        Arrival second;
    };
    int seen = 0;
    const Arrival onTheServer = [&] { return server_.request(seen + 1).raw; };
    const Case cases[] = {
        {"same origin", "/echo", true, "secret=1", onTheServer},
        // 127.0.0.1 and localhost are two origins of one server.
        {"other host", "http://localhost:" + port + "/echo", false, "own=cookie", onTheServer},
        // The plain proxy listens on another port; it refuses the request but shows its head.
        {"other port", "http://127.0.0.1:" + std::to_string(server_.proxyPort()) + "/echo", false,
         nullptr, [&] { return server_.proxyRequest("proxy", 0); }},
        {"other scheme and port", server_.tlsUrl("/echo"), false, nullptr, onTheServer},
    };
    // The caller's headers: credentials and any other header of its own.
    const char* const credentials[][2] = {{"Authorization", "Basic c2VjcmV0OnNlY3JldA=="},
                                          {"Proxy-Authorization", "Basic cHJveHk6cHJveHk="},
                                          {"Cookie", "secret=1"},
                                          {"X-Api-Key", "key-1"},
                                          {"Referer", "http://127.0.0.1/private?id=7"},
                                          {"If-None-Match", "\"v1\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto req = request("/r?status=307&header=Location:" + c.location);
        for (const auto& [name, value] : credentials) {
            req->addRequestHeader(name, value);
        }
        req->setValidatesSecureCertificate(false);
        ASSERT_TRUE(run(req));
        EXPECT_FALSE(req->error());
        EXPECT_EQ(req->redirectCount(), 1);
        const std::string first = server_.request(seen).raw;
        const std::string second = c.second();
        EXPECT_NE(second.find("/echo HTTP/1.1"), std::string::npos) << second;
        for (const auto& [name, value] : credentials) {
            const std::string line = std::string("\r\n") + name + ": " + value + "\r\n";
            EXPECT_NE(first.find(line), std::string::npos) << name;
            EXPECT_EQ(second.find(line) != std::string::npos, c.kept) << name << "\n" << second;
        }
        const std::string cookie =
            c.cookieThere != nullptr ? std::string("\r\nCookie: ") + c.cookieThere + "\r\n" : "";
        EXPECT_EQ(second.find("Cookie") != std::string::npos, !cookie.empty()) << second;
        if (!cookie.empty()) {
            EXPECT_NE(second.find(cookie), std::string::npos) << second;
        }
        seen = server_.requestCount();
    }
}

TEST_F(Redirects, ADelegateMayTakeARedirectOver) {
    struct Confirming : Recorder, WRRequestWillRedirectDelegate {
        void requestWillRedirectToURL(WRHTTPRequest& request, const QUrl& target) override {
            seen = target;
            request.redirectToURL(QUrl(target.toString().replace("/echo", "/r")));
        }
        QUrl seen;
    } delegate;
    auto req = request("/r?status=302&header=Location:/echo");
    req->setDelegate(&delegate);
    req->startAsynchronous();
    ASSERT_TRUE(pumpUntil([&] { return delegate.finished > 0; }));
    EXPECT_EQ(delegate.seen, url("/echo"));
    EXPECT_EQ(req->url(), url("/r"));
    EXPECT_EQ(req->responseString(), "hello");
}

using Cookies = HttpTest;

TEST_F(Cookies, AreStoredFromResponsesAndSentWithLaterRequests) {
    auto set = request("/r?header=Set-Cookie:session%3Dabc;%20Path%3D/&"
                       "header=Set-Cookie:theme%3Ddark;%20Path%3D/echo");
    ASSERT_TRUE(run(set));
    ASSERT_EQ(set->responseCookies().size(), 2U);
    EXPECT_EQ(set->responseCookies()[0].name, "session");
    EXPECT_EQ(WRCookieStore::shared().allCookies().size(), 2U);

    auto echo = request("/echo");
    ASSERT_TRUE(run(echo));
    // Longer paths first.
    EXPECT_NE(server_.request(1).raw.find("\r\nCookie: theme=dark; session=abc\r\n"),
              std::string::npos);

    auto elsewhere = request("/r");
    ASSERT_TRUE(run(elsewhere));
    EXPECT_NE(server_.request(2).raw.find("\r\nCookie: session=abc\r\n"), std::string::npos);

    auto without = request("/echo");
    without->setUseCookiePersistence(false);
    ASSERT_TRUE(run(without));
    EXPECT_EQ(server_.request(3).raw.find("Cookie"), std::string::npos);
}

TEST_F(Cookies, FollowARedirectToTheirPath) {
    auto req = request("/r?status=302&header=Location:/echo&header=Set-Cookie:k%3Dv;%20Path%3D/");
    ASSERT_TRUE(run(req));
    EXPECT_NE(server_.request(1).raw.find("\r\nCookie: k=v\r\n"), std::string::npos);
}

} // namespace
} // namespace webrequeststest
