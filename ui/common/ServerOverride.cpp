/*
 * Reads "host:port" at two levels of strictness. parseStrict lets parse split the text and read
 * the number, then goes back to the original text, because the number alone cannot tell "80" from
 * "80x".
 */
#include "ui/common/ServerOverride.h"

#include "ui/common/AtoiValue.h"

#include <algorithm>

namespace ui {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<ServerOverride> ServerOverride::parse(std::string_view text) {
    const std::size_t colon = text.find(':');
    // A colon at either end passes: ":80" gives an empty host and "chat:" gives port 0.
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
    // The empty check is needed because all_of is true for an empty range.
    if (port.empty() || !std::all_of(port.begin(), port.end(), isDigit)) {
        return std::nullopt;
    }
    if (parsed->port < 1 || parsed->port > 65535) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace ui
