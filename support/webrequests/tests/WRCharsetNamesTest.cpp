// Character-set names from a server's "Content-Type": every name the platform knows, and odd
// ones, give an encoding that the decoder takes back, or none; never an exception.

#include "support/webrequests/WRHTTPUtilities.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <set>
#include <string>
#include <vector>

namespace {

using webrequests::WRHTTPUtilities;
using webrequests::WRStringEncoding;

// Every converter name and alias that the platform's conversion library lists (the decoder
// reaches them by name), and the decoder's own built-in names.
std::vector<std::string> platformCharsetNames() {
    std::set<std::string> names = {"UTF-8",    "UTF-16",   "UTF-16LE",   "UTF-16BE", "UTF-32",
                                   "UTF-32LE", "UTF-32BE", "ISO-8859-1", "latin1",   "Locale"};
    const std::int32_t converters = ucnv_countAvailable();
    for (std::int32_t i = 0; i < converters; ++i) {
        const char* const converter = ucnv_getAvailableName(i);
        UErrorCode status = U_ZERO_ERROR;
        const std::uint16_t aliases = ucnv_countAliases(converter, &status);
        for (std::uint16_t a = 0; U_SUCCESS(status) && a < aliases; ++a) {
            UErrorCode aliasStatus = U_ZERO_ERROR;
            const char* const alias = ucnv_getAlias(converter, a, &aliasStatus);
            if (U_SUCCESS(aliasStatus) && alias != nullptr) {
                names.insert(alias);
            }
        }
    }
    return {names.begin(), names.end()};
}

TEST(CharsetNames, EveryNameThePlatformListsGivesADecodableEncodingOrNone) {
    const std::vector<std::string> names = platformCharsetNames();
    ASSERT_GT(names.size(), 500U) << "the platform lists fewer sets than expected";
    std::size_t known = 0;
    std::size_t unnamed = 0;
    const std::vector<std::uint8_t> bytes = {'c', 'a', 'f', 0xe9};
    for (const std::string& name : names) {
        std::optional<WRStringEncoding> encoding;
        ASSERT_NO_THROW(encoding = WRHTTPUtilities::encodingForName(name)) << name;
        if (!encoding) {
            ++unnamed;
            continue;
        }
        ++known;
        // What is kept can be used, for the same set: it decodes as the name itself does (but
        // for wide text without a byte-order mark, whose order each decoder guesses its way).
        EXPECT_FALSE(encoding->empty()) << name;
        const std::optional<std::string> decoded = WRHTTPUtilities::decode(bytes, *encoding);
        EXPECT_TRUE(decoded.has_value()) << name << " kept as " << *encoding;
        if (!encoding->starts_with("UTF-16") && !encoding->starts_with("UTF-32")) {
            EXPECT_EQ(decoded, WRHTTPUtilities::decode(bytes, name))
                << name << " kept as " << *encoding;
        }
    }
    // Most have a standard name; hundreds are known to the decoder without one.
    EXPECT_GT(known, 300U);
    EXPECT_GT(unnamed, 0U);
}

TEST(CharsetNames, OddNamesGiveNoEncodingOrTheirSetWhateverTheirCase) {
    struct Case {
        std::string name;
        std::optional<std::string> encoding;
    };
    const std::vector<Case> cases = {
        // Known to the decoder, without a name to give back.
        {"iso-8859-11", std::nullopt},
        {"ISO-8859-11", std::nullopt},
        {"TIS-620", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {std::string(100000, 'a'), std::nullopt},
        {"utf-8" + std::string(200, ' '), std::nullopt},
        {std::string("utf-8\0trailing", 14), std::nullopt},
        {std::string("\0utf-8", 6), std::nullopt},
        {std::string(1, '\0'), std::nullopt},
        {"utf-8", "UTF-8"},
        {"UTF8", "UTF-8"},
        {"UTF-8", "UTF-8"},
        {"uTf-8", "UTF-8"},
        {"Latin1", "ISO-8859-1"},
        {"WINDOWS-1252", "windows-1252"},
        {"\xff\xfe", std::nullopt},
        {"%s%s%s%n", std::nullopt},
        {"no-such-set", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<WRStringEncoding> encoding;
        ASSERT_NO_THROW(encoding = WRHTTPUtilities::encodingForName(c.name)) << c.name.size();
        EXPECT_EQ(encoding, c.encoding) << c.name.substr(0, 40);
    }
}

TEST(CharsetNames, AContentTypeNamingASetWithoutANameLeavesTheEncodingAsItWas) {
    for (const char* value :
         {"text/html; charset=iso-8859-11", "text/html; charset=\"ISO-8859-11\"",
          "text/html;charset=ibm-813;q=1", "text/html; charset="}) {
        std::string type;
        WRStringEncoding encoding = "unchanged";
        ASSERT_NO_THROW(WRHTTPUtilities::parseMimeType(&type, &encoding, std::string(value)))
            << value;
        EXPECT_EQ(type, "text/html") << value;
        EXPECT_EQ(encoding, "unchanged") << value;
    }
}

} // namespace
