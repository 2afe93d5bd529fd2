// Cookies as RFC 6265 makes them from "Set-Cookie" and sends them back, the process's store
// and the session cookie list.

#include "support/webrequests/WRCookie.h"
#include "support/webrequests/WRCookieStore.h"
#include "support/webrequests/WRSessionCookies.h"

#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

using namespace webrequests;

constexpr std::int64_t kNow = 1623233894;

class Cookies : public ::testing::Test {
protected:
    Cookies() { WRCookieStore::shared().removeAllCookies(); }
    ~Cookies() override { WRCookieStore::shared().removeAllCookies(); }

    qvtest::FakeClock clock_{kNow};
    qvtest::ScopedClock bound_{clock_};
    const QUrl page_{"http://www.example.com/shop/cart/view"};
};

TEST_F(Cookies, SetCookieAttributesMakeTheCookie) {
    struct Case {
        const char* field;
        bool made;
        const char* domain;
        bool hostOnly;
        const char* path;
        std::optional<WRDate> expires;
    };
    const Case cases[] = {
        {"id=1", true, "www.example.com", true, "/shop/cart", std::nullopt},
        {"id=1; Path=/", true, "www.example.com", true, "/", std::nullopt},
        {"id=1; Path=relative", true, "www.example.com", true, "/shop/cart", std::nullopt},
        {"id=1; Domain=.example.com", true, "example.com", false, "/shop/cart", std::nullopt},
        // The host's own name as the domain: no longer host-only.
        {"id=1; Domain=www.example.com", true, "www.example.com", false, "/shop/cart",
         std::nullopt},
        {"id=1; Domain=.WWW.Example.COM", true, "www.example.com", false, "/shop/cart",
         std::nullopt},
        {"id=1; Domain=other.org", false, "", false, "", std::nullopt},
        {"id=1; Domain=com", false, "", false, "", std::nullopt},
        {"id=1; Max-Age=60", true, "www.example.com", true, "/shop/cart", kNow + 60},
        {"id=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=60", true, "www.example.com", true,
         "/shop/cart", kNow + 60},
        {"id=1; Expires=Thu, 10-Jun-2021 10:18:14 GMT", true, "www.example.com", true, "/shop/cart",
         kNow + 86400},
        {"novalue", false, "", false, "", std::nullopt},
        {"=empty-name", false, "", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<WRCookie> cookie = WRCookie::parse(c.field, page_, kNow);
        ASSERT_EQ(cookie.has_value(), c.made) << c.field;
        if (!cookie) {
            continue;
        }
        EXPECT_EQ(cookie->name, "id") << c.field;
        EXPECT_EQ(cookie->value, "1") << c.field;
        EXPECT_EQ(cookie->domain, c.domain) << c.field;
        EXPECT_EQ(cookie->hostOnly, c.hostOnly) << c.field;
        EXPECT_EQ(cookie->path, c.path) << c.field;
        EXPECT_EQ(cookie->expires, c.expires) << c.field;
    }
}

TEST_F(Cookies, GoBackToMatchingHostsPathsAndSchemes) {
    WRCookie cookie = *WRCookie::parse("k=v; Domain=example.com; Path=/shop; Secure", page_, kNow);
    EXPECT_TRUE(cookie.matchesURL(QUrl("https://example.com/shop")));
    EXPECT_TRUE(cookie.matchesURL(QUrl("https://a.b.example.com/shop/x")));
    EXPECT_FALSE(cookie.matchesURL(QUrl("http://example.com/shop"))); // secure
    EXPECT_FALSE(cookie.matchesURL(QUrl("https://example.com/shopping")));
    EXPECT_FALSE(cookie.matchesURL(QUrl("https://badexample.com/shop")));
    const WRCookie hostOnly = *WRCookie::parse("k=v; Path=/", page_, kNow);
    EXPECT_FALSE(hostOnly.matchesURL(QUrl("http://sub.www.example.com/")));

    // A domain equal to the host reaches the host's subdomains too.
    const WRCookie ownDomain = *WRCookie::parse("k=v; Domain=www.example.com", page_, kNow);
    EXPECT_TRUE(ownDomain.matchesURL(QUrl("http://www.example.com/shop/cart")));
    EXPECT_TRUE(ownDomain.matchesURL(QUrl("http://sub.www.example.com/shop/cart")));
    EXPECT_FALSE(ownDomain.matchesURL(QUrl("http://example.com/shop/cart")));
    // A single label stays with its very host.
    const QUrl local("http://localhost/");
    const WRCookie single = *WRCookie::parse("k=v; Domain=localhost", local, kNow);
    EXPECT_TRUE(single.hostOnly);
    EXPECT_TRUE(single.matchesURL(local));
    EXPECT_FALSE(single.matchesURL(QUrl("http://sub.localhost/")));
}

TEST_F(Cookies, TheStoreReplacesByNameDomainAndPathAndOrdersByPath) {
    WRCookieStore& store = WRCookieStore::shared();
    store.setCookies(
        WRCookie::cookiesWithResponseHeaders(WRHeaders{{"Set-Cookie", "a=1; Path=/"},
                                                       {"Set-Cookie", "b=2; Path=/shop"},
                                                       {"Set-Cookie", "a=3; Path=/"}},
                                             page_),
        page_);
    const std::vector<WRCookie> sent = store.cookiesForURL(QUrl("http://www.example.com/shop/x"));
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].name, "b");
    EXPECT_EQ(sent[1].name, "a");
    EXPECT_EQ(sent[1].value, "3");

    // An expired cookie deletes its twin.
    store.setCookies({*WRCookie::parse("a=gone; Path=/; Max-Age=0", page_, kNow)}, page_);
    EXPECT_EQ(store.cookiesForURL(QUrl("http://www.example.com/")).size(), 0U);

    // Time passes past an expiry.
    store.setCookies({*WRCookie::parse("t=1; Path=/; Max-Age=10", page_, kNow)}, page_);
    EXPECT_EQ(store.cookiesForURL(QUrl("http://www.example.com/")).size(), 1U);
    clock_.advanceMs(11000);
    EXPECT_EQ(store.cookiesForURL(QUrl("http://www.example.com/")).size(), 0U);
}

TEST_F(Cookies, SessionCookiesReplaceTheirTwinAndLeaveTheStoreWhenReplaced) {
    WRSessionCookies::setSessionCookies({});
    const WRCookie first = *WRCookie::parse("s=1; Path=/", page_, kNow);
    const WRCookie second = *WRCookie::parse("s=2; Path=/", page_, kNow);
    WRSessionCookies::addSessionCookie(first);
    WRSessionCookies::addSessionCookie(second);
    ASSERT_EQ(WRSessionCookies::sessionCookies().size(), 1U);
    EXPECT_EQ(WRSessionCookies::sessionCookies()[0].value, "2");

    WRCookieStore::shared().setCookies({second}, page_);
    WRSessionCookies::setSessionCookies({});
    EXPECT_TRUE(WRCookieStore::shared().allCookies().empty());
    EXPECT_TRUE(WRSessionCookies::sessionCookies().empty());
}

} // namespace
