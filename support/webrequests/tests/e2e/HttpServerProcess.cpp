/*
 * Starts the test server, learns its ports from the first line it prints, and turns each question
 * from a test into one command line and one parsed reply. Replies that do not begin with "OK "
 * become an empty or negative result instead of an exception. Raw request bytes travel escaped so
 * that they fit on one line, and unescape() restores them.
 */
#include "support/webrequests/tests/e2e/HttpServerProcess.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#ifndef QV_HTTP_SERVER_PYTHON
#define QV_HTTP_SERVER_PYTHON "python3"
#endif
#ifndef QV_HTTP_SERVER_SCRIPT
#error "QV_HTTP_SERVER_SCRIPT names tests/server/httpserver.py"
#endif

namespace webrequeststest {

// Waits up to 30 seconds for the port line, whose order is plain, TLS, proxy, authenticating
// proxy. If any of the four is missing, port_ goes back to 0, which is what started() tests.
HttpServerProcess::HttpServerProcess() : process_(QV_HTTP_SERVER_PYTHON, QV_HTTP_SERVER_SCRIPT) {
    if (!process_.running()) {
        return;
    }
    std::istringstream ports(process_.readLine(std::chrono::seconds(30)));
    ports >> port_ >> tlsPort_ >> proxyPort_ >> authProxyPort_;
    if (!ports) {
        port_ = 0;
    }
}

HttpServerProcess::~HttpServerProcess() = default;

std::string HttpServerProcess::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string HttpServerProcess::tlsUrl(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort_) + std::string(path);
}

std::string HttpServerProcess::command(std::string_view line) {
    return process_.command(line);
}

// The index starts at 0 but WAITREQUESTS takes a count, hence index + 1. The result of the wait is
// ignored because a request that never came makes the REQUEST reply fail, which gives a Received
// with zeros and no bytes.
HttpServerProcess::Received HttpServerProcess::request(int index) {
    (void)command("WAITREQUESTS 5000 " + std::to_string(index + 1));
    const std::string reply = command("REQUEST " + std::to_string(index));
    Received received;
    if (reply.rfind("OK ", 0) != 0) {
        return received;
    }
    std::istringstream fields(reply.substr(3));
    // "OK 2 1 GET /r" gives connection 2 and sequence 1. The rest still starts with the separating
    // space, and exactly one is removed so that spaces of the request itself survive.
    fields >> received.connection >> received.sequence;
    std::string rest;
    std::getline(fields, rest);
    if (!rest.empty() && rest.front() == ' ') {
        rest.erase(0, 1);
    }
    received.raw = unescape(rest);
    return received;
}

int HttpServerProcess::requestCount() {
    const std::string reply = command("REQUESTS");
    // -1 marks a failed command, so it cannot be mistaken for a server that has received nothing.
    return reply.rfind("OK ", 0) == 0 ? std::atoi(reply.c_str() + 3) : -1;
}

int HttpServerProcess::connectionCount() {
    const std::string reply = command("CONNECTIONS");
    return reply.rfind("OK ", 0) == 0 ? std::atoi(reply.c_str() + 3) : -1;
}

std::string HttpServerProcess::proxyRequest(std::string_view proxy, int index) {
    const std::string reply =
        command("PROXYREQUEST " + std::string(proxy) + " " + std::to_string(index));
    return reply.rfind("OK ", 0) == 0 ? unescape(reply.substr(3)) : std::string();
}

int HttpServerProcess::proxyRequestCount(std::string_view proxy) {
    const std::string reply = command("PROXYREQUESTS " + std::string(proxy));
    return reply.rfind("OK ", 0) == 0 ? std::atoi(reply.c_str() + 3) : -1;
}

std::string HttpServerProcess::unescape(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n') {
            bytes += '\n';
        } else if (next == 'r') {
            bytes += '\r';
        } else if (next == 't') {
            // Both hex digits must be present: \x41 becomes "A", while a cut-off \x4 falls through
            // to the last branch and yields "x4". That branch also turns a doubled backslash into
            // one.
            bytes += '\t';
        } else if (next == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(
                std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            bytes += next;
        }
    }
    return bytes;
}

} // namespace webrequeststest
