/*
 * Reads numbers from text that need not be terminated, clamping values that do not fit. The
 * integer readers share two steps: one skips blanks and takes the sign, the next gathers the
 * digits as an unsigned magnitude with an overflow flag. Each reader then applies its own range
 * and sign rules. The float reader shares the first step and leaves the rest to from_chars.
 */
#include "core/client/WireNumbers.h"

#include <charconv>
#include <cstddef>
#include <limits>

namespace vexilon {

namespace {

// These are the six characters that isspace accepts in the "C" locale, compared directly so that
// the process locale has no say.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips blanks and reads the sign; returns the index of the first digit candidate.
std::size_t skipBlanksAndSign(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

// The digits from i as a magnitude, saturating at the maximum; digits tells whether any
// digit was read.
std::uint64_t readMagnitude(std::string_view text, std::size_t i, bool& digits, bool& overflow) {
    std::uint64_t value = 0;
    digits = false;
    overflow = false;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size() && isDigit(text[i]); ++i) {
        digits = true;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // The test runs before multiplying, so the value cannot wrap: 1844674407370955161 followed
        // by 5 is exactly the maximum and no overflow, while a 6 sets the flag. Later digits are
        // still consumed but leave the value at the maximum.
        if (value > (kMax - digit) / 10) {
            overflow = true;
            value = kMax;
        } else if (!overflow) {
            value = value * 10 + digit;
        }
    }
    return value;
}

template <typename Signed>
Signed readSigned(std::string_view text) {
    bool negative = false;
    const std::size_t start = skipBlanksAndSign(text, negative);
    bool digits = false;
    bool overflow = false;
    const std::uint64_t magnitude = readMagnitude(text, start, digits, overflow);
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<Signed>::max());
    if (negative) {
        // The negative side reaches one further than the positive. For 32 bits "-2147483648" has
        // the magnitude kMax + 1, which does not fit as a positive number, so the minimum is
        // returned directly instead of by negation.
        if (overflow || magnitude > kMax + 1) {
            return std::numeric_limits<Signed>::min();
        }
        return magnitude == kMax + 1 ? std::numeric_limits<Signed>::min()
                                     : static_cast<Signed>(-static_cast<Signed>(magnitude));
    }
    if (overflow || magnitude > kMax) {
        return std::numeric_limits<Signed>::max();
    }
    return static_cast<Signed>(magnitude);
}

} // namespace

std::int32_t ReadInt(std::string_view text) {
    return readSigned<std::int32_t>(text);
}

std::int64_t ReadInt64(std::string_view text) {
    return readSigned<std::int64_t>(text);
}

std::uint64_t ReadUnsigned64(std::string_view text) {
    bool negative = false;
    const std::size_t start = skipBlanksAndSign(text, negative);
    bool digits = false;
    bool overflow = false;
    const std::uint64_t magnitude = readMagnitude(text, start, digits, overflow);
    // Overflow wins over the sign: a too large number with a minus also gives the maximum, while
    // "-1" wraps to 18446744073709551615.
    if (overflow) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return negative ? std::uint64_t{0} - magnitude : magnitude;
}

std::optional<std::uint32_t> ScanUnsigned32(std::string_view text) {
    bool negative = false;
    const std::size_t start = skipBlanksAndSign(text, negative);
    bool digits = false;
    bool overflow = false;
    const std::uint64_t magnitude = readMagnitude(text, start, digits, overflow);
    // The digits flag tells "0" from text without a number, which the magnitude alone cannot do.
    if (!digits) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (overflow || magnitude > kMax) {
        return static_cast<std::uint32_t>(kMax);
    }
    const auto value = static_cast<std::uint32_t>(magnitude);
    // Negation is modulo 2^32, so "-1" gives 4294967295.
    return negative ? static_cast<std::uint32_t>(0U - value) : value;
}

float ReadFloat(std::string_view text) {
    bool negative = false;
    const std::size_t start = skipBlanksAndSign(text, negative);
    float value = 0.0F;
    const std::string_view rest = text.substr(start);
    // from_chars takes no sign of its own here and never looks at the locale.
    const auto result =
        std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // Out of range (either way) reads as 0, like text that is no number.
    if (result.ec != std::errc()) {
        // The sign is dropped here, so "-abc" gives plain 0. Text after a number does no harm: "
        // -2.5e1x" reads as -25.
        return 0.0F;
    }
    return negative ? -value : value;
}

} // namespace vexilon
