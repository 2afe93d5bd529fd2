#include "core/api/Variant.h"

#include "platform/dispatch/MainThread.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vexilon {

namespace {

bool isCSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The leading decimal number of the text, clamped to the range of long long.
long long leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<long long>::max()) + 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude == kLimit ? std::numeric_limits<long long>::min()
                                   : -static_cast<long long>(magnitude);
    }
    return magnitude == kLimit ? std::numeric_limits<long long>::max()
                               : static_cast<long long>(magnitude);
}

} // namespace

Variant::Variant(std::string name, std::string text)
    : name_(std::move(name)), text_(std::move(text)) {}

Variant& Variant::SetInt(int value) {
    AssignDecimal(value);
    return *this;
}

Variant& Variant::SetInt64(long long value) {
    AssignDecimal(value);
    return *this;
}

Variant& Variant::SetString(const char* text) {
    Assign(text != nullptr ? std::string(text) : std::string());
    return *this;
}

int Variant::GetInt() const {
    const long long value = GetInt64();
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

long long Variant::GetInt64() const {
    return leadingInteger(text_);
}

void Variant::Assign(std::string text) {
    QV_ASSERT_MAIN_THREAD();
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    changed_.Emit(nullptr);
}

void Variant::AssignDecimal(long long value) {
    QV_ASSERT_MAIN_THREAD();
    std::array<char, 24> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    const std::string_view text(digits.data(), std::size_t(written.ptr - digits.data()));
    if (text == text_) {
        return;
    }
    text_.assign(text);
    changed_.Emit(nullptr);
}

} // namespace vexilon
