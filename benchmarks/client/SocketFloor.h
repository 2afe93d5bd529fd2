#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qvbench {

// The floor of the client benchmark: the same chat messages over a bare socket, signed in
// plainly, with every packet made before the clock starts and every reply merely
// counted. No event loop, no queue, no store: what is left is the socket round trips and the
// server's own share.
class SocketFloor final {
public:
    using Clock = std::chrono::steady_clock;

    // Each wait (the sign-in, a round's replies) gives up after `limit`.
    explicit SocketFloor(std::chrono::seconds limit) : limit_(limit) {}
    ~SocketFloor();
    SocketFloor(const SocketFloor&) = delete;
    SocketFloor& operator=(const SocketFloor&) = delete;

    // Connects to the server on loopback and signs in as the client does, with a plain answer;
    // true once the server's first "SUB PROFILE" came.
    bool signIn(int port, const std::string& name, const std::string& password);

    // Sends `messages` text messages of `length` bytes to the user `target` and waits for a
    // "RESPONSE" to each; the time from the first byte sent to the last reply, or none.
    std::optional<Clock::duration> round(int messages, int length, std::int64_t target);

private:
    // Sends what it can of pending_ and reads what has arrived, waiting at most `waitMs`.
    bool pump(int waitMs);
    // Takes the complete packets out of the input, counting those that matter.
    void parse();
    bool sendAndWait(std::string bytes, const std::function<bool()>& done);

    std::chrono::seconds limit_;
    int fd_ = -1;
    std::string pending_;
    std::size_t sent_ = 0;
    std::string input_;
    int responses_ = 0;
    bool profile_ = false;
    std::uint64_t nextId_ = 1000000;
};

} // namespace qvbench
