// Persistent connections as the server sees them, the retry after a broken reused
// connection, TLS, and requests through the proxies (given, from the environment and from PAC
// scripts).

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "support/webrequests/WRConnectionPool.h"
#include "tests/support/TempFolder.h"

#include <fstream>

namespace webrequeststest {
namespace {

using namespace webrequests;

using Connections = HttpTest;

TEST_F(Connections, SequentialRequestsShareOneConnection) {
    auto first = request("/r?body=1");
    ASSERT_TRUE(run(first));
    auto second = request("/r?body=2");
    ASSERT_TRUE(run(second));
    EXPECT_EQ(first->connectionID(), second->connectionID());
    EXPECT_TRUE(second->connectionCanBeReused());
    // The second request (index 1) came on the first connection, as the second one there:
    // connection and sequence numbers start at 1, request indexes at 0.
    EXPECT_EQ(server_.request(1).connection, 1);
    EXPECT_EQ(server_.request(1).sequence, 2);
    EXPECT_EQ(server_.connectionCount(), 1);

    // Another port is another connection.
    auto tls = WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(server_.tlsUrl("/r"))));
    // The test server's certificate does not pass validation, as the strict request in
    // TLSFailuresDescribeTheCertificateProblem shows, so every direct TLS request that should
    // succeed needs this.
    tls->setValidatesSecureCertificate(false);
    ASSERT_TRUE(run(tls));
    EXPECT_NE(tls->connectionID(), first->connectionID());
}

// The two cases differ only in the second number of keepalive, so that limit decides: with 5 the
// connection is given up, with 100 it is kept. The first number is the timeout, read back below as
// 5.0 seconds.
TEST_F(Connections, AKeepAliveLimitBelowSixEndsTheConnection) {
    auto limited = request("/r?keepalive=5,5");
    ASSERT_TRUE(run(limited));
    EXPECT_FALSE(limited->connectionCanBeReused());
    EXPECT_EQ(server_.command("CLOSED 1 5000"), "OK");
    auto next = request("/r");
    ASSERT_TRUE(run(next));
    // The server numbers connections in the order they are opened, so 2 means that the limited one
    // was not used again.
    EXPECT_EQ(server_.request(1).connection, 2);

    auto generous = request("/r?keepalive=5,100");
    ASSERT_TRUE(run(generous));
    EXPECT_TRUE(generous->connectionCanBeReused());
    EXPECT_DOUBLE_EQ(generous->persistentConnectionTimeoutSeconds(), 5.0);
    ASSERT_TRUE(run(request("/r")));
    // Indexes 0 and 1 were the limited request and the one after it; 2 is the generous request and
    // 3 the plain one that has to share its connection.
    EXPECT_EQ(server_.request(3).connection, server_.request(2).connection);
}

TEST_F(Connections, AnExpiredConnectionIsNotReused) {
    auto first = request("/r");
    // A timeout of 0 makes the connection expire as soon as it becomes idle. The next request must
    // open connection 2, and the server must see connection 1 closed, not merely left unused.
    first->setPersistentConnectionTimeoutSeconds(0);
    ASSERT_TRUE(run(first));
    ASSERT_TRUE(run(request("/r")));
    EXPECT_EQ(server_.request(1).connection, 2);
    EXPECT_EQ(server_.command("CLOSED 1 5000"), "OK");
}

TEST_F(Connections, PostsNeverReuseAConnection) {
    auto post = request("/echo");
    post->setRequestMethod("POST");
    EXPECT_FALSE(post->shouldAttemptPersistentConnection());
    ASSERT_TRUE(run(post));
    // 0 stands for no persistent connection: the post neither took one nor left one behind, so the
    // GET that follows has to open connection 2.
    EXPECT_EQ(post->connectionID(), 0);
    ASSERT_TRUE(run(request("/r")));
    EXPECT_EQ(server_.request(1).connection, 2);
}

TEST_F(Connections, ABrokenReusedConnectionIsRetriedOnceOnANewOne) {
    ASSERT_TRUE(run(request("/r?body=first")));
    // Connection 1 is idle on the client's side at this point, and the client learns that it is
    // broken only by sending the next request on it. That is the case in which a retry is due.
    ASSERT_EQ(server_.command("BREAK 1"), "OK");
    auto second = request("/r?body=second");
    ASSERT_TRUE(run(second));
    EXPECT_FALSE(second->error());
    EXPECT_EQ(second->responseString(), "second");
    // The retry stays hidden from the delegate: a failure reported for the first attempt would be
    // counted here even though the request finished in the end.
    EXPECT_EQ(recorder_.failed, 0);
    // The broken attempt reached the server on the old connection, the answer came on a new one.
    EXPECT_EQ(server_.request(1).connection, 1);
    EXPECT_EQ(server_.request(2).connection, 2);
}

