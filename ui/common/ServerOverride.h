#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// A chat server typed as "host:port" in place of the configured ones.
struct ServerOverride {
    std::string host;
    int port = 0;

    // The text split at ":": exactly two parts give the host (the first part, as typed) and
    // the port read as C's atoi reads it (text that is no number gives 0). An empty text, a
    // text without a colon or with more than one gives nothing.
    [[nodiscard]] static std::optional<ServerOverride> parse(std::string_view text);

    // Stricter, for the command line: a non-empty host and a port from 1 to 65535 written
    // in digits only.
    [[nodiscard]] static std::optional<ServerOverride> parseStrict(std::string_view text);
};

} // namespace ui
