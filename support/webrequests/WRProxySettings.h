#pragma once

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webrequests {

// One proxy a URL may go through: its type ("HTTP", "HTTPS" or "SOCKS"), host and port; a
// direct connection has no host. An entry may instead name a proxy auto-configuration script.
struct WRProxyEntry {
    std::string type;
    std::string host;
    int port = 0;
    QUrl autoConfigurationURL;

    friend bool operator==(const WRProxyEntry&, const WRProxyEntry&) = default;
};

// The system's proxy settings (the environment's proxy variables or the desktop's settings).
class WRSystemProxies final {
public:
    WRSystemProxies() = delete;

    // The proxies for the URL under the system settings, in order of preference; none when
    // the settings could not be read.
    [[nodiscard]] static std::optional<std::vector<WRProxyEntry>> proxiesForURL(const QUrl& url);

    // Answers are kept a few seconds per server; this forgets them (after a change of the
    // settings, and in tests).
    static void forgetAnswers();
};

// Proxy auto-configuration scripts: FindProxyForURL(url, host) with the helper functions such
// scripts call.
class WRPACScript final {
public:
    WRPACScript() = delete;

    // The proxies the script names for the URL; none when the script fails or answers no
    // text.
    [[nodiscard]] static std::optional<std::vector<WRProxyEntry>>
    proxiesForURL(const std::string& script, const QUrl& url);

    // "PROXY host:port; SOCKS host:port; DIRECT" as entries.
    [[nodiscard]] static std::vector<WRProxyEntry> parseResult(std::string_view result);
};

} // namespace webrequests
