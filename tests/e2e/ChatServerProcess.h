#pragma once

#include "tests/support/ScriptProcess.h"

#include <mutex>
#include <string>
#include <string_view>

namespace connectiontest {

// The Python test chat server as a child process, driven over its control channel: one
// command line in, one reply line out. Closing its stdin stops it. Its destructor fails the
// running test when the servers refused any request of the client's (REFUSED).
class ChatServerProcess final {
public:
    ChatServerProcess();
    // Another server script that speaks the same control channel (the demo world, which
    // also serves the web API and prints its port on its second line).
    explicit ChatServerProcess(const std::string& script);
    ~ChatServerProcess();
    ChatServerProcess(const ChatServerProcess&) = delete;
    ChatServerProcess& operator=(const ChatServerProcess&) = delete;

    // False when the server did not start (its port line never came).
    [[nodiscard]] bool started() const { return port_ != 0; }
    [[nodiscard]] int port() const { return port_; }
    // The demo's web API port; 0 for the plain chat server.
    [[nodiscard]] int webPort() const { return webPort_; }

    // The reply line ("OK ..." or "ERR ..."); "ERR no reply" on a dead server. Safe from
    // several threads: the server answers its commands in turn, so each caller waits for the
    // channel and reads its own reply.
    std::string command(std::string_view line);

    // Packet texts on the control channel: "\\", "\n", "\r", "\t", "\xHH".
    [[nodiscard]] static std::string escape(std::string_view bytes);
    [[nodiscard]] static std::string unescape(std::string_view text);

private:
    qvtest::ScriptProcess process_;
    std::mutex channel_;
    int port_ = 0;
    int webPort_ = 0;
};

} // namespace connectiontest
