#pragma once

#include "support/webrequests/WRHeaders.h"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace webrequests {

// A request as it goes on the wire: method, URL, HTTP version and header fields.
struct WRHTTPMessage {
    std::string method = "GET";
    QUrl url;
    bool http10 = false;
    WRHeaders headers;

    // A message for the URL; none unless the URL is absolute http or https with a host.
    [[nodiscard]] static std::optional<WRHTTPMessage> create(std::string_view method,
                                                             const QUrl& url, bool http10);
};

// A response's status line and header fields.
struct WRHTTPResponseMessage {
    std::string statusLine;
    std::string httpVersion;
    int statusCode = 0;
    WRHeaders headers;

    // The message of a header block (status line, fields, empty line); none unless it starts
    // with a status line.
    [[nodiscard]] static std::optional<WRHTTPResponseMessage> parse(std::string_view block);
};

// Whether the scheme is one the library speaks: "http" or "https", in any letter case.
[[nodiscard]] bool wrIsWebScheme(const QString& scheme);

} // namespace webrequests
