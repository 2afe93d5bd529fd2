#include "ui/common/ServerOverride.h"

#include <algorithm>
#include <limits>

namespace ui {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int atoiValue(std::string_view text) {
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
    for (; at < text.size() && isDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return 0;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return 0;
    }
    return static_cast<int>(value);
}

std::optional<ServerOverride> ServerOverride::parse(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (text.empty() || colon == std::string_view::npos ||
        text.find(':', colon + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return ServerOverride{std::string(text.substr(0, colon)), atoiValue(text.substr(colon + 1))};
}

std::optional<ServerOverride> ServerOverride::parseStrict(std::string_view text) {
    std::optional<ServerOverride> parsed = parse(text);
    if (!parsed || parsed->host.empty()) {
        return std::nullopt;
    }
    const std::string_view port = text.substr(text.find(':') + 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), isDigit)) {
        return std::nullopt;
    }
    if (parsed->port < 1 || parsed->port > 65535) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace ui
