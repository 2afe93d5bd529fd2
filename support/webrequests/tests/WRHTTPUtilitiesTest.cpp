// The request class's utilities: HTTP dates, content types, Base64, MIME types, expiry,
// file removal, the user agent and the time-out rule.

#include "support/webrequests/WRHTTPUtilities.h"
#include "support/webrequests/WRHTTPRequest.h"

#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <sys/stat.h>

namespace {

using namespace webrequests;

// 2021-06-09 10:18:14 UTC.
constexpr WRDate kWednesday = 1623233894;

TEST(HttpDates, ParseTheLayoutsWithAndWithoutWeekdayAndSeconds) {
    struct Case {
        const char* text;
        std::optional<WRDate> date;
    };
    // A text without seconds means second 0, hence 14 less. A zone is taken off the time: 12:18:14
    // at +0200 and 03:18:14 PDT, seven hours behind, are both 10:18:14 UTC. A date without a zone
    // is refused, and 31 June is refused too instead of rolling over to 1 July.
    const Case cases[] = {
        {"Wed, 09 Jun 2021 10:18:14 GMT", kWednesday},
        {"09 Jun 2021 10:18 GMT", kWednesday - 14},
        {"Wed, 09 Jun 2021 10:18 GMT", kWednesday - 14},
        {"09 Jun 2021 10:18:14 GMT", kWednesday},
        {"Wed, 09 Jun 2021 12:18:14 GMT+0200", kWednesday},
        {"Wed, 09 Jun 2021 03:18:14 PDT", kWednesday},
        {"Wednesday, 09-Jun-21 10:18:14 GMT", std::nullopt},
        {"2021-06-09T10:18:14Z", std::nullopt},
        {"Wed, 31 Jun 2021 10:18:14 GMT", std::nullopt},
        {"Wed, 09 Jun 2021 10:18:14", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WRHTTPUtilities::dateFromRFC1123String(c.text), c.date) << c.text;
    }
    EXPECT_EQ(WRHTTPUtilities::rfc1123StringFromDate(kWednesday), "Wed, 09 Jun 2021 10:18:14 GMT");
}

TEST(ContentType, GivesTypeAndCharsetAndLeavesWhatItDoesNotSay) {
    struct Case {
        std::optional<std::string> value;
        const char* type;
        const char* encoding;
    };
    // Charsets come back under their usual name, so "utf-8" gives "UTF-8"; quotes around the name
    // are removed and later parameters are passed over. An unknown charset counts as none.
    const Case cases[] = {
        {"application/json; charset=utf-8", "application/json", "UTF-8"},
        {"text/html;charset=ISO-8859-1", "text/html", "ISO-8859-1"},
        {"  text/plain  ", "text/plain", "unchanged"},
        {"text/plain; format=flowed", "text/plain", "unchanged"},
        {"text/plain; charset=no-such-set", "text/plain", "unchanged"},
        {"text/plain; charset=\"windows-1252\"; x=y", "text/plain", "windows-1252"},
        {std::nullopt, "kept", "unchanged"},
    };
    for (const Case& c : cases) {
        // Both outputs start with a marker, so a row can tell a value that was left alone from one
        // that was written.
        std::string type = "kept";
        WRStringEncoding encoding = "unchanged";
        WRHTTPUtilities::parseMimeType(&type, &encoding, c.value);
        EXPECT_EQ(type, c.type) << c.value.value_or("(none)");
        EXPECT_EQ(encoding, c.encoding) << c.value.value_or("(none)");
    }
}

TEST(Base64, UsesTheStandardAlphabetWithPadding) {
    EXPECT_EQ(WRHTTPUtilities::base64forText("abc"), "YWJj");
    EXPECT_EQ(WRHTTPUtilities::base64forText("a"), "YQ==");
    EXPECT_EQ(WRHTTPUtilities::base64forText("ab"), "YWI=");
    EXPECT_EQ(WRHTTPUtilities::base64forText(""), "");
    // These bytes split into the six-bit values 62, 63, 62, 63, the two places where the URL-safe
    // alphabet differs with "-" and "_".
    const Bytes high = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(WRHTTPUtilities::base64forData(high), "+/+/");
}

TEST(MimeTypes, ComeFromTheExtensionOfAnExistingFile) {
    qvtest::TempFolder folder;
    const std::string png = folder.path() + "/picture.png";
    const std::string odd = folder.path() + "/data.zzqqxx";
    std::ofstream(png) << "x";
    std::ofstream(odd) << "x";
    EXPECT_EQ(WRHTTPUtilities::mimeTypeForFileAtPath(png), "image/png");
    EXPECT_EQ(WRHTTPUtilities::mimeTypeForFileAtPath(odd), "application/octet-stream");
    // The extension alone would give image/png; the file must exist for a type to be returned.
    EXPECT_EQ(WRHTTPUtilities::mimeTypeForFileAtPath(folder.path() + "/missing.png"), std::nullopt);
}

TEST(Expiry, MaxAgeWinsOverExpires) {
    qvtest::FakeClock clock(static_cast<std::int64_t>(kWednesday));
    const qvtest::ScopedClock bound(clock);
    const WRHeaders maxAge{{"Cache-Control", "public, max-age=3600"},
                           {"Expires", "Thu, 10 Jun 2021 10:18:14 GMT"}};
    // The age is counted from the fake clock. An hour wins over the header's date a day later, and
    // in the next line an age given by the caller wins over both.
    EXPECT_EQ(WRHTTPUtilities::expiryDateForResponseHeaders(maxAge, 0), kWednesday + 3600);
    EXPECT_EQ(WRHTTPUtilities::expiryDateForResponseHeaders(maxAge, 60), kWednesday + 60);
    const WRHeaders zero{{"Cache-Control", "max-age=0"},
                         {"Expires", "Thu, 10 Jun 2021 10:18:14 GMT"}};
    EXPECT_EQ(WRHTTPUtilities::expiryDateForResponseHeaders(zero, 0), kWednesday + 86400);
    EXPECT_EQ(WRHTTPUtilities::expiryDateForResponseHeaders(WRHeaders{}, 0), std::nullopt);

    // Ages without end name no date: "Expires" decides, or nothing does.
    for (const char* age : {"max-age=nan", "max-age=inf", "max-age=-infinity", "max-age=1e999"}) {
        // These all read as numbers, 1e999 by overflowing to infinity. Without a finite age the
        // Expires date one day ahead is used, 86400 seconds on, and without that header there is
        // no expiry.
        const WRHeaders endless{{"Cache-Control", age},
                                {"Expires", "Thu, 10 Jun 2021 10:18:14 GMT"}};
        EXPECT_EQ(WRHTTPUtilities::expiryDateForResponseHeaders(endless, 0), kWednesday + 86400)
            << age;
        EXPECT_EQ(WRHTTPUtilities::expiryDateForResponseHeaders({{"Cache-Control", age}}, 0),
                  std::nullopt)
            << age;
    }
    for (const double given : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        // An age from the caller that is not finite is treated as not given, so the header's 3600
        // applies.
        EXPECT_EQ(WRHTTPUtilities::expiryDateForResponseHeaders(maxAge, given), kWednesday + 3600);
    }
}

TEST(FileRemoval, SucceedsForMissingFilesAndReportsCodeEight) {
    qvtest::TempFolder folder;
    const std::string path = folder.path() + "/gone";
    // The path was never created. What counts is that no file is there afterwards, so this is a
    // success, and a caller that does not want the error may pass null.
    EXPECT_TRUE(WRHTTPUtilities::removeFileAtPath(path, nullptr));
    std::ofstream(path) << "x";
    EXPECT_TRUE(WRHTTPUtilities::removeFileAtPath(path, nullptr));
    // A non-empty folder cannot be unlinked.
    const std::string busy = folder.path() + "/busy";
    // An assertion, because without the folder the removal below would succeed like that of any
    // missing file.
    ASSERT_EQ(::mkdir(busy.c_str(), 0700), 0);
    std::ofstream(busy + "/inside") << "x";
    WRError error;
    EXPECT_FALSE(WRHTTPUtilities::removeFileAtPath(busy, &error));
    EXPECT_EQ(error.domain, "WRHTTPRequestErrorDomain");
    EXPECT_EQ(error.code, 8);
    EXPECT_EQ(error.description, "Failed to delete file at path '" + busy + "'");
    ASSERT_TRUE(error.underlying);
}

TEST(UserAgent, NamesTheApplicationAndTheSystemOrNothing) {
    // The application name and the set agent are shared by the whole process, so the test clears
    // both first and cannot depend on what ran before it.
    QCoreApplication::setApplicationName(QString());
    WRHTTPUtilities::setDefaultUserAgentString(std::nullopt);
    // With neither an application name nor a set text there is no agent, instead of one with an
    // empty name.
    EXPECT_EQ(WRHTTPUtilities::defaultUserAgentString(), std::nullopt);

    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    const std::optional<std::string> agent = WRHTTPUtilities::defaultUserAgentString();
    ASSERT_TRUE(agent);
    // The part between the two ends differs from machine to machine, so only the ends are
    // compared.
    EXPECT_TRUE(agent->starts_with("Quorvane 0.1.0 (X11; Linux ")) << *agent;
    EXPECT_TRUE(agent->ends_with(")"));

    // A text that was set wins over the one built from the application's name, until nullopt takes
    // it back.
    WRHTTPUtilities::setDefaultUserAgentString(std::string("Custom/1"));
    EXPECT_EQ(WRHTTPUtilities::defaultUserAgentString(), "Custom/1");
    WRHTTPUtilities::setDefaultUserAgentString(std::nullopt);
    QCoreApplication::setApplicationName(QString());
}

TEST(TimeOuts, ABodyWaitsHalfAsLongAgainUntilItsBufferIsReported) {
    struct Case {
        double idle;
        unsigned long long postLength;
        unsigned long long buffer;
        unsigned long long sent;
        bool timedOut;
    };
    // The limit is 10 seconds, or 15 while a body is being sent and the bytes sent do not exceed
    // the buffer size, where 0 means not yet known. So 14.9 passes and 15.1 does not. With a
    // buffer of 8192, having sent 8192 still allows 15, while 16384 shows real progress and brings
    // the limit back to 10.
    const Case cases[] = {
        {9.9, 0, 0, 0, false},
        {10.1, 0, 0, 0, true},
        {10.1, 100, 0, 100, false},
        {14.9, 100, 0, 100, false},
        {15.1, 100, 0, 100, true},
        {10.1, 100000, 8192, 16384, true},
        {10.1, 100000, 8192, 8192, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WRHTTPRequest::hasTimedOut(c.idle, 10.0, c.postLength, c.buffer, c.sent),
                  c.timedOut)
            << c.idle << " " << c.postLength << " " << c.buffer << " " << c.sent;
    }
    // A limit of 0 turns the check off, however long the connection has been idle.
    EXPECT_FALSE(WRHTTPRequest::hasTimedOut(100, 0, 0, 0, 0)); // no time-out set
}

} // namespace
