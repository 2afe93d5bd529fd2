/*
 * Turns number text into a sign, a digit string and a power of ten, and back into text or a
 * double. Parsing strips zeros from both ends of the digits and carries the weight of trailing
 * ones into the exponent. The conversions rely on this: an empty digit string means zero, and
 * otherwise the first digit is nonzero.
 */
#include "support/json/JSONDecimal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace json {

namespace {

// Past this many zeros between the digits and the point the text switches to the
// exponent form, so that a tiny input such as 1e999999 cannot turn into a huge text.
constexpr std::int64_t kMaxPlainZeros = 40;
// Exponents beyond this are clamped while reading; the value is then far outside anything a
// double or a display can show, and the arithmetic below stays clear of overflow.
constexpr std::int64_t kExponentClamp = 1'000'000'000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::optional<JSONDecimal> JSONDecimal::parse(std::string_view text, std::size_t* consumed) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    std::int64_t exponent = 0;
    bool anyDigit = false;
    for (; i < n && isDigit(text[i]); ++i) {
        anyDigit = true;
        // A leading zero is not stored but still counts as a digit seen, so "000" parses as zero
        // instead of failing.
        if (!digits.empty() || text[i] != '0') {
            digits.push_back(text[i]);
        }
    }
    if (i < n && text[i] == '.') {
        std::size_t j = i + 1;
        for (; j < n && isDigit(text[j]); ++j) {
            anyDigit = true;
            // Each fraction digit lowers the exponent, even a zero that is not stored: "0.05" ends
            // with digits "5" and exponent -2.
            --exponent;
            if (!digits.empty() || text[j] != '0') {
                digits.push_back(text[j]);
            }
        }
        // One digit on either side of the point is enough: "5." uses both bytes and ".5" is
        // accepted, while a lone "." fails below.
        if (anyDigit) {
            i = j;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // A second index reads ahead, so that "2e+" leaves i at the "e" and gives 2 with one byte
        // consumed.
        std::size_t j = i + 1;
        bool exponentNegative = false;
        if (j < n && (text[j] == '-' || text[j] == '+')) {
            exponentNegative = text[j] == '-';
            ++j;
        }
        if (j < n && isDigit(text[j])) {
            std::int64_t written = 0;
            for (; j < n && isDigit(text[j]); ++j) {
                // Clamping after every digit keeps the multiplication within 64 bits however long
                // the exponent is.
                written = std::min(written * 10 + (text[j] - '0'), kExponentClamp);
            }
            exponent += exponentNegative ? -written : written;
            i = j;
        }
    }
    std::size_t trailingZeros = 0;
    while (trailingZeros < digits.size() && digits[digits.size() - 1 - trailingZeros] == '0') {
        ++trailingZeros;
    }
    // "1500" becomes digits "15" with exponent 2, the same form that "15e2" gives.
    digits.resize(digits.size() - trailingZeros);
    exponent += static_cast<std::int64_t>(trailingZeros);

    JSONDecimal result;
    // Zero keeps the default fields, so "-0" and "0e7" both compare equal to "0".
    if (!digits.empty()) {
        result.digits_ = std::move(digits);
        result.exponent_ = clampToInt32(exponent);
        result.negative_ = negative;
    }
    if (consumed != nullptr) {
        *consumed = i;
    }
    return result;
}

std::string JSONDecimal::toString() const {
    if (digits_.empty()) {
        return "0";
    }
    std::string text = negative_ ? "-" : "";
    const auto count = static_cast<std::int64_t>(digits_.size());
    const std::int64_t exponent = exponent_;
    if (exponent >= 0 && exponent <= kMaxPlainZeros) {
        text += digits_;
        text.append(static_cast<std::size_t>(exponent), '0');
        return text;
    }
    if (exponent < 0) {
        // The number of digits before the point: "325" with exponent -2 gives 1, hence "3.25"; "1"
        // with exponent -3 gives -2, hence two zeros after "0." and "0.001".
        const std::int64_t point = count + exponent;
        if (point > 0) {
            text.append(digits_, 0, static_cast<std::size_t>(point));
            text += '.';
            text.append(digits_, static_cast<std::size_t>(point));
            return text;
        }
        if (-point <= kMaxPlainZeros) {
            text += "0.";
            text.append(static_cast<std::size_t>(-point), '0');
            text += digits_;
            return text;
        }
    }
    text += digits_[0];
    if (count > 1) {
        text += '.';
        text.append(digits_, 1);
    }
    text += 'e';
    // All digits but the first now stand after the point, so the exponent grows by their count:
    // "15" with exponent 299 becomes "1.5e300".
    text += std::to_string(exponent + count - 1);
    return text;
}

double JSONDecimal::toDouble() const {
    if (digits_.empty()) {
        return 0.0;
    }
    std::string text = negative_ ? "-" : "";
    text += digits_;
    text += 'e';
    text += std::to_string(exponent_);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow and underflow give the same error and leave value unset, so the magnitude tells
    // them apart: "1" with exponent 400 gives infinity, with -400 zero.
    if (error == std::errc::result_out_of_range) {
        const bool large =
            static_cast<std::int64_t>(exponent_) + static_cast<std::int64_t>(digits_.size()) > 0;
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
        return negative_ ? -value : value;
    }
    return value;
}

} // namespace json
