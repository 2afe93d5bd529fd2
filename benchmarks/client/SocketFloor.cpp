/*
 * Measures message round trips over one bare loopback socket, with none of the client's queue or
 * history in the way. Signing in opens the connection and sends both login packets; a round then
 * sends a batch of messages and times it until the replies are in. Both wait in the same loop,
 * which alternates between moving bytes and testing a condition on what the parser has recorded.
 * Sign-in must succeed before a round, since the socket, the id counter and the reply count carry
 * over.
 */
#include "benchmarks/client/SocketFloor.h"

#include "core/client/VexilonClient.h"
#include "core/connection/PacketWriter.h"
#include "core/libcommon/VexilonObject.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <functional>
#include <strings.h>

namespace qvbench {

namespace {

constexpr std::string_view kContentLength = "content-length:";

} // namespace

// A sign-in that fails after opening the socket leaves it open, so it is closed here.
SocketFloor::~SocketFloor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SocketFloor::signIn(int port, const std::string& name, const std::string& password) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    // Without this, Nagle's algorithm could hold back small writes and add its delay to the round
    // trips.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    const vexilon::PacketWriter writer([this] { return nextId_++; });
    std::string bytes;
    // The client's own login packets, so that the server reads them as it reads the client's.
    fwk::VexilonPacket logon = VexilonClient::LogonPacket(name, 0, 0);
    writer.Write(logon, nullptr, bytes);
    // The server answers the name with its challenge, which a plain answer does not read; the
    // reader keeps the order, so the answer may follow at once.
    fwk::VexilonPacket answer = VexilonClient::PlainAuthPacket(name, password, 1);
    writer.Write(answer, nullptr, bytes);
    return sendAndWait(std::move(bytes), [this] { return profile_; });
}

std::optional<SocketFloor::Clock::duration> SocketFloor::round(int messages, int length,
                                                               std::int64_t target) {
    const vexilon::PacketWriter writer([this] { return nextId_++; });
    std::string bytes;
    for (int i = 0; i < messages; ++i) {
        fwk::VexilonPacket packet("MESG");
        // Drawn from the same counter as the writer's callback, so the two never hand out the same
        // number.
        packet.SetHeaderInt64("Mesg-Id", nextId_++);
        packet.chunkable = false;
        packet.SetHeader("Content-Type", "text/plain");
        packet.SetHeader("Mesg-Target", "0");
        packet.SetHeaderInt64("Target-Id", target);
        packet.SetHeader("Last", "1");
        packet.body = std::to_string(i) + ":";
        // Pads or cuts to the exact length: for message 12, length 100 gives "12:" and 97 x's,
        // length 2 gives "12".
        packet.body.resize(static_cast<std::size_t>(length), 'x');
        writer.Write(packet, nullptr, bytes);
    }
    // The count is never reset, so the target is relative: with 2000 replies counted, a round of
    // 2000 waits for 4000.
    const int wanted = responses_ + messages;
    // The clock starts once the packets are built, so only sending and waiting are timed.
    const Clock::time_point start = Clock::now();
    if (!sendAndWait(std::move(bytes), [this, wanted] { return responses_ >= wanted; })) {
        return std::nullopt;
    }
    return Clock::now() - start;
}

bool SocketFloor::sendAndWait(std::string bytes, const std::function<bool()>& done) {
    pending_ = std::move(bytes);
    sent_ = 0;
    const Clock::time_point deadline = Clock::now() + limit_;
    while (!done()) {
        // Each pump waits at most 100 ms, so the deadline is tested regularly even when the server
        // is silent.
        if (Clock::now() > deadline || !pump(100)) {
            return false;
        }
    }
    return true;
}

bool SocketFloor::pump(int waitMs) {
    pollfd poll{fd_, POLLIN, 0};
    // Asked for only while bytes remain: an idle socket is nearly always writable, and poll would
    // return at once in a busy loop.
    if (sent_ < pending_.size()) {
        poll.events |= POLLOUT;
    }
    if (::poll(&poll, 1, waitMs) < 0) {
        return errno == EINTR;
    }
    if ((poll.revents & POLLOUT) != 0) {
        // May take only part of the bytes; sent_ keeps the place for the next call. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a SIGPIPE that ends the program.
        const ssize_t n = ::send(fd_, pending_.data() + sent_, pending_.size() - sent_,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        sent_ += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Hang-ups and errors are read too, so that recv reports them and the wait ends before its
    // deadline.
    if ((poll.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[64 * 1024];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        if (n > 0) {
            input_.append(buffer, static_cast<std::size_t>(n));
            parse();
        }
    }
    return true;
}

// Consumes the whole packets in input_ and keeps an incomplete tail, which is parsed again from
// its command line when more bytes arrive.
void SocketFloor::parse() {
    std::size_t at = 0;
    for (;;) {
        // A command line, header lines up to an empty one, then the body.
        const std::size_t commandEnd = input_.find('\n', at);
        if (commandEnd == std::string::npos) {
            break;
        }
        std::string_view command(input_.data() + at, commandEnd - at);
        if (!command.empty() && command.back() == '\r') {
            command.remove_suffix(1);
        }
        if (command.empty()) { // a stray empty line between packets
            at = commandEnd + 1;
            continue;
        }
        std::size_t line = commandEnd + 1;
        // Stays 0 without a length header, so such a packet ends at its empty line.
        std::size_t length = 0;
        bool headersEnded = false;
        for (;;) {
            const std::size_t end = input_.find('\n', line);
            if (end == std::string::npos) {
                break;
            }
            std::string_view header(input_.data() + line, end - line);
            line = end + 1;
            if (!header.empty() && header.back() == '\r') {
                header.remove_suffix(1);
            }
            if (header.empty()) {
                headersEnded = true;
                break;
            }
            if (header.size() > kContentLength.size() &&
                ::strncasecmp(header.data(), kContentLength.data(), kContentLength.size()) == 0) {
                std::string_view digits = header.substr(kContentLength.size());
                while (!digits.empty() && digits.front() == ' ') {
                    digits.remove_prefix(1);
                }
                std::from_chars(digits.data(), digits.data() + digits.size(), length);
            }
        }
        // With a length of 5 and 3 body bytes here, the packet waits and is not counted yet.
        if (!headersEnded || input_.size() - line < length) {
            break;
        }
        if (command == "RESPONSE") {
            ++responses_;
        } else if (command == "SUB PROFILE") {
            profile_ = true;
        }
        at = line + length;
    }
    // Erased once, after the loop, because the views above point into input_.
    input_.erase(0, at);
}

} // namespace qvbench
