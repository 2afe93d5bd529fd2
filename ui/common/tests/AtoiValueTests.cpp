/*
 * Runs one table of texts through two readers of leading integers, which agree except on numbers
 * beyond the int range: there one gives 0 and the other the nearest limit.
 */
#include "ui/common/AtoiValue.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(AtoiValueTest, ReadsAsAtoiAndDiffersOnlyInOverflow) {
    struct Case {
        const char* text;
        int zeroOnOverflow;
        int saturating;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"days", 0, 0},
        {"12 days", 12, 12},
        {" \t\n\v\f\r42", 42, 42},
        {"+7", 7, 7},
        {"-7x", -7, -7},
        {"- 7", 0, 0},
        {"2147483647", INT_MAX, INT_MAX},
        {"-2147483648", INT_MIN, INT_MIN},
        {"2147483648", 0, INT_MAX},
        {"-2147483649", 0, INT_MIN},
        {"99999999999999999999999", 0, INT_MAX},
        {"-99999999999999999999999", 0, INT_MIN},
        {"00000000000000000000012", 12, 12},
    };
    for (const Case& c : cases) {
        // Names the text in a failure, since the rows share the same two checks.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::atoiValue(c.text), c.zeroOnOverflow);
        EXPECT_EQ(ui::atoiSaturating(c.text), c.saturating);
    }
}

} // namespace
