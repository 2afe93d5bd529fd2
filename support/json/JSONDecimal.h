#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// An exact decimal number: sign x significand x 10^exponent, kept as the significand's digits
// so that no binary rounding touches what the text said. The form is normalised (no leading
// or trailing zeros in the significand, zero has no digits and no sign), so two decimals of
// the same value compare equal whatever text they came from.
class JSONDecimal {
public:
    // Zero.
    JSONDecimal() = default;

    // The longest decimal number at the start of `text`: an optional sign, digits with an
    // optional point (at least one digit in all) and an optional exponent ("e" or "E", an
    // optional sign and at least one digit; without a digit the exponent is not part of the
    // number). None when no digit starts the text. `consumed` receives the bytes used.
    [[nodiscard]] static std::optional<JSONDecimal> parse(std::string_view text,
                                                          std::size_t* consumed = nullptr);

    [[nodiscard]] bool isNegative() const noexcept { return negative_; }
    [[nodiscard]] bool isZero() const noexcept { return digits_.empty(); }
    // The significand's decimal digits; empty for zero.
    [[nodiscard]] const std::string& significand() const noexcept { return digits_; }
    [[nodiscard]] std::int32_t exponent() const noexcept { return exponent_; }

    // Plain decimal text ("3.25", "-0.001", "1500"); scientific form ("1.5e300") only where the
    // plain form would need more than a few dozen zeros. Always a valid JSON number.
    [[nodiscard]] std::string toString() const;
    // The nearest double; infinity or zero beyond its range.
    [[nodiscard]] double toDouble() const;

    friend bool operator==(const JSONDecimal&, const JSONDecimal&) = default;

private:
    std::string digits_;
    std::int32_t exponent_ = 0;
    bool negative_ = false;
};

} // namespace json
