/*
 * Drives the client through its token and request paths on the fixture's fakes and checks what
 * reaches the delegate, the cache, the dialog and the transport. The usual path fills the cache or
 * leaves it empty, makes a client and asks for a token; the test then finds the cached one
 * reported, or reads the address the fake dialog was given and finishes the authorization by hand.
 * Requests wait in the fake transport until the test answers them, so no network is involved.
 * Tests that loop over rows share one fixture across them, so the rows reset the recorders they
 * count.
 */
#include "support/facebook/LxFacebook.h"
#include "support/facebook/LxTokenCache.h"
#include "support/facebook/LxWebViewController.h"
#include "support/facebook/tests/LxFacebookFixture.h"
#include "support/webrequests/WRCookieStore.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace facebooktest {

namespace {

using facebook::LxFacebook;
using facebook::LxTokenCache;

// Must stay above kTokenCases, which copies it during start-up in order of definition. The order
// of the entries matters too: they are joined to "email,user_about_me" and compared as one text.
const QStringList kPermissions = {QStringLiteral("email"), QStringLiteral("user_about_me")};

// What the cache holds before the request, what is asked for, and what follows.
struct TokenCase {
    const char* name;
    // In the three stored fields nullopt leaves the key unwritten, which is a different state from
    // writing an empty text.
    std::optional<std::string> storedToken;
    std::optional<std::string> storedExpiry;
    std::optional<std::string> storedPermissions;
    // With nullopt the client is asked without any list, which is not the same as asking with an
    // empty one.
    std::optional<QStringList> permissions;
    bool cached;
    // The cached token is reported valid without a dialog.
    bool reused;
};

// Each row runs as a test of its own with a new fixture, so the defaults file and the recorders
// start empty and need no clearing here.
class TokenTable : public LxFacebookTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenTable, CachedTokenOrDialog) {
    const TokenCase& row = GetParam();
    if (row.storedToken) {
        store(LxTokenCache::kTokenKey, *row.storedToken);
    }
    if (row.storedExpiry) {
        store(LxTokenCache::kExpiryKey, *row.storedExpiry);
    }
    if (row.storedPermissions) {
        store(LxTokenCache::kPermissionsKey, *row.storedPermissions);
    }
    // Made after the store calls, so the client meets a cache that is already filled, as it would
    // after a restart.
    LxFacebook& client = makeClient();

    client.getAccessTokenForPermissions(row.permissions, row.cached);

    if (row.reused) {
        // ASSERT rather than EXPECT, because the next line indexes the vector and must not run
        // when it is empty.
        ASSERT_EQ(delegate_.tokens.size(), 1U);
        EXPECT_TRUE(delegate_.tokens[0].valid);
        EXPECT_EQ(client.accessToken(), QString::fromStdString(*row.storedToken));
        EXPECT_FALSE(client.hasWebViewController());
        // Reported valid means written to the cache again.
        EXPECT_EQ(stored(LxTokenCache::kTokenKey), row.storedToken);
        return;
    }
    // Nothing is reported yet, since the fake dialog has not answered. The stored token that was
    // turned down, such as T3, must not show up as the client's token either.
    EXPECT_TRUE(delegate_.tokens.empty());
    EXPECT_EQ(client.accessToken(), std::nullopt);
    ASSERT_EQ(dialogs_.size(), 1U);
    ASSERT_EQ(dialogs_[0]->loaded.size(), 1U);
    EXPECT_EQ(dialogs_[0]->parent, &client);
    // The dialog gets the list as one text joined by commas, and an empty text when there was no
    // list.
    EXPECT_EQ(dialogs_[0]->permissions, row.permissions ? row.permissions->join(',') : QString());
}

