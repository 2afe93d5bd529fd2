#include "tests/e2e/ChatServerProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QV_CHAT_SERVER_SCRIPT
#error "QV_CHAT_SERVER_SCRIPT names tests/server/chatserver.py"
#endif

namespace connectiontest {

ChatServerProcess::ChatServerProcess() : ChatServerProcess(QV_CHAT_SERVER_SCRIPT) {}

ChatServerProcess::ChatServerProcess(const std::string& script) {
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
        ::execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    if (pid_ < 0) {
        return;
    }
    const std::string line = readLine(std::chrono::seconds(20));
    port_ = std::atoi(line.c_str());
}

ChatServerProcess::~ChatServerProcess() {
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

std::string ChatServerProcess::command(std::string_view line) {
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

std::string ChatServerProcess::readLine(std::chrono::milliseconds limit) {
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

std::string ChatServerProcess::escape(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7f) {
                char hex[5] = {};
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                text += hex;
            } else {
                text += c;
            }
        }
    }
    return text;
}

std::string ChatServerProcess::unescape(std::string_view text) {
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

} // namespace connectiontest
