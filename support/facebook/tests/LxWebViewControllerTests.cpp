/*
 * Checks the static helpers that read the pages a login passes through, plus the rule for which
 * cookies belong to a site. redirectOutcome takes token, lifetime and error text out of a redirect
 * address, extractParameter finds a single pair, leadingNumber turns a lifetime text into a number
 * and isPage recognises a page. None of them needs a window or a client, so the tests are plain
 * tables of input and expected result.
 */
#include "support/facebook/LxWebCookies.h"
#include "support/facebook/LxWebViewController.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

using facebook::LxWebViewController;

TEST(LxWebViewControllerTest, ExtractParameterTakesTheValueOfTheOnePairOfThatName) {
    const QString fragment = QStringLiteral("access_token=AAB%7Cx&expires_in=5183999");
    struct Case {
        const char* name;
        QString pairs;
        std::optional<QString> value;
    };
    // The name is given with its "=" and has to match a whole pair in the same letter case. Values
    // come back undecoded: "%7C" and "+" stay as they are. A pair that occurs twice gives nothing,
    // as neither value can be preferred.
    const Case cases[] = {
        {"access_token=", fragment, QStringLiteral("AAB%7Cx")},
        {"expires_in=", fragment, QStringLiteral("5183999")},
        {"EXPIRES_IN=", fragment, std::nullopt},
        {"error_description=", fragment, std::nullopt},
        {"error_description=",
         QStringLiteral("error_reason=user_denied&error=access_denied"
                        "&error_description=The+user+denied."),
         QStringLiteral("The+user+denied.")},
        {"access_token=", QStringLiteral("access_token=&expires_in=0"), QString()},
        {"access_token=", QString(), std::nullopt},
        // Inside another pair's name or value it is no pair of its own.
        {"access_token=", QStringLiteral("xaccess_token=A&b=access_token=B"), std::nullopt},
        {"access_token=", QStringLiteral("access_token=A&access_token=B"), std::nullopt},
    };
    for (const Case& row : cases) {
        const std::optional<QString> value =
            LxWebViewController::extractParameter(QString::fromLatin1(row.name), row.pairs);
        // Compared first, so that a pair with an empty value and a missing pair are told apart;
        // the texts are compared only when both exist.
        EXPECT_EQ(value.has_value(), row.value.has_value()) << row.name;
        if (value && row.value) {
            EXPECT_EQ(value->toStdString(), row.value->toStdString()) << row.name;
        }
    }
}

TEST(LxWebViewControllerTest, TheTokenComesFromTheFragmentAndAnErrorAlsoFromTheQuery) {
    const QString redirect = QStringLiteral("http://www.facebook.com/connect/login_success.html");
    // Query and fragment both carry a token and a lifetime. The fragment's 60 must win over the
    // query's 1.
    const auto token = LxWebViewController::redirectOutcome(
        QUrl(redirect + "?access_token=EVIL&expires_in=1#access_token=TOK&expires_in=60"));
    EXPECT_EQ(token.token, QStringLiteral("TOK"));
    EXPECT_EQ(token.expires, QStringLiteral("60"));
    EXPECT_EQ(token.error, std::nullopt);
    // With no fragment the token in the query is still not taken, but the error text is.
    const auto denied = LxWebViewController::redirectOutcome(
        QUrl(redirect + "?access_token=EVIL&error_description=Denied."));
    EXPECT_EQ(denied.token, std::nullopt);
    EXPECT_EQ(denied.error, QStringLiteral("Denied."));
}

TEST(LxWebViewControllerTest, PagesAreComparedWithoutSchemeAtTheStartLetterCaseAside) {
    const QString dialog = QStringLiteral("www.facebook.com/connect/uiserver.php");
    struct Case {
        const char* url;
        bool matches;
    };
    // The page's text has to stand right after the scheme, and anything may follow it, such as
    // "?app_id=1". An address that is one piece shorter, or has the page further along in its
    // path, does not match.
    const Case cases[] = {
        {"https://www.facebook.com/connect/uiserver.php?app_id=1", true},
        {"http://WWW.Facebook.com/connect/uiserver.php", true},
        {"https://www.facebook.com/connect/uiserver", false},
        {"https://www.facebook.com/login.php", false},
        {"https://evil.example/www.facebook.com/connect/uiserver.php", false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(LxWebViewController::isPage(QUrl(QString::fromLatin1(row.url)), dialog),
                  row.matches)
            << row.url;
    }
}

TEST(LxWebViewControllerTest, TheLifetimeIsTheNumberAtTheStartOfItsText) {
    struct Case {
        const char* text;
        double value;
    };
    // Blanks and a sign at the start are accepted and whatever follows the number is ignored, so
    // "3600abc" gives 3600. Text without a number gives 0, and "inf" counts as such text rather
    // than as an endless lifetime.
    const Case cases[] = {
        {"5183999", 5183999}, {"0", 0},  {"", 0},    {"abc", 0}, {"3600abc", 3600},
        {"  12.5", 12.5},     {"+7", 7}, {"-1", -1}, {"inf", 0}};
    for (const Case& row : cases) {
        EXPECT_EQ(LxWebViewController::leadingNumber(QString::fromLatin1(row.text)), row.value)
            << row.text;
    }
}

TEST(LxWebCookiesTest, ASiteGetsItsOwnCookiesAndThoseOfTheDomainsAboveIt) {
    struct Case {
        const char* domain;
        bool belongs;
    };
    // The match goes by whole labels: "book.com" ends the same way as the site's name but is
    // another domain, and "m.facebook.com" is a sibling, not a domain above. A dot at the start
    // makes no difference.
    const Case cases[] = {
        {"www.facebook.com", true}, {".facebook.com", true}, {"facebook.com", true},
        {"m.facebook.com", false},  {"book.com", false},     {"", false},
    };
    for (const Case& row : cases) {
        QNetworkCookie cookie("c", "v");
        cookie.setDomain(QString::fromLatin1(row.domain));
        EXPECT_EQ(facebook::LxWebCookies::belongsToSite(cookie, QStringLiteral("www.facebook.com")),
                  row.belongs)
            << row.domain;
    }
}

} // namespace