TEST_F(Connections, TLSFailuresDescribeTheCertificateProblem) {
    auto strict = WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(server_.tlsUrl("/r"))));
    ASSERT_TRUE(run(strict));
    ASSERT_TRUE(strict->error());
    EXPECT_EQ(strict->error()->code, kWRConnectionFailureErrorType);
    // The code is the same as for a refused connection; only this longer description and the
    // underlying error tell a certificate problem apart, so the text is compared in full.
    EXPECT_EQ(strict->error()->description,
              "A connection failure occurred: SSL problem (Possible causes may include a "
              "bad/expired/self-signed certificate, clock set to wrong date)");
    ASSERT_TRUE(strict->error()->underlying);

    auto lenient =
        WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(server_.tlsUrl("/r?body=tls"))));
    lenient->setValidatesSecureCertificate(false);
    ASSERT_TRUE(run(lenient));
    EXPECT_EQ(lenient->responseString(), "tls");
}

TEST_F(Connections, ARefusedConnectionFailsWithCodeOne) {
    // A port that nothing listens on: the server's proxy port once the server has let it go
    // would race, so take a fresh socket's port and close it.
    auto req = WRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:1/"));
    ASSERT_TRUE(run(req));
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->code, kWRConnectionFailureErrorType);
    EXPECT_EQ(req->error()->description, "A connection failure occurred");
}

TEST_F(Connections, AFailureCarriesNoSystemErrorOfAnEarlierOne) {
    {
        auto refused = WRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:1/"));
        ASSERT_TRUE(run(refused));
        ASSERT_TRUE(refused->error() && refused->error()->underlying);
        // The chain has three levels: the request's error, the error beneath it, and at the bottom
        // the system error that caused it. The drops below must stop after the second level.
        ASSERT_TRUE(refused->error()->underlying->underlying);
        EXPECT_EQ(refused->error()->underlying->underlying->domain, kWRPosixErrorDomain);
    }
    // Delivers what the refused request may still have queued before the next requests start.
    mainQueue_.pump();

    // The server hangs up without an answer, on the first try and on the retry: no system
    // call failed.
    for (int i = 0; i < 3; ++i) {
        auto dropped = request("/r?drop=1");
        ASSERT_TRUE(run(dropped));
        ASSERT_TRUE(dropped->error() && dropped->error()->underlying);
        // The message after << is evaluated only when the check fails, that is when the pointer is
        // not null, so the dereference is never reached with a null pointer.
        EXPECT_EQ(dropped->error()->underlying->underlying, nullptr)
            << dropped->error()->underlying->underlying->description;
    }
}

using Proxies = HttpTest;

TEST_F(Proxies, HttpsGoesThroughTheConnectTunnel) {
    auto req =
        WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(server_.tlsUrl("/r?body=t"))));
    req->setValidatesSecureCertificate(false);
    req->setProxyHost("127.0.0.1");
    req->setProxyPort(server_.proxyPort());
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "t");
    // rfind with position 0 can match only at the very start, so a result of 0 is a prefix test.
    // The tunnel is opened to the TLS port, and the path is not part of what the proxy is told.
    EXPECT_EQ(
        server_.proxyRequest("proxy", 0)
            .rfind("CONNECT 127.0.0.1:" + std::to_string(server_.tlsPort()) + " HTTP/1.1\r\n", 0),
        0U);
}

TEST_F(Proxies, PlainHttpIsForwarded) {
    auto req = request("/r?body=f");
    req->setProxyHost("127.0.0.1");
    req->setProxyPort(server_.proxyPort());
    req->setProxyType("HTTP");
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "f");
    // A forwarded request names the full address in its request line, unlike one sent directly,
    // which carries only the path. The space after body=f makes sure that the address ends there.
    EXPECT_EQ(
        server_.proxyRequest("proxy", 0)
            .rfind("GET http://127.0.0.1:" + std::to_string(server_.port()) + "/r?body=f ", 0),
        0U);
}

// The fixture's constructor has already removed the proxy variables, so this value is the only one
// in play, and the next test's constructor removes it again. The request itself names no proxy;
// the host it reports afterwards was found from the environment.
TEST_F(Proxies, TheEnvironmentsProxyIsTheSystemSetting) {
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server_.proxyPort())).c_str(), 1);
    auto req = request("/r?body=system");
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "system");
    EXPECT_EQ(req->proxyHost(), "127.0.0.1");
    EXPECT_EQ(server_.proxyRequestCount("proxy"), 1);
}

TEST_F(Proxies, APACScriptChoosesTheProxy) {
    auto req = request("/r?body=pac");
    req->setPACurl(url("/pac"));
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "pac");
    EXPECT_EQ(req->proxyPort(), server_.proxyPort());
    // One request only: had the script been fetched through the proxy too, the count would be 2.
    EXPECT_EQ(server_.proxyRequestCount("proxy"), 1);
    // The script itself came directly.
    EXPECT_EQ(server_.request(0).raw.rfind("GET /pac HTTP/1.1", 0), 0U);
    EXPECT_EQ(WRHTTPRequest::sharedQueue().maxConcurrentOperationCount(), 4);
}