// The fixture's clock stands at 12:00:00 UTC on 2024-03-01. An expiry of 13:00 is therefore an
// hour ahead and the token is reused, while 11:59:59 is one second past and leads to the dialog,
// as does an expiry that can't be read as a time. In WildcardScope the requested list is the
// pattern: "email,user_*" covers the stored "email,user_about_me".
const TokenCase kTokenCases[] = {
    {"PermissionsDifferingOnlyInCase", "T1", std::nullopt, "EMAIL,User_About_Me", kPermissions,
     true, true},
    {"ExpiryStillAhead", "T2", "2024-03-01T13:00:00.000Z", "email,user_about_me", kPermissions,
     true, true},
    {"ExpiryPassed", "T3", "2024-03-01T11:59:59.000Z", "email,user_about_me", kPermissions, true,
     false},
    {"ExpiryUnreadable", "T4", "soon", "email,user_about_me", kPermissions, true, false},
    {"OtherPermissions", "T5", std::nullopt, "email", kPermissions, true, false},
    {"StoredPermissionsMissing", "T6", std::nullopt, std::nullopt, kPermissions, true, false},
    {"CacheNotAllowed", "T7", std::nullopt, "email,user_about_me", kPermissions, false, false},
    {"WildcardScope", "T8", std::nullopt, "email,user_about_me",
     QStringList{QStringLiteral("email"), QStringLiteral("user_*")}, true, true},
    {"NothingStored", std::nullopt, std::nullopt, std::nullopt, kPermissions, true, false},
    {"NoListAndEmptyStoredPermissions", "T9", std::nullopt, "", std::nullopt, true, true},
};

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LxFacebook, TokenTable, ::testing::ValuesIn(kTokenCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LxFacebookTest, TheAuthorizeAddressCarriesTheScopeOnlyWhenThereIsAList) {
    const facebook::LxFacebookHosts hosts = facebook::LxFacebookHosts::defaults();
    // Built from the default hosts rather than written out, so the test follows a change of host.
    // The redirect address stands in the query with its colon and slashes unescaped.
    const QString start = QStringLiteral("https://") + hosts.graphHost +
                          QStringLiteral("/oauth/authorize?client_id=100000000000001"
                                         "&redirect_uri=http://") +
                          hosts.webHost + QStringLiteral("/connect/login_success.html");
    struct Case {
        std::optional<QStringList> permissions;
        QString query;
    };
    // An empty list still sends "scope=" with no value; only a missing list leaves the pair out.
    const Case cases[] = {
        {kPermissions, QStringLiteral("&scope=email,user_about_me&type=user_agent&display=popup")},
        {QStringList(), QStringLiteral("&scope=&type=user_agent&display=popup")},
        {std::nullopt, QStringLiteral("&type=user_agent&display=popup")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.query.toStdString());
        // The pointers belong to the previous row's client, which makeClient destroys. Without
        // clearing them the count below would also be 2 on the second row.
        dialogs_.clear();
        LxFacebook& client = makeClient();
        // Passing false keeps the cache out of it, so every row reaches the dialog.
        client.getAccessTokenForPermissions(row.permissions, false);
        ASSERT_EQ(dialogs_.size(), 1U);
        ASSERT_EQ(dialogs_[0]->loaded.size(), 1U);
        // The request's state comes last.
        const QString loaded = dialogs_[0]->loaded[0].toString(QUrl::FullyEncoded);
        const QString expected = start + row.query + QStringLiteral("&state=");
        EXPECT_EQ(loaded.left(expected.size()), expected);
        // The state differs on each run, so just its length is checked: 32 characters, with
        // nothing after them.
        EXPECT_EQ(loaded.size(), expected.size() + 32);
    }
}

// The state of the authorize address the client had its dialog load.
QString stateOf(const QUrl& authorize) {
    return QUrlQuery(authorize).queryItemValue(QStringLiteral("state"));
}

