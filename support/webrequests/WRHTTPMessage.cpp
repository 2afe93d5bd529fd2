/*
 * Vets what goes into a request line and takes a received header block apart. Both factories
 * signal bad input with an empty optional instead of an error. create() refuses a URL or method
 * that cannot form a request, and parse() walks the block line by line, insisting on a well-formed
 * status line but skipping over field lines it cannot read.
 */
#include "support/webrequests/WRHTTPMessage.h"

#include "support/webrequests/WRHTTPUtilities.h"

namespace webrequests {

bool wrIsWebScheme(const QString& scheme) {
    return scheme.compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
}

std::optional<WRHTTPMessage> WRHTTPMessage::create(std::string_view method, const QUrl& url,
                                                   bool http10) {
    if (!url.isValid() || url.isRelative() || !wrIsWebScheme(url.scheme()) ||
        url.host().isEmpty() || method.empty()) {
        return std::nullopt;
    }
    // A method is a token: no spaces or line breaks may reach the request line.
    for (const char c : method) {
        // Where char is signed, bytes from 0x80 up are negative and so are refused here too.
        if (c <= ' ' || c == 0x7f) {
            return std::nullopt;
        }
    }
    WRHTTPMessage message;
    message.method = std::string(method);
    message.url = url;
    message.http10 = http10;
    return message;
}

std::optional<WRHTTPResponseMessage> WRHTTPResponseMessage::parse(std::string_view block) {
    WRHTTPResponseMessage message;
    bool first = true;
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        // Without a closing newline the rest becomes empty, so the last line is still read and the
        // loop then ends.
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            first = false;
            // In "HTTP/1.1 200 OK" the version fills indexes 0 to 7, the space is at 8 and the
            // code at 9 to 11, so 12 characters are the least that can hold a status line.
            if (!line.starts_with("HTTP/") || line.size() < 12 || line[8] != ' ') {
                return std::nullopt;
            }
            int code = 0;
            for (std::size_t i = 9; i < 12; ++i) {
                if (line[i] < '0' || line[i] > '9') {
                    return std::nullopt;
                }
                code = code * 10 + (line[i] - '0');
            }
            message.statusLine = std::string(line);
            message.httpVersion = std::string(line.substr(0, 8));
            message.statusCode = code;
            continue;
        }
        if (line.empty()) {
            break;
        }
        // An indented line before the first field has nothing to continue and is treated as an
        // ordinary field line.
        if ((line.front() == ' ' || line.front() == '\t') && !message.headers.empty()) {
            // A folded line continues the field before it.
            message.headers.appendToLastValue(" ");
            message.headers.appendToLastValue(wrTrim(line));
            continue;
        }
        const std::size_t colon = line.find(':');
        // A line without a colon or without a name is dropped, and the fields around it are kept.
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        message.headers.add(wrTrim(line.substr(0, colon)), wrTrim(line.substr(colon + 1)));
    }
    if (first) {
        return std::nullopt;
    }
    return message;
}

} // namespace webrequests
