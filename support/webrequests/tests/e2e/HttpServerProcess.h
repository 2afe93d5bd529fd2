#pragma once

#include "tests/support/ScriptProcess.h"

#include <string>
#include <string_view>

namespace webrequeststest {

// The Python HTTP test server (tests/server/httpserver.py) as a child process, driven over its
// control channel: one command line in, one reply line out. Closing its stdin stops it.
class HttpServerProcess final {
public:
    HttpServerProcess();
    ~HttpServerProcess();
    HttpServerProcess(const HttpServerProcess&) = delete;
    HttpServerProcess& operator=(const HttpServerProcess&) = delete;

    // False when the server did not start (its port line never came).
    [[nodiscard]] bool started() const { return port_ != 0; }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] int tlsPort() const { return tlsPort_; }
    [[nodiscard]] int proxyPort() const { return proxyPort_; }
    [[nodiscard]] int authProxyPort() const { return authProxyPort_; }

    // "http://127.0.0.1:<port>" followed by the path (and query).
    [[nodiscard]] std::string url(std::string_view path) const;
    [[nodiscard]] std::string tlsUrl(std::string_view path) const;

    // The reply line ("OK ..." or "ERR ..."); "ERR no reply" on a dead server.
    std::string command(std::string_view line);

    // A request the server received: the connection it came on (from 1), its place on that
    // connection (from 1) and its raw bytes.
    struct Received {
        int connection = 0;
        int sequence = 0;
        std::string raw;
    };
    // The index-th request (from 0), waiting up to five seconds for it.
    [[nodiscard]] Received request(int index);
    [[nodiscard]] int requestCount();
    [[nodiscard]] int connectionCount();
    // The raw head of the index-th request the proxy ("proxy" or "authproxy") received.
    [[nodiscard]] std::string proxyRequest(std::string_view proxy, int index);
    [[nodiscard]] int proxyRequestCount(std::string_view proxy);

    [[nodiscard]] static std::string unescape(std::string_view text);

private:
    qvtest::ScriptProcess process_;
    int port_ = 0;
    int tlsPort_ = 0;
    int proxyPort_ = 0;
    int authProxyPort_ = 0;
};

} // namespace webrequeststest