// Both requests go through one client and so through one dialog, which is why the two addresses
// are found in the same loaded list.
TEST_F(LxFacebookTest, EachRequestSendsAFreshUnguessableState) {
    LxFacebook& client = makeClient();
    client.getAccessTokenForPermissions(kPermissions, false);
    client.getAccessTokenForPermissions(kPermissions, false);
    ASSERT_EQ(dialogs_[0]->loaded.size(), 2U);
    const QString first = stateOf(dialogs_[0]->loaded[0]);
    const QString second = stateOf(dialogs_[0]->loaded[1]);
    // Anchored at both ends, so a longer state or one with capital letters fails as well.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(hex.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(hex.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
    EXPECT_NE(LxFacebook::newState(), LxFacebook::newState());
    // The second request replaces the state of the first, but the client is still waiting for an
    // answer.
    EXPECT_TRUE(client.awaitsAuthorization());
}

// Each row plays one whole login: ask for a token, take the state out of the address the dialog
// loaded, put it into a redirect address, read that address with redirectOutcome and hand the
// result to finishAuthorization. A refused address is not passed over in silence; it ends the
// request with exactly one invalid result.
TEST_F(LxFacebookTest, OnlyTheNamedRedirectAddressWithTheRequestsStateGivesAToken) {
    const QString redirect = QStringLiteral("http://www.facebook.com/connect/login_success.html");
    struct Case {
        const char* name;
        // "%s" stands for the request's state.
        QString address;
        bool valid;
        std::optional<QString> error;
    };
    // The rows change one part of the right address at a time: state, host, user info, port,
    // scheme, path, and the place and number of the token pairs. An error text is expected only
    // where the state is right and the address carries one.
    const Case cases[] = {
        {"RightStateInTheFragment", redirect + "#access_token=TOK&expires_in=60&state=%s", true,
         std::nullopt},
        {"RightStateWithAnError",
         redirect + "?error=access_denied&error_description=Denied.&state=%s", false,
         QStringLiteral("Denied.")},
        {"WrongState", redirect + "#access_token=TOK&expires_in=60&state=0123", false,
         std::nullopt},
        {"NoState", redirect + "#access_token=TOK&expires_in=60", false, std::nullopt},
        {"TwoStatesOneWrong", redirect + "#access_token=TOK&state=%s&state=0123", false,
         std::nullopt},
        {"ForeignHost",
         "http://foreign.example/connect/login_success.html#access_token=TOK&state=%s", false,
         std::nullopt},
        {"HostInsideAnother",
         "http://www.facebook.com.foreign.example/connect/login_success.html"
         "#access_token=TOK&state=%s",
         false, std::nullopt},
        {"UserInfo",
         "http://me@www.facebook.com/connect/login_success.html#access_token=TOK&state=%s", false,
         std::nullopt},
        {"OtherPort",
         "http://www.facebook.com:8080/connect/login_success.html#access_token=TOK&state=%s", false,
         std::nullopt},
        {"OtherScheme",
         "https://www.facebook.com/connect/login_success.html#access_token=TOK&state=%s", false,
         std::nullopt},
        {"LongerPath", redirect + "x#access_token=TOK&state=%s", false, std::nullopt},
        // Only the fragment's own access_token pair is the token.
        {"TokenInTheQuery", redirect + "?access_token=TOK#state=%s", false, std::nullopt},
        {"QueryTokenBeforeTheFragments",
         redirect + "?access_token=EVIL#access_token=TOK&expires_in=60&state=%s", true,
         std::nullopt},
        {"TokenInsideAnotherPair", redirect + "#xaccess_token=EVIL&access_token=TOK&state=%s", true,
         std::nullopt},
        {"OnlyInsideAnotherPair", redirect + "#next=access_token=TOK&state=%s", false,
         std::nullopt},
        {"TwoTokens", redirect + "#access_token=TOK&access_token=EVIL&state=%s", false,
         std::nullopt},
        {"NameInAnotherCase", redirect + "#ACCESS_TOKEN=TOK&state=%s", false, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        delegate_.tokens.clear();
        dialogs_.clear();
        // An accepted row leaves TOK in the cache. Left there, it would make the check of the
        // stored token fail on the next refused row.
        LxTokenCache::remove();
        LxFacebook& client = makeClient();
        client.getAccessTokenForPermissions(kPermissions, false);
        ASSERT_EQ(dialogs_.size(), 1U);
        const QString state = stateOf(dialogs_[0]->loaded[0]);
        // The row is const and replace changes the text in place, so it works on a copy. Rows
        // without "%s" pass through unchanged, which is how the wrong and the missing state are
        // made.
        const QUrl address(QString(row.address).replace(QStringLiteral("%s"), state));
        const auto outcome = facebook::LxWebViewController::redirectOutcome(address);

        // The lifetime is a fixed 60 here and outcome.expires is not used, so rows without an
        // expires_in pair behave like the others.
        client.finishAuthorization(address, outcome.token, 60, QStringLiteral("email"),
                                   outcome.error);

        ASSERT_EQ(delegate_.tokens.size(), 1U);
        EXPECT_EQ(delegate_.tokens[0].valid, row.valid);
        EXPECT_EQ(delegate_.tokens[0].error, row.error);
        // The client's own token and the cached one must agree: both TOK after an accepted
        // address, both absent after a refused one.
        EXPECT_EQ(client.accessToken(),
                  row.valid ? std::optional<QString>(QStringLiteral("TOK")) : std::nullopt);
        EXPECT_EQ(stored(LxTokenCache::kTokenKey),
                  row.valid ? std::optional<std::string>("TOK") : std::nullopt);
        // A refusal ends the wait too. A wrong state therefore uses up the request, and a later
        // right one can't revive it.
        EXPECT_FALSE(client.awaitsAuthorization());

        // The state is used once: the same address again reports nothing more.
        client.finishAuthorization(address, QStringLiteral("TOK2"), 0, QStringLiteral("email"),
                                   std::nullopt);
        EXPECT_EQ(delegate_.tokens.size(), 1U);
    }
}

TEST_F(LxFacebookTest, TheDialogStaysOnTheSocialNetworksHosts) {
    LxFacebook& client = makeClient();
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://graph.facebook.com/oauth/authorize?client_id=1", true},
        {"https://WWW.Facebook.com/connect/uiserver.php", true},
        {"http://www.facebook.com/connect/login_success.html#access_token=x", true},
        {"https://www.facebook.com:443/login.php", true},
        {"https://api.facebook.com/method/fql.query", true},
        {"https://www.facebook.com:8443/", false},
        {"https://foreign.example/connect/login_success.html", false},
        {"https://www.facebook.com.foreign.example/", false},
        {"https://www.facebook.com@foreign.example/", false},
        {"https://me@www.facebook.com/", false},
        {"ftp://www.facebook.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(client.isSocialNetworkPage(QUrl(QString::fromLatin1(row.url))), row.allowed)
            << row.url;
    }

    // Led elsewhere, the request ends as an invalid token, once.
    client.getAccessTokenForPermissions(kPermissions, false);
    // The second call finds no request waiting and must not report again, so the count below stays
    // at 1.
    client.refuseAuthorization(QStringLiteral("email"));
    client.refuseAuthorization(QStringLiteral("email"));
    ASSERT_EQ(delegate_.tokens.size(), 1U);
    EXPECT_FALSE(delegate_.tokens[0].valid);
    EXPECT_EQ(delegate_.tokens[0].error, std::nullopt);
    EXPECT_FALSE(client.awaitsAuthorization());
}

// needsAuthentication returns true here, which tells the client that the delegate opens the
// address itself. The cache is allowed but empty, so the request does get as far as asking the
// delegate.
TEST_F(LxFacebookTest, ADelegateThatTakesOverAuthenticationGetsNoWindow) {
    delegate_.takesOverAuthentication = true;
    LxFacebook& client = makeClient();

    client.getAccessTokenForPermissions(kPermissions, true);

    EXPECT_FALSE(client.hasWebViewController());
    EXPECT_TRUE(dialogs_.empty());
    ASSERT_EQ(delegate_.authentications.size(), 1U);
    // The scope comes separately as well as inside the address, so a delegate need not take the
    // address apart.
    EXPECT_EQ(delegate_.authentications[0].second, QStringLiteral("email,user_about_me"));
    EXPECT_TRUE(delegate_.authentications[0].first.toString().contains(
        QStringLiteral("scope=email,user_about_me")));
}

TEST_F(LxFacebookTest, TheWindowIsMadeOnceAndReused) {
    LxFacebook& client = makeClient();
    client.getAccessTokenForPermissions(kPermissions, false);
    // Asking without a list must also wipe the list that the first request gave the dialog, or the
    // reused window would keep showing the old permissions.
    client.getAccessTokenForPermissions(std::nullopt, false);

    ASSERT_EQ(dialogs_.size(), 1U);
    EXPECT_EQ(dialogs_[0]->loaded.size(), 2U);
    EXPECT_EQ(dialogs_[0]->permissions, QString());
}

TEST_F(LxFacebookTest, ATokenFromTheDialogIsCachedWithItsExpiryOrWithout) {
    struct Case {
        double expires;
        std::optional<std::string> expiry;
    };
    // 3600 seconds after the fixed 12:00:00 is 13:00:00, stored as UTC text with milliseconds. A
    // lifetime of 0 means that no end is known, so no expiry is stored.
    const Case cases[] = {
        {3600, "2024-03-01T13:00:00.000Z"},
        {0, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.expires);
        // A stale expiry of an earlier token must not stay behind.
        store(LxTokenCache::kExpiryKey, "2020-01-01T00:00:00.000Z");
        delegate_.tokens.clear();
        LxFacebook& client = makeClient();

        // No request is waiting at this point. setAccessToken reports and stores regardless; the
        // check of the state belongs to finishAuthorization.
        client.setAccessToken(QStringLiteral("ABC"), row.expires, QStringLiteral("email"),
                              std::nullopt);

        ASSERT_EQ(delegate_.tokens.size(), 1U);
        EXPECT_TRUE(delegate_.tokens[0].valid);
        EXPECT_EQ(delegate_.tokens[0].error, std::nullopt);
        EXPECT_EQ(stored(LxTokenCache::kTokenKey), "ABC");
        EXPECT_EQ(stored(LxTokenCache::kPermissionsKey), "email");
        EXPECT_EQ(stored(LxTokenCache::kExpiryKey), row.expiry);
        EXPECT_EQ(client.accessToken(), QStringLiteral("ABC"));
    }
}

TEST_F(LxFacebookTest, ARedirectWithoutATokenIsReportedNotValidWithItsError) {
    LxFacebook& client = makeClient();
    // This form without an error argument sets the token but tells the delegate nothing, which is
    // why just two results are counted below.
    client.setAccessToken(QStringLiteral("OLD"), 0, QString());

    // The error is handed on exactly as given, with its plus signs. A failed login also drops the
    // token the client had, so OLD is gone afterwards.
    client.setAccessToken(std::nullopt, 0, QStringLiteral("email"),
                          QStringLiteral("The+user+denied+your+request."));
    client.setAccessToken(QString(), 0, QStringLiteral("email"), std::nullopt);

    ASSERT_EQ(delegate_.tokens.size(), 2U);
    EXPECT_FALSE(delegate_.tokens[0].valid);
    EXPECT_EQ(delegate_.tokens[0].error, QStringLiteral("The+user+denied+your+request."));
    // An empty token is no token either; without an error there is no error entry.
    EXPECT_FALSE(delegate_.tokens[1].valid);
    EXPECT_EQ(delegate_.tokens[1].error, std::nullopt);
    EXPECT_EQ(client.accessToken(), std::nullopt);
    EXPECT_EQ(stored(LxTokenCache::kTokenKey), std::nullopt);
}

TEST_F(LxFacebookTest, InvalidatingAndLoggingOutForgetTheTokenAndTheSitesCookies) {
    LxFacebook& client = makeClient();
    client.setAccessToken(QStringLiteral("ABC"), 60, QStringLiteral("email"), std::nullopt);
    // Makes sure there is an expiry to forget; otherwise the loop below would pass for that key
    // without proving anything.
    ASSERT_TRUE(stored(LxTokenCache::kExpiryKey).has_value());

    // All three keys have to go together, since a leftover expiry or permission text would later
    // be read as belonging to the next token.
    client.invalidateCachedToken();
    EXPECT_EQ(client.accessToken(), std::nullopt);
    for (const char* key :
         {LxTokenCache::kTokenKey, LxTokenCache::kExpiryKey, LxTokenCache::kPermissionsKey}) {
        EXPECT_EQ(stored(key), std::nullopt) << key;
    }

    webrequests::WRCookieStore& cookies = webrequests::WRCookieStore::shared();
    // The store is shared by the whole process, so cookies of other tests are removed first and
    // this test's own at the end.
    cookies.removeAllCookies();
    const QString site = client.hosts().siteDomain();
    const auto cookie = [](const char* name, const QString& domain, bool hostOnly) {
        webrequests::WRCookie made;
        made.name = name;
        made.value = "v";
        made.domain = domain.toStdString();
        made.hostOnly = hostOnly;
        return made;
    };
    // Each cookie is set with an address of its own domain. One belongs to the site and must go at
    // logout; the other shows that the rest of the store is left alone.
    cookies.setCookies({cookie("session", site, true)}, QUrl(client.hosts().siteURL(true)));
    cookies.setCookies({cookie("other", QStringLiteral("example.org"), true)},
                       QUrl(QStringLiteral("https://example.org/")));
    client.setAccessToken(QStringLiteral("ABC"), 0, QStringLiteral("email"), std::nullopt);

    client.logout();

    EXPECT_EQ(client.accessToken(), std::nullopt);
    EXPECT_EQ(stored(LxTokenCache::kTokenKey), std::nullopt);
    const auto left = cookies.allCookies();
    ASSERT_EQ(left.size(), 1U);
    EXPECT_EQ(left[0].name, "other");
    // One call over the whole test, the earlier invalidateCachedToken included. The callback gets
    // the client's hosts, so it can tell whose cookies to clear.
    ASSERT_EQ(webCookiesCleared_.size(), 1U);
    EXPECT_EQ(webCookiesCleared_[0].webHost, client.hosts().webHost);
    cookies.removeAllCookies();
}

// The exchanges are built by static functions from the hosts, path and token they are given, so no
// client is needed and nothing is sent.
TEST_F(LxFacebookTest, GraphAndFqlAddressesCarryTheToken) {
    facebook::LxFacebookHosts hosts;
    hosts.graphHost = QStringLiteral("graph.test");
    hosts.apiHost = QStringLiteral("api.test");
    struct Case {
        QString path;
        std::optional<LxFacebook::Parameters> params;
        QString url;
    };
    // The token is joined with "?" or, when the path already has a query as in
    // "me/friends?limit=5", with "&". A slash at the start of the path is not doubled, and further
    // parameters follow the token.
    const Case cases[] = {
        {QStringLiteral("me"), std::nullopt,
         QStringLiteral("https://graph.test/me?access_token=T")},
        {QStringLiteral("me/friends?limit=5"), std::nullopt,
         QStringLiteral("https://graph.test/me/friends?limit=5&access_token=T")},
        {QStringLiteral("/me"),
         LxFacebook::Parameters{{QStringLiteral("fields"), QStringLiteral("id")}},
         QStringLiteral("https://graph.test/me?access_token=T&fields=id")},
    };
    for (const Case& row : cases) {
        const facebook::LxHttpExchange exchange =
            LxFacebook::graphExchange(hosts, row.path, QStringLiteral("T"), row.params, false);
        EXPECT_EQ(exchange.url.toString(QUrl::FullyEncoded), row.url);
        EXPECT_EQ(exchange.method, "GET");
        EXPECT_TRUE(exchange.body.isEmpty());
    }

    // For a POST the token and the parameters move into the body and the address stays bare. The
    // body is plain UTF-8, with the accented letter not percent-encoded.
    const facebook::LxHttpExchange post = LxFacebook::graphExchange(
        hosts, QStringLiteral("me/feed"), QStringLiteral("T"),
        LxFacebook::Parameters{{QStringLiteral("message"), QStringLiteral("hé")}}, true);
    EXPECT_EQ(post.url.toString(), QStringLiteral("https://graph.test/me/feed"));
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, QStringLiteral("access_token=T&message=hé").toUtf8());
    EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");

    // The query text is escaped in full. Its "&" becomes %26 and its "=" becomes %3D; left as they
    // are, they would end the query pair early and cut off the statement.
    const facebook::LxHttpExchange fql = LxFacebook::fqlExchange(
        hosts, QStringLiteral("SELECT name FROM user WHERE uid=me() & x"), QStringLiteral("T"));
    EXPECT_EQ(fql.url.toString(QUrl::FullyEncoded),
              QStringLiteral("https://api.test/method/fql.query?query="
                             "SELECT%20name%20FROM%20user%20WHERE%20uid%3Dme%28%29%20%26%20x"
                             "&access_token=T&format=json"));
}

