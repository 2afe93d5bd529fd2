#include "support/webrequests/tests/e2e/HttpServerProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QV_HTTP_SERVER_PYTHON
#define QV_HTTP_SERVER_PYTHON "python3"
#endif
#ifndef QV_HTTP_SERVER_SCRIPT
#error "QV_HTTP_SERVER_SCRIPT names tests/server/httpserver.py"
#endif

namespace webrequeststest {

HttpServerProcess::HttpServerProcess() {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
        ::execlp(QV_HTTP_SERVER_PYTHON, "python3", QV_HTTP_SERVER_SCRIPT,
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    if (pid_ < 0) {
        return;
    }
    std::istringstream ports(readLine(std::chrono::seconds(30)));
    ports >> port_ >> tlsPort_ >> proxyPort_ >> authProxyPort_;
    if (!ports) {
        port_ = 0;
    }
}

HttpServerProcess::~HttpServerProcess() {
    if (toServer_ >= 0) {
        ::close(toServer_); // the server stops at the end of its input
    }
    if (pid_ > 0) {
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(25'000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (fromServer_ >= 0) {
        ::close(fromServer_);
    }
}

std::string HttpServerProcess::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string HttpServerProcess::tlsUrl(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort_) + std::string(path);
}

std::string HttpServerProcess::command(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(toServer_, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            return "ERR no reply";
        }
        done += static_cast<std::size_t>(wrote);
    }
    std::string reply = readLine(std::chrono::seconds(30));
    return reply.empty() ? "ERR no reply" : reply;
}

std::string HttpServerProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fromServer_ < 0) {
            return {};
        }
        pollfd readable{fromServer_, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fromServer_, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return {};
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

HttpServerProcess::Received HttpServerProcess::request(int index) {
    (void)command("WAITREQUESTS 5000 " + std::to_string(index + 1));
    const std::string reply = command("REQUEST " + std::to_string(index));
    Received received;
    if (reply.rfind("OK ", 0) != 0) {
        return received;
    }
    std::istringstream fields(reply.substr(3));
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
