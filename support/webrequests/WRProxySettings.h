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
// scripts call. A script comes from the network and the engine has no bound of its own on
// memory: it runs in a helper process of its own (quorvane-pac) under a memory limit as well
// as a time limit, and whatever it does there, the program only gets its answer or nothing.
class WRPACScript final {
public:
    WRPACScript() = delete;

    // Why a script gave no proxies.
    enum class Failure {
        None,
        NoAnswer,    // it failed, threw, or answered no text
        TimedOut,    // it ran past the time limit
        OutOfMemory, // it wanted more than the memory limit, or its process died
        NoHelper,    // the helper program could not be found or started
    };

    // How much memory a script's engine may take beyond what the engine itself needs.
    static constexpr long long kMemoryLimitBytes = 256LL * 1024 * 1024;

    // The proxies the script names for the URL, from the helper process; none when the script
    // fails or answers no text, and failure (when given) says why.
    [[nodiscard]] static std::optional<std::vector<WRProxyEntry>>
    proxiesForURL(const std::string& script, const QUrl& url, Failure* failure = nullptr);

    // The helper program: beside the running program, where it is installed, or where the
    // build put it; empty when none is there.
    [[nodiscard]] static std::string helperPath();

    // "PROXY host:port; SOCKS host:port; DIRECT" as entries.
    [[nodiscard]] static std::vector<WRProxyEntry> parseResult(std::string_view result);
};

} // namespace webrequests