// Both calls return without telling the delegate, so a caller gets no result to wait for when
// there is no token.
TEST_F(LxFacebookTest, WithoutATokenNothingIsSent) {
    LxFacebook& client = makeClient();
    client.sendRequest(QStringLiteral("me"));
    client.sendFQLRequest(QStringLiteral("SELECT 1"));
    EXPECT_TRUE(transport_->sent.empty());
    EXPECT_TRUE(delegate_.requests.empty());
}

TEST_F(LxFacebookTest, AnswersReachTheDelegateAsTextBytesAndRequest) {
    LxFacebook& client = makeClient();
    client.setAccessToken(QStringLiteral("T"), 0, QString());
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // The same letter arrives in two encodings: as the bytes C3 A9, which are UTF-8, and as the
    // single byte E9, which is not valid there. Both must give the same text.
    const Case cases[] = {
        {QByteArrayLiteral("{\"id\":\"4\",\"name\":\"Ren\xC3\xA9\"}"),
         QStringLiteral("{\"id\":\"4\",\"name\":\"René\"}")},
        // Not UTF-8: read as Latin 1, nothing lost.
        {QByteArrayLiteral("{\"name\":\"Ren\xE9\"}"), QStringLiteral("{\"name\":\"René\"}")},
    };
    for (const Case& row : cases) {
        delegate_.requests.clear();
        client.sendRequest(QStringLiteral("me"));
        ASSERT_EQ(transport_->sent.size(), 1U);
        // Emptied so that the next row counts 1 again. The waiting callback is kept in a separate
        // list and is still there for answer.
        transport_->sent.clear();
        transport_->answer(row.bytes);

        ASSERT_EQ(delegate_.requests.size(), 1U);
        const facebook::LxRequestResult& result = delegate_.requests[0];
        EXPECT_EQ(result.result, row.text);
        // The bytes are passed on as they came, whichever way the text was read.
        EXPECT_EQ(result.raw, row.bytes);
        EXPECT_EQ(result.request, QStringLiteral("me"));
        EXPECT_EQ(result.sender, &client);
    }

    // A request that got no answer: an empty text and no bytes.
    delegate_.requests.clear();
    client.sendFQLRequest(QStringLiteral("SELECT 1"));
    transport_->answer(std::nullopt);
    ASSERT_EQ(delegate_.requests.size(), 1U);
    EXPECT_EQ(delegate_.requests[0].result, QString());
    EXPECT_EQ(delegate_.requests[0].raw, std::nullopt);
    EXPECT_EQ(delegate_.requests[0].request, QStringLiteral("SELECT 1"));
}

