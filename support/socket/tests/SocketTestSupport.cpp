/*
 * Gives the socket tests a delegate that records, a raw TCP peer and a way to join the two.
 * RecordingDelegate writes nearly all callbacks into one event log and keeps typed lists and
 * counts beside it, and its hooks let a test act from inside a callback. RawPeer uses blocking
 * system calls: it listens once constructed, acceptOne takes the connection, and sending and
 * receiving work from then on. SocketTest::connectToPeer runs these steps in the required order.
 */
#include "support/socket/tests/SocketTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace socketlib {

// Stands in the namespace of SocketError so that argument-dependent lookup finds it when the test
// framework prints an error in a failed comparison.
std::ostream& operator<<(std::ostream& out, const SocketError& error) {
    return out << error.domain << ' ' << error.code << " \"" << error.description << '"';
}

} // namespace socketlib

namespace sockettest {

Bytes bytes(const std::string& value) {
    return Bytes(value.begin(), value.end());
}

std::string text(const Bytes& data) {
    return std::string(data.begin(), data.end());
}

void RecordingDelegate::didAcceptNewSocket(socketlib::DispatchSocket&,
                                           std::unique_ptr<socketlib::DispatchSocket> socket) {
    events.push_back("accept");
    if (onAccept) {
        // The handler runs before the socket is stored, so it must use its argument and not the
        // accepted list. Only the owning pointer moves afterwards, so a reference to the socket
        // stays valid.
        onAccept(*socket);
    }
    accepted.push_back(std::move(socket));
}

void RecordingDelegate::didConnectToHost(socketlib::DispatchSocket&, const std::string& host,
                                         std::uint16_t port) {
    events.push_back("connect " + host);
    connectedPort = port;
}

void RecordingDelegate::didReadData(socketlib::DispatchSocket& socket, Bytes data, long tag) {
    events.push_back("read " + std::to_string(tag) + " " + text(data));
    reads.push_back(data);
    // Called last, when the read is already on record, so a hook that queues more work sees the
    // lists up to date.
    if (onRead) {
        onRead(socket, data, tag);
    }
}

void RecordingDelegate::didReadPartialDataOfLength(socketlib::DispatchSocket&, std::size_t length,
                                                   long tag) {
    events.push_back("partial " + std::to_string(tag) + " " + std::to_string(length));
    partialReads.push_back(length);
}

double RecordingDelegate::shouldTimeoutReadWithTag(socketlib::DispatchSocket&, long tag,
                                                   double elapsed, std::size_t) {
    events.push_back("timeout " + std::to_string(tag));
    timeoutElapsed.push_back(elapsed);
    // Counts the question being asked now: with extensions {2.5} the first gets 2.5 and the second
    // 0, which grants no more time.
    const std::size_t asked = timeoutElapsed.size();
    return asked <= extensions.size() ? extensions[asked - 1] : 0;
}

double RecordingDelegate::shouldTimeoutWriteWithTag(socketlib::DispatchSocket&, long tag, double,
                                                    std::size_t) {
    events.push_back("write timeout " + std::to_string(tag));
    // A write never gets an extension, so its first timeout is final.
    return 0;
}

void RecordingDelegate::didWriteDataWithTag(socketlib::DispatchSocket&, long tag) {
    events.push_back("write " + std::to_string(tag));
    writes.push_back(tag);
}

// Records nothing, because the number of pieces depends on how the kernel takes the data, and
// tests compare the whole event log.
void RecordingDelegate::didWritePartialDataOfLength(socketlib::DispatchSocket&, std::size_t, long) {
}

void RecordingDelegate::socketDidCloseReadStream(socketlib::DispatchSocket&) {
    events.push_back("read stream closed");
}

void RecordingDelegate::socketDidSecure(socketlib::DispatchSocket&) {
    events.push_back("secure");
    ++secured;
}

void RecordingDelegate::socketDidDisconnect(socketlib::DispatchSocket&,
                                            const std::optional<socketlib::SocketError>& error) {
    // A close without an error is logged as "disconnect", one with an error as, for example,
    // "disconnect 7".
    events.push_back(error ? "disconnect " + std::to_string(error->code) : "disconnect");
    ++disconnects;
    lastError = error;
}

// The zeroed port lets the system pick a free one, which getsockname then reads back. Since the
// socket already listens, a client can connect before acceptOne is called.
RawPeer::RawPeer() {
    listenFD_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listenFD_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listenFD_, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listenFD_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

RawPeer::~RawPeer() {
    close();
    ::close(listenFD_);
}

// Blocks until a client connects, so the connection must be under way before the call.
void RawPeer::acceptOne() {
    fd_ = ::accept(listenFD_, nullptr, nullptr);
    ASSERT_NE(fd_, -1);
}

void RawPeer::send(const std::string& data) const {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed check instead of a signal
    // that ends the test process.
    ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(data.size()));
}

std::string RawPeer::receive(std::size_t n) const {
    std::string result;
    char buffer[4096];
    while (result.size() < n) {
        // Never asks for more than is still missing, so later bytes stay in the socket for the
        // next call.
        const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - result.size()), 0);
        if (got <= 0) {
            // An end or an error gives a short result, so callers must check what they got.
            break;
        }
        result.append(buffer, static_cast<std::size_t>(got));
    }
    return result;
}

// Returns only when the other side has closed or the connection fails.
std::string RawPeer::receiveAll() const {
    std::string result;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return result;
        }
        result.append(buffer, static_cast<std::size_t>(got));
    }
}

void RawPeer::shutdownWrite() const {
    ::shutdown(fd_, SHUT_WR);
}

void RawPeer::close() {
    if (fd_ != -1) {
        ::close(fd_);
        // Makes a second close harmless: a test may close the peer and the destructor does so
        // again, when the number could already belong to another descriptor.
        fd_ = -1;
    }
}

// Binds to a port chosen by the system, notes its number and gives it up without ever listening.
// It is not reserved afterwards, so use it at once.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Needs a delegate without earlier events, since the wait ends as soon as one is there and the
// first must be the connect.
void SocketTest::connectToPeer(socketlib::DispatchSocket& socket, RecordingDelegate& delegate) {
    socketlib::SocketError error;
    ASSERT_TRUE(socket.connectToHost("127.0.0.1", peer_.port(), 5, &error)) << error.description;
    peer_.acceptOne();
    ASSERT_TRUE(pumpUntil([&] { return !delegate.events.empty(); }));
    ASSERT_EQ(delegate.events.front(), "connect 127.0.0.1");
}

} // namespace sockettest
