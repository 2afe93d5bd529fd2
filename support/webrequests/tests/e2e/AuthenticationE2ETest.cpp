// Server and proxy authentication against the test server's Basic and Digest challenges:
// credentials from the request, the URL, the session store and the credential store, the
// delegate's answer, and the failures.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "support/webrequests/WRSessionCredentials.h"

namespace webrequeststest {
namespace {

using namespace webrequests;

using Authentication = HttpTest;

bool hasHeader(const std::string& raw, std::string_view line) {
    return raw.find("\r\n" + std::string(line) + "\r\n") != std::string::npos;
}

TEST_F(Authentication, BasicChallengeIsAnsweredOnceAndRememberedForTheSession) {
    auto first = request("/basic?user=ann&password=pw");
    first->setUsername("ann");
    first->setPassword("pw");
    ASSERT_TRUE(run(first));
    EXPECT_EQ(first->responseString(), "welcome ann");
    EXPECT_EQ(first->authenticationScheme(), "Basic");
    EXPECT_EQ(first->authenticationRealm(), "test");
    EXPECT_EQ(server_.requestCount(), 2);
    EXPECT_TRUE(hasHeader(server_.request(1).raw, "Authorization: Basic YW5uOnB3"));
    ASSERT_EQ(WRSessionCredentials::sessionCredentialsStore().size(), 1U);

    // Same host, port and scheme: the credentials go before any challenge.
    auto second = request("/basic?user=ann&password=pw&again=1");
    ASSERT_TRUE(run(second));
    EXPECT_EQ(second->responseString(), "welcome ann");
    EXPECT_EQ(server_.requestCount(), 3);
    EXPECT_TRUE(hasHeader(server_.request(2).raw, "Authorization: Basic YW5uOnB3"));
}

TEST_F(Authentication, BasicGoesBeforeTheChallengeWhenTheSchemeIsKnown) {
    auto req = request("/basic?user=ann&password=pw");
    req->setUsername("ann");
    req->setPassword("pw");
    req->setAuthenticationScheme("Basic");
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "welcome ann");
    EXPECT_EQ(server_.requestCount(), 1);
}

TEST_F(Authentication, CredentialsInTheURLNeedNoProperties) {
    auto req = WRHTTPRequest::requestWithURL(QUrl(
        QString::fromStdString("http://bob:secret@127.0.0.1:" + std::to_string(server_.port()) +
                               "/basic?user=bob&password=secret")));
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "welcome bob");
    // The transport never sends them on its own: the first request went without.
    EXPECT_EQ(server_.request(0).raw.find("Authorization"), std::string::npos);
}

TEST_F(Authentication, DigestIsAnswered) {
    auto req = request("/digest?user=dee&password=pw&realm=vault");
    req->setUsername("dee");
    req->setPassword("pw");
    ASSERT_TRUE(run(req));
    EXPECT_FALSE(req->error());
    EXPECT_EQ(req->responseString(), "welcome dee");
    EXPECT_EQ(req->authenticationScheme(), "Digest");
    EXPECT_EQ(req->authenticationRealm(), "vault");
}

TEST_F(Authentication, WrongOrMissingCredentialsFailWithCodeThree) {
    auto wrong = request("/basic?user=ann&password=pw");
    wrong->setUsername("ann");
    wrong->setPassword("nope");
    ASSERT_TRUE(run(wrong));
    ASSERT_TRUE(wrong->error());
    EXPECT_EQ(wrong->error()->code, kWRAuthenticationErrorType);
    EXPECT_EQ(wrong->error()->description, "Authentication needed");
    // One plain try, one with the credentials; refused credentials are not sent again.
    EXPECT_EQ(server_.requestCount(), 2);
    EXPECT_TRUE(WRSessionCredentials::sessionCredentialsStore().empty());

    auto none = request("/basic");
    ASSERT_TRUE(run(none));
    EXPECT_EQ(none->error()->code, kWRAuthenticationErrorType);
}

TEST_F(Authentication, ASchemeThatTakesNoUserNameFailsWithCodeThree) {
    auto req = request("/negotiate");
    req->setUsername("ann");
    req->setPassword("pw");
    ASSERT_TRUE(run(req));
    ASSERT_TRUE(req->error());
    EXPECT_EQ(req->error()->code, kWRAuthenticationErrorType);
}

TEST_F(Authentication, TheDelegateIsAskedAndAnswersWithCredentials) {
    struct Asking : Recorder, WRAuthenticationDelegate {
        void authenticationNeededForRequest(WRHTTPRequest& request) override {
            ++asked;
            if (asked == 1) {
                request.setUsername("ann");
                request.setPassword("pw");
                request.retryUsingSuppliedCredentials();
            } else {
                request.cancelAuthentication();
            }
        }
        int asked = 0;
    } delegate;
    auto req = request("/basic?user=ann&password=pw");
    req->setDelegate(&delegate);
    req->startAsynchronous();
    ASSERT_TRUE(pumpUntil([&] { return delegate.finished + delegate.failed > 0; }));
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(req->responseString(), "welcome ann");

    auto refused = request("/basic?user=ann&password=other");
    refused->setDelegate(&delegate);
    refused->setUseSessionPersistence(false);
    refused->startAsynchronous();
    ASSERT_TRUE(pumpUntil([&] { return delegate.failed > 0; }));
    EXPECT_EQ(delegate.asked, 2);
    EXPECT_EQ(refused->error()->code, kWRAuthenticationErrorType);
}