TEST_F(Proxies, APACFileOnDiskWorksAndOtherSchemesAreIgnored) {
    qvtest::TempFolder folder;
    const std::string path = folder.path() + "/proxy.pac";
    std::ofstream(path) << "function FindProxyForURL(url, host) {\n"
                           "  return shExpMatch(url, \"*/r*\") ? \"PROXY 127.0.0.1:"
                        << server_.proxyPort() << "\" : \"DIRECT\";\n}\n";
    auto local = request("/r?body=file");
    local->setPACurl(QUrl::fromLocalFile(QString::fromStdString(path)));
    ASSERT_TRUE(run(local));
    EXPECT_EQ(local->responseString(), "file");
    EXPECT_EQ(server_.proxyRequestCount("proxy"), 1);

    auto ftp = request("/r?body=direct");
    ftp->setPACurl(QUrl("ftp://127.0.0.1/proxy.pac"));
    ASSERT_TRUE(run(ftp));
    EXPECT_EQ(ftp->responseString(), "direct");
    // Still 1 from the file above: the ftp address is neither fetched nor reported as an error,
    // and the request goes out directly.
    EXPECT_EQ(server_.proxyRequestCount("proxy"), 1);
}

// The script repeats one character 805306368 times; at two bytes a character that is 1610612736
// bytes, or 1.5 GiB. A script that cannot complete must cost the request its proxy and nothing
// more: no error, proxy port 0 and the normal answer.
TEST_F(Proxies, APACScriptThatTakesMemoryLeavesTheRequestDirect) {
    qvtest::TempFolder folder;
    const std::string path = folder.path() + "/proxy.pac";
    // 1.5 GiB of text before it would name the proxy.
    std::ofstream(path) << "function FindProxyForURL(url, host) {\n"
                           "  var s = 'x'.repeat(805306368);\n"
                           "  return s.length > 0 && 'PROXY 127.0.0.1:"
                        << server_.proxyPort() << "';\n}\n";
    auto direct = request("/r?body=direct");
    direct->setPACurl(QUrl::fromLocalFile(QString::fromStdString(path)));
    ASSERT_TRUE(run(direct));
    EXPECT_FALSE(direct->error()) << direct->error()->description;
    EXPECT_EQ(direct->responseString(), "direct");
    EXPECT_EQ(direct->proxyPort(), 0);
    EXPECT_EQ(server_.proxyRequestCount("proxy"), 0);
}

TEST_F(Proxies, APACFileLargerThanItsLimitIsNotRun) {
    qvtest::TempFolder folder;
    const std::string path = folder.path() + "/proxy.pac";
    // With a five-digit port this script is 72 bytes long, which lies between the two limits tried
    // below, 40 and 200.
    std::ofstream(path) << "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:"
                        << server_.proxyPort() << "\"; }\n";
    // The same limit has to hold for a script that comes over HTTP and for one read from disk.
    const QUrl urls[] = {url("/pac"), QUrl::fromLocalFile(QString::fromStdString(path))};
    for (const QUrl& pac : urls) {
        SCOPED_TRACE(pac.toString().toStdString());
        WRResponseLimits limits;
        limits.pacFile = 40;
        auto direct = request("/r?body=direct");
        direct->setPACurl(pac);
        direct->setResponseLimits(limits);
        ASSERT_TRUE(run(direct));
        EXPECT_FALSE(direct->error()) << direct->error()->description;
        EXPECT_EQ(direct->responseString(), "direct");
        EXPECT_EQ(direct->proxyPort(), 0);

        limits.pacFile = 200;
        auto proxied = request("/r?body=proxied");
        proxied->setPACurl(pac);
        proxied->setResponseLimits(limits);
        ASSERT_TRUE(run(proxied));
        EXPECT_EQ(proxied->responseString(), "proxied");
        EXPECT_EQ(proxied->proxyPort(), server_.proxyPort());
    }
    // One proxied request for each of the two scripts. The direct ones, made under the limit of
    // 40, add nothing.
    EXPECT_EQ(server_.proxyRequestCount("proxy"), 2);
}

TEST_F(Proxies, SynchronousRequestsFetchTheirPACFileSynchronously) {
    auto req = request("/r?body=sync");
    req->setPACurl(url("/pac"));
    // Starts the request without run(), so no event loop is pumped here and no delegate is set.
    // The script must be fetched and the answer complete by the time the call returns.
    req->startSynchronous();
    EXPECT_EQ(req->responseString(), "sync");
    EXPECT_EQ(server_.proxyRequestCount("proxy"), 1);
}

} // namespace
} // namespace webrequeststest
