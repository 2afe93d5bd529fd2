/*
 * Reads a leading integer from text without ever overflowing. Both public functions share one
 * parser and differ only in the policy they pass for a value outside the range of int.
 */
#include "ui/common/AtoiValue.h"

#include <algorithm>
#include <limits>

namespace ui {

namespace {

enum class Overflow { Zero, Saturate };

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int leadingInt(std::string_view text, Overflow overflow) {
    constexpr long long kMax = std::numeric_limits<int>::max();
    constexpr long long kMin = std::numeric_limits<int>::min();
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long long value = 0;
    // The cap is 2147483649, small enough that another digit cannot overflow long long and still
    // out of range once negated. "-2147483648" stays below it and is returned exactly, while
    // "2147483648" without a sign ends above kMax and gives 0 or INT_MAX by the policy.
    for (; at < text.size() && isDigit(text[at]); ++at) {
        // Past -INT_MIN the value fits on neither side; stop growing it there.
        value = std::min(value * 10 + (text[at] - '0'), kMax + 2);
    }
    value = negative ? -value : value;
    if (value > kMax) {
        return overflow == Overflow::Zero ? 0 : static_cast<int>(kMax);
    }
    if (value < kMin) {
        return overflow == Overflow::Zero ? 0 : static_cast<int>(kMin);
    }
    return static_cast<int>(value);
}

} // namespace

int atoiValue(std::string_view text) {
    return leadingInt(text, Overflow::Zero);
}

int atoiSaturating(std::string_view text) {
    return leadingInt(text, Overflow::Saturate);
}

} // namespace ui
