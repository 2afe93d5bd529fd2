// Challenges as the request reads them, the scheme chosen, Digest answers, and when an
// authentication stops being valid.

#include "support/webrequests/WRAuthentication.h"

#include <gtest/gtest.h>

namespace {

using namespace webrequests;

WRHTTPResponseMessage challenge(const std::vector<std::string>& fields, bool proxy = false) {
    WRHTTPResponseMessage response;
    response.statusCode = proxy ? 407 : 401;
    for (const std::string& field : fields) {
        response.headers.add(proxy ? "Proxy-Authenticate" : "WWW-Authenticate", field);
    }
    return response;
}

TEST(Challenges, AreSplitIntoSchemesAndParameters) {
    const std::vector<WRChallenge> parsed =
        WRChallenge::parse({R"(Negotiate, Basic realm="a, \"quoted\" realm")",
                            R"(Digest realm="vault", qop="auth,auth-int", nonce=abc, stale=TRUE)"});
    ASSERT_EQ(parsed.size(), 3U);
    EXPECT_EQ(parsed[0].scheme, "Negotiate");
    EXPECT_TRUE(parsed[0].parameters.empty());
    EXPECT_EQ(parsed[1].parameter("realm"), R"(a, "quoted" realm)");
    EXPECT_EQ(parsed[2].parameter("QOP"), "auth,auth-int");
    EXPECT_EQ(parsed[2].parameter("nonce"), "abc");
    EXPECT_EQ(parsed[2].parameter("stale"), "TRUE");
}

TEST(Challenges, TheStrongestKnownSchemeIsChosen) {
    auto digest = WRAuthentication::createFromResponse(
        challenge({"Negotiate", R"(Basic realm="b")", R"(Digest realm="d", nonce="n")"}), false);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->scheme(), "Digest");
    EXPECT_EQ(digest->realm(), "d");

    auto negotiate = WRAuthentication::createFromResponse(challenge({"Negotiate"}), false);
    EXPECT_FALSE(negotiate->requiresUserNameAndPassword());
    auto ntlm = WRAuthentication::createFromResponse(challenge({"NTLM"}), false);
    EXPECT_TRUE(ntlm->requiresAccountDomain());

    EXPECT_EQ(WRAuthentication::createFromResponse(challenge({}), false), nullptr);
    // A proxy's challenge is read from its own field only.
    EXPECT_EQ(WRAuthentication::createFromResponse(challenge({"Basic"}, false), true), nullptr);
}

TEST(Digest, AnswersAsTheRFCExampleDoes) {
    auto auth = WRAuthentication::createFromResponse(
        challenge({R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                   R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                   R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"}),
        false);
    auth->setClientNonceForTesting("0a4f113b");
    WRHTTPMessage message =
        *WRHTTPMessage::create("GET", QUrl("http://www.nowhere.org/dir/index.html"), false);
    ASSERT_TRUE(auth->apply(WRCredentials{"Mufasa", "Circle Of Life", std::nullopt}, message));
    EXPECT_EQ(message.headers.value("Authorization"),
              R"(Digest username="Mufasa", realm="testrealm@host.com", )"
              R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="/dir/index.html", )"
              R"(response="6629fae49393a05397450978507c4ef1", )"
              R"(opaque="5ccc069c403ebaf9f0171e9517f40e41", qop=auth, nc=00000001, )"
              R"(cnonce="0a4f113b")");
}

TEST(Basic, GoesIntoTheProxyFieldForAProxy) {
    auto auth = WRAuthentication::createFromResponse(challenge({R"(Basic realm="p")"}, true), true);
    WRHTTPMessage message = *WRHTTPMessage::create("GET", QUrl("http://example.com/"), false);
    ASSERT_TRUE(auth->apply(WRCredentials{"Aladdin", "open sesame", std::nullopt}, message));
    EXPECT_EQ(message.headers.value("Proxy-Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_FALSE(message.headers.contains("Authorization"));
}

TEST(Validity, ANewChallengeAfterCredentialsMeansTheyWereRefused) {
    auto basic = WRAuthentication::createFromResponse(challenge({R"(Basic realm="r")"}), false);
    WRHTTPMessage message = *WRHTTPMessage::create("GET", QUrl("http://example.com/"), false);
    basic->update(challenge({R"(Basic realm="r")"})); // nothing sent yet: still fine
    EXPECT_TRUE(basic->isValid());
    ASSERT_TRUE(basic->apply(WRCredentials{"u", "p", std::nullopt}, message));
    basic->update(challenge({R"(Basic realm="r")"}));
    EXPECT_EQ(basic->validity(), WRAuthentication::Validity::BadPassword);
    EXPECT_FALSE(basic->apply(WRCredentials{"u", "p", std::nullopt}, message));

    // A stale nonce only asks for the same credentials with the new one.
    auto digest = WRAuthentication::createFromResponse(
        challenge({R"(Digest realm="r", nonce="one", qop="auth")"}), false);
    ASSERT_TRUE(digest->apply(WRCredentials{"u", "p", std::nullopt}, message));
    digest->update(challenge({R"(Digest realm="r", nonce="two", qop="auth", stale=true)"}));
    EXPECT_TRUE(digest->isValid());
    ASSERT_TRUE(digest->apply(WRCredentials{"u", "p", std::nullopt}, message));
    EXPECT_NE(message.headers.value("Authorization")->find(R"(nonce="two")"), std::string::npos);
    EXPECT_NE(message.headers.value("Authorization")->find("nc=00000001"), std::string::npos);
}

TEST(Schemes, OnlyBasicAndDigestCanBeApplied) {
    WRHTTPMessage message = *WRHTTPMessage::create("GET", QUrl("http://example.com/"), false);
    auto ntlm = WRAuthentication::createFromResponse(challenge({"NTLM"}), false);
    EXPECT_TRUE(ntlm->isValid());
    EXPECT_FALSE(ntlm->apply(WRCredentials{"u", "p", std::string("D")}, message));
    EXPECT_FALSE(message.headers.contains("Authorization"));
}

} // namespace
