/*
 * Covers both halves of opening a tunnel through an HTTP proxy: sending the CONNECT request and
 * judging the status line that comes back. RequestText only builds the text; ProxyRequest queues,
 * logs and flushes it. ParseProxyAnswer needs no connection and fills its result step by step, so
 * an early return keeps what was established so far.
 */
#include "core/connection/Proxy.h"

#include "core/api/Data.h"
#include "core/connection/Base64.h"
#include "core/connection/Connection.h"
#include "support/logging/VxLog.h"

#include <charconv>
#include <limits>

namespace fwk {

namespace {

// Compared directly, so neither the locale nor a negative char affects the result.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return text.substr(i);
}

} // namespace

std::string Proxy::RequestText(std::string_view target) const {
    std::string text;
    if (type_ == 1 || type_ == 2) {
        text.append("CONNECT ").append(target).append(" HTTP/1.0\n");
    }
    if (type_ == 2) {
        vexilon::Data& data = *vexilon::Data::Instance();
        const std::string credentials = data.GetSettingString("Connection/Proxy/Username", "") +
                                        ":" +
                                        data.GetSettingString("Connection/Proxy/Password", "");
        text.append("Proxy-Authorization: Basic ")
            .append(Base64Encode(credentials.data(), credentials.size()))
            .append("\n");
    }
    // The empty line ends the header block. Type 1 with target "host:443" gives "CONNECT host:443
    // HTTP/1.0\n\n"; other types stay empty.
    if (!text.empty()) {
        text.append("\n");
    }
    return text;
}

void Proxy::ProxyRequest(const char* target) {
    // A string_view must not be built from a null pointer, so null becomes an empty target.
    const std::string_view to = target != nullptr ? std::string_view(target) : std::string_view();
    connection_.AppendOutput(RequestText(to));
    if (type_ == 1) {
        VX_LOG(logging::kLogVerbose, "Sent CONNECT request to proxy for %s",
               std::string(to).c_str());
    } else if (type_ == 2) {
        VX_LOG(logging::kLogVerbose, "Sent CONNECT request to authenticating proxy for %s",
               std::string(to).c_str());
    }
    connection_.FlushOutput();
}

ProxyAnswer ParseProxyAnswer(std::string_view statusLine) {
    ProxyAnswer answer;
    constexpr std::string_view kPrefix = "HTTP/";
    // substr clamps to the line's length, so a line shorter than the prefix simply compares
    // unequal.
    if (statusLine.substr(0, kPrefix.size()) != kPrefix) {
        return answer;
    }
    answer.isHttp = true;
    // "HTTP/%s %d %s": a version token, then a decimal code.
    std::string_view rest = skipBlanks(statusLine.substr(kPrefix.size()));
    std::size_t versionEnd = 0;
    while (versionEnd < rest.size() && !isBlank(rest[versionEnd])) {
        ++versionEnd;
    }
    if (versionEnd == 0) {
        return answer;
    }
    rest = skipBlanks(rest.substr(versionEnd));
    // from_chars does not accept a leading plus, which "%d" does, so it is removed first.
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    long long code = 0;
    // Stops at the first non-digit: "HTTP/1.0 200 OK" yields 200. Missing digits or a number too
    // large for long long leave hasCode false.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    if (error != std::errc() || end == rest.data()) {
        return answer;
    }
    answer.hasCode = true;
    // A code that fits long long but not int, such as 3000000000, becomes -1 and so cannot pass
    // for 200.
    answer.status = code > std::numeric_limits<int>::max() || code < std::numeric_limits<int>::min()
                        ? -1
                        : static_cast<int>(code);
    return answer;
}

} // namespace fwk
