// Numbers written for the wire and read from it keep "." as their decimal point whatever the
// process's numeric locale says.

#include "support/json/JSONDecimal.h"
#include "support/json/JSONScanner.h"
#include "support/json/JSONSerializer.h"
#include "support/json/JsonReply.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace json {
namespace {

// Switches the process to a locale with a decimal comma, then sends numbers through the
// serializer, the scanner, the decimal parser and the reply helpers. Each must still write and
// read a point.
TEST(NumbersUnderACommaLocale, KeepTheirPointBothWays) {
    const qvtest::CommaLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    char printed[16] = {};
    std::snprintf(printed, sizeof printed, "%.2f", 3.25);
    // Shows that the C library really prints a comma now; without this the checks below could pass
    // without testing anything.
    ASSERT_STREQ(printed, "3,25") << "the locale is not in force";

    JSONSerializer serializer;
    // The parsed 3.250 is expected back as 3.25, without its trailing zero.
    const JSONValue numbers(JSONArray{2.5, -0.125, JSONDecimal::parse("3.250").value()});
    EXPECT_EQ(serializer.serializeObject(numbers, nullptr), "[2.5,-0.125,3.25]");

    JSONScanner scanner;
    ASSERT_TRUE(scanner.setData("[2.5, -0.125]", nullptr));
    std::optional<JSONValue> scanned;
    ASSERT_TRUE(scanner.scanJSONObject(&scanned, nullptr));
    const JSONArray& array = *scanned->asArray();
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0].asDecimal()->toDouble(), 2.5);
    EXPECT_EQ(array[1].asDecimal()->toDouble(), -0.125);
    // The exponent is applied after the point is read: 1.5 times 1000 is 1500.
    EXPECT_EQ(JSONDecimal::parse("1.5e3")->toDouble(), 1500.0);

    Json::Value body(Json::objectValue);
    body["lat"] = 48.5;
    EXPECT_EQ(WriteCompact(body), "{\"lat\":48.5}\n");
    const ApiReply reply = ReadApiReply(R"([{"name":"ok","value":{"lat":-33.25}}])");
    EXPECT_EQ(GetDouble(reply.value, "lat"), -33.25);
}

} // namespace
} // namespace json
