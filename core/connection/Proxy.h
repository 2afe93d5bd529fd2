#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fwk {

class Connection;

// Writes the HTTP "CONNECT" request that asks a proxy for a tunnel to the chat server.
// Types as the setting "Connection/Proxy/Type": 1 without, 2 with Basic authentication
// (user name and password from "Connection/Proxy/Username" and "Connection/Proxy/Password");
// any other type writes nothing.
class Proxy final {
public:
    Proxy(Connection& connection, std::uint32_t type) : connection_(connection), type_(type) {}

    // The request text for the target "host:port"; empty for a type without a request.
    [[nodiscard]] std::string RequestText(std::string_view target) const;
    // Appends the request to the connection's output and flushes, whatever the type.
    void ProxyRequest(const char* target);

private:
    Connection& connection_;
    std::uint32_t type_ = 0;
};

// The proxy's answer as the client judges it: an "HTTP/" status line, its version token
// and its status code.
struct ProxyAnswer {
    bool isHttp = false;  // the line begins with "HTTP/"
    bool hasCode = false; // a status code follows the version
    int status = 0;

    [[nodiscard]] bool TunnelOpen() const { return hasCode && status == 200; }
};

[[nodiscard]] ProxyAnswer ParseProxyAnswer(std::string_view statusLine);

} // namespace fwk
