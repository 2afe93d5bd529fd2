// Random and mutated response headers through the readers that take them apart: the header
// block, the content type and its charset, cookies, challenges, dates and expiry. Whatever a server
// sends, nothing throws, and a charset that is taken can be decoded (the sanitizer build also
// checks that nothing reads outside its buffers).

#include "support/webrequests/WRAuthentication.h"
#include "support/webrequests/WRCookie.h"
#include "support/webrequests/WRHTTPMessage.h"
#include "support/webrequests/WRHTTPUtilities.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <QUrl>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace webrequests;

class HeaderFuzzTest : public ::testing::Test {
protected:
    std::mt19937 random_{20261214U};

    std::uint32_t below(std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_);
    }

    std::string bytes(std::size_t maxLength) {
        std::string out(below(static_cast<std::uint32_t>(maxLength + 1)), '\0');
        for (char& c : out) {
            c = static_cast<char>(below(256));
        }
        return out;
    }

    // A charset name the platform knows, or a near miss of one.
    std::string charsetName() {
        static const std::vector<std::string> known = [] {
            std::vector<std::string> names;
            for (std::int32_t i = 0; i < ucnv_countAvailable(); ++i) {
                UErrorCode status = U_ZERO_ERROR;
                const char* const converter = ucnv_getAvailableName(i);
                const std::uint16_t aliases = ucnv_countAliases(converter, &status);
                for (std::uint16_t a = 0; U_SUCCESS(status) && a < aliases; ++a) {
                    UErrorCode aliasStatus = U_ZERO_ERROR;
                    if (const char* alias = ucnv_getAlias(converter, a, &aliasStatus)) {
                        names.emplace_back(alias);
                    }
                }
            }
            return names;
        }();
        std::string name = known.empty() ? std::string("utf-8") : known[below(known.size())];
        switch (below(6)) {
        case 0:
            for (char& c : name) {
                if (below(2) == 0 && c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
            break;
        case 1:
            name.insert(below(static_cast<std::uint32_t>(name.size() + 1)), 1, '\0');
            break;
        case 2:
            name.resize(below(static_cast<std::uint32_t>(name.size() + 1)));
            break;
        case 3:
            name += bytes(8);
            break;
        case 4:
            name = "\"" + name + "\"";
            break;
        default:
            break;
        }
        return name;
    }

    std::string field() {
        static const char* const kNames[] = {
            "Content-Type",  "Content-Length", "Set-Cookie",      "Date",     "Expires",
            "Cache-Control", "Keep-Alive",     "Connection",      "Location", "Content-Encoding",
            "Last-Modified", "Etag",           "WWW-Authenticate"};
        const std::string name = below(8) == 0 ? bytes(12) : kNames[below(std::size(kNames))];
        std::string value;
        switch (below(7)) {
        case 0:
            value = "text/html; charset=" + charsetName();
            break;
        case 1:
            value = "text/plain;charset=" + charsetName() + ";" + bytes(6);
            break;
        case 2:
            value = "id=" + bytes(10) +
                    "; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Domain=" + bytes(6) + "; Path=/";
            break;
        case 3:
            value = "max-age=" + std::to_string(static_cast<int>(random_())) + ", " + bytes(4);
            break;
        case 4:
            value = "Wed, 09 Jun 2021 10:18:14 GMT" + bytes(4);
            break;
        default:
            value = bytes(40);
            break;
        }
        return name + ":" + (below(2) == 0 ? " " : "") + value;
    }

    std::string block() {
        std::string text = below(10) == 0 ? bytes(20) : "HTTP/1.1 200 OK";
        const std::uint32_t fields = below(12);
        for (std::uint32_t i = 0; i < fields; ++i) {
            text += below(10) == 0 ? "\n" : "\r\n";
            text += below(12) == 0 ? " folded " + bytes(8) : field();
        }
        text += "\r\n\r\n";
        return text;
    }
};

TEST_F(HeaderFuzzTest, ReadersTakeAnyHeaderBlockApartWithoutThrowing) {
    const QUrl url(QStringLiteral("http://example.test/path/page"));
    const std::vector<std::uint8_t> body = {'c', 'a', 'f', 0xe9};
    int parsed = 0;
    int charsets = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = block();
        std::optional<WRHTTPResponseMessage> message;
        ASSERT_NO_THROW(message = WRHTTPResponseMessage::parse(text)) << round;
        if (!message) {
            continue;
        }
        ++parsed;
        const WRHeaders& headers = message->headers;
        std::string type;
        WRStringEncoding encoding;
        ASSERT_NO_THROW(
            WRHTTPUtilities::parseMimeType(&type, &encoding, headers.value("Content-Type")))
            << round;
        if (!encoding.empty()) {
            ++charsets;
            EXPECT_TRUE(WRHTTPUtilities::decode(body, encoding).has_value()) << encoding;
        }
        ASSERT_NO_THROW((void)WRCookie::cookiesWithResponseHeaders(headers, url)) << round;
        ASSERT_NO_THROW((void)WRChallenge::parse(headers.values("WWW-Authenticate"))) << round;
        ASSERT_NO_THROW((void)WRHTTPUtilities::expiryDateForResponseHeaders(headers, 0)) << round;
        for (const char* date : {"Date", "Expires", "Last-Modified"}) {
            ASSERT_NO_THROW(
                (void)WRHTTPUtilities::dateFromRFC1123String(headers.value(date).value_or("")))
                << round;
        }
    }
    // The rounds reached the readers, charsets included.
    EXPECT_GT(parsed, 2000);
    EXPECT_GT(charsets, 100);
}

TEST_F(HeaderFuzzTest, CharsetNamesAndTheirNearMissesGiveADecodableEncodingOrNone) {
    const std::vector<std::uint8_t> body = {'c', 'a', 'f', 0xe9};
    for (int round = 0; round < 20000; ++round) {
        const std::string name = below(4) == 0 ? bytes(24) : charsetName();
        std::optional<WRStringEncoding> encoding;
        ASSERT_NO_THROW(encoding = WRHTTPUtilities::encodingForName(name)) << round;
        if (encoding) {
            EXPECT_TRUE(WRHTTPUtilities::decode(body, *encoding).has_value()) << *encoding;
        }
    }
}

} // namespace