TEST_F(LxFacebookTest, AnAnswerAfterTheClientHasGoneReachesNoOne) {
    LxFacebook& client = makeClient();
    client.setAccessToken(QStringLiteral("T"), 0, QString());
    client.sendRequest(QStringLiteral("me"));
    // The reference above is dead from here on. The callback is not, because the test shares the
    // transport, so the answer below still calls it and it must notice that the client is gone.
    client_.reset();

    transport_->answer(QByteArrayLiteral("{}"));

    EXPECT_TRUE(delegate_.requests.empty());
}

TEST_F(LxFacebookTest, TheWindowsShowingAndDismissalReachTheDelegate) {
    LxFacebook& client = makeClient();
    client.webViewWillShowUI();
    client.didDismissUI();
    EXPECT_EQ(delegate_.shown, 1);
    EXPECT_EQ(delegate_.dismissed, 1);
    // Closing the window is not an answer to a token request, so it reports no result by itself.
    EXPECT_TRUE(delegate_.tokens.empty());
}

TEST(LxAuthenticationTokenTest, WildcardsMatchTheWholeTextLetterCaseAside) {
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // "*" stands for any run of characters, an empty one included, as at the end of "*_stream*";
    // "?" stands for one character. The whole text has to match, so "email" does not cover
    // "email,user_about_me", nor the other way round.
    const Case cases[] = {
        {"email,user_about_me", "EMAIL,USER_ABOUT_ME", true},
        {"email,user_about_me", "email,*", true},
        {"email,user_about_me", "*about*", true},
        {"email,user_about_me", "email,user_about_m?", true},
        {"email,user_about_me", "email", false},
        {"email", "email,user_about_me", false},
        {"", "", true},
        {"", "*", true},
        {"x", "", false},
        {"email,publish_stream", "email,*_stream*", true},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(facebook::matchesWildcards(QString::fromLatin1(row.text),
                                             QString::fromLatin1(row.pattern)),
                  row.matches)
            << row.text << " ~ " << row.pattern;
    }
}