TEST_F(Authentication, TheCredentialStoreAnswersWhenAsked) {
    WRHTTPRequest::saveCredentials({"kay", "pw"}, "127.0.0.1", server_.port(), "http", "test");
    auto req = request("/basic?user=kay&password=pw");
    req->setUseKeychainPersistence(true);
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "welcome kay");
    EXPECT_EQ(WRHTTPRequest::savedCredentials("127.0.0.1", server_.port(), "http", "test"),
              (WRStoredCredential{"kay", "pw"}));
}

using ProxyAuthentication = HttpTest;

TEST_F(ProxyAuthentication, ATunnelGetsItsCredentialsAfterTheChallenge) {
    auto req =
        WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(server_.tlsUrl("/r?body=in"))));
    req->setValidatesSecureCertificate(false);
    req->setProxyHost("127.0.0.1");
    req->setProxyPort(server_.authProxyPort());
    req->setProxyUsername("puser");
    req->setProxyPassword("ppass");
    ASSERT_TRUE(run(req));
    EXPECT_FALSE(req->error());
    EXPECT_EQ(req->responseString(), "in");
    EXPECT_EQ(req->proxyAuthenticationScheme(), "Basic");
    EXPECT_EQ(req->proxyAuthenticationRealm(), "proxy");
    EXPECT_EQ(server_.proxyRequestCount("authproxy"), 2);
    EXPECT_TRUE(hasHeader(server_.proxyRequest("authproxy", 1),
                          "Proxy-Authorization: Basic cHVzZXI6cHBhc3M="));
    // The server behind the tunnel never sees the proxy's credentials.
    EXPECT_EQ(server_.request(0).raw.find("Proxy-Authorization"), std::string::npos);

    // The next tunnel (a connection of its own) gets them at once from the session store.
    auto again = WRHTTPRequest::requestWithURL(QUrl(QString::fromStdString(server_.tlsUrl("/r"))));
    again->setShouldAttemptPersistentConnection(false);
    again->setValidatesSecureCertificate(false);
    again->setProxyHost("127.0.0.1");
    again->setProxyPort(server_.authProxyPort());
    ASSERT_TRUE(run(again));
    EXPECT_FALSE(again->error());
    ASSERT_EQ(server_.proxyRequestCount("authproxy"), 3);
    EXPECT_TRUE(hasHeader(server_.proxyRequest("authproxy", 2),
                          "Proxy-Authorization: Basic cHVzZXI6cHBhc3M="));
}

TEST_F(ProxyAuthentication, AForwardingProxyGetsItsCredentialsToo) {
    auto req = request("/r?body=fwd");
    req->setProxyHost("127.0.0.1");
    req->setProxyPort(server_.authProxyPort());
    req->setProxyUsername("puser");
    req->setProxyPassword("ppass");
    ASSERT_TRUE(run(req));
    EXPECT_EQ(req->responseString(), "fwd");
    EXPECT_EQ(server_.proxyRequestCount("authproxy"), 2);
}

TEST_F(ProxyAuthentication, RefusedProxyCredentialsAreNotSentAgainAndAgain) {
    struct Asking : Recorder, WRProxyAuthenticationDelegate {
        void proxyAuthenticationNeededForRequest(WRHTTPRequest& request) override {
            ++asked;
            if (asked < 3) {
                request.retryUsingSuppliedCredentials(); // no new input
            } else {
                request.cancelAuthentication();
            }
        }
        int asked = 0;
    } delegate;
    auto req = request("/r");
    req->setDelegate(&delegate);
    req->setProxyHost("127.0.0.1");
    req->setProxyPort(server_.authProxyPort());
    req->setProxyUsername("puser");
    req->setProxyPassword("wrong");
    req->startAsynchronous();
    ASSERT_TRUE(pumpUntil([&] { return delegate.failed > 0; }));
    EXPECT_EQ(req->error()->code, kWRAuthenticationErrorType);
    // Every new try needed the delegate: no more than one request per answer it gave.
    EXPECT_EQ(delegate.asked, 3);
    EXPECT_LE(server_.proxyRequestCount("authproxy"), 1 + delegate.asked);

    auto alone = request("/r");
    alone->setProxyHost("127.0.0.1");
    alone->setProxyPort(server_.authProxyPort());
    alone->setProxyUsername("puser");
    alone->setProxyPassword("wrong");
    const int before = server_.proxyRequestCount("authproxy");
    ASSERT_TRUE(run(alone));
    EXPECT_EQ(alone->error()->code, kWRAuthenticationErrorType);
    EXPECT_EQ(server_.proxyRequestCount("authproxy") - before, 2);
}

} // namespace
} // namespace webrequeststest