TEST(LxFacebookHostsTest, ATestServerOnTheLoopbackIsPlainHttpForEveryPage) {
    const facebook::LxFacebookHosts local =
        facebook::LxFacebookHosts::single(QStringLiteral("127.0.0.1"), 8081);
    // On a loopback host the authorize and FQL pages are plain http as well, and the port is part
    // of every page. The site's domain leaves the port out.
    EXPECT_EQ(local.authorizePage(), QStringLiteral("http://127.0.0.1:8081/oauth/authorize"));
    EXPECT_EQ(local.redirectPage(),
              QStringLiteral("http://127.0.0.1:8081/connect/login_success.html"));
    EXPECT_EQ(local.dialogPageWithoutScheme(),
              QStringLiteral("127.0.0.1:8081/connect/uiserver.php"));
    EXPECT_EQ(local.fqlPage(), QStringLiteral("http://127.0.0.1:8081/method/fql.query"));
    EXPECT_EQ(local.siteDomain(), QStringLiteral("127.0.0.1"));

    const facebook::LxFacebookHosts remote =
        facebook::LxFacebookHosts::single(QStringLiteral("fb.test"), 443);
    // Any other host gets https for the authorize page, while the redirect page stays http, even
    // with port 443 written out.
    EXPECT_EQ(remote.authorizePage(), QStringLiteral("https://fb.test:443/oauth/authorize"));
    EXPECT_EQ(remote.redirectPage(),
              QStringLiteral("http://fb.test:443/connect/login_success.html"));

    for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]"}) {
        EXPECT_TRUE(facebook::LxFacebookHosts::isLoopback(QString::fromLatin1(host))) << host;
    }
    // A name that merely begins with "localhost" is an ordinary host.
    for (const char* host : {"fb.test", "10.0.0.1", "localhost.example"}) {
        EXPECT_FALSE(facebook::LxFacebookHosts::isLoopback(QString::fromLatin1(host))) << host;
    }
    // The address must come back whole and not be cut at one of its own colons as if a port
    // followed.
    EXPECT_EQ(facebook::LxFacebookHosts::single(QStringLiteral("::1"), 80).siteDomain(),
              QStringLiteral("::1"));
}

} // namespace

} // namespace facebooktest
