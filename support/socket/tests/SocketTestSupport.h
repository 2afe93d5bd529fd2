#pragma once

#include "support/socket/DispatchSocket.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace socketlib {
// Readable failure messages.
std::ostream& operator<<(std::ostream& out, const SocketError& error);
} // namespace socketlib

namespace sockettest {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string& text);
std::string text(const Bytes& data);

// Writes down everything a socket reports.
class RecordingDelegate : public socketlib::DispatchSocketDelegate {
public:
    void didAcceptNewSocket(socketlib::DispatchSocket& listener,
                            std::unique_ptr<socketlib::DispatchSocket> socket) override;
    void didConnectToHost(socketlib::DispatchSocket& socket, const std::string& host,
                          std::uint16_t port) override;
    void didReadData(socketlib::DispatchSocket& socket, Bytes data, long tag) override;
    void didReadPartialDataOfLength(socketlib::DispatchSocket& socket, std::size_t length,
                                    long tag) override;
    double shouldTimeoutReadWithTag(socketlib::DispatchSocket& socket, long tag, double elapsed,
                                    std::size_t bytesDone) override;
    double shouldTimeoutWriteWithTag(socketlib::DispatchSocket& socket, long tag, double elapsed,
                                     std::size_t bytesDone) override;
    void didWriteDataWithTag(socketlib::DispatchSocket& socket, long tag) override;
    void didWritePartialDataOfLength(socketlib::DispatchSocket& socket, std::size_t length,
                                     long tag) override;
    void socketDidCloseReadStream(socketlib::DispatchSocket& socket) override;
    void socketDidSecure(socketlib::DispatchSocket& socket) override;
    void socketDidDisconnect(socketlib::DispatchSocket& socket,
                             const std::optional<socketlib::SocketError>& error) override;

    // Every callback in order, as short texts ("connect 127.0.0.1", "read 7 abc", ...).
    std::vector<std::string> events;
    std::vector<std::unique_ptr<socketlib::DispatchSocket>> accepted;
    std::vector<Bytes> reads;
    std::vector<std::size_t> partialReads;
    std::vector<long> writes;
    int disconnects = 0;
    std::optional<socketlib::SocketError> lastError;
    std::uint16_t connectedPort = 0;
    std::vector<double> timeoutElapsed;
    // Answers to read timeouts, used in turn; 0 once they run out.
    std::vector<double> extensions;
    std::function<void(socketlib::DispatchSocket&, const Bytes&, long)> onRead;
    // Runs on each accepted socket before it is kept.
    std::function<void(socketlib::DispatchSocket&)> onAccept;
    int secured = 0;
};

// A blocking listener on 127.0.0.1 with a kernel-chosen port, for driving a socket from the
// other end byte by byte.
class RawPeer {
public:
    RawPeer();
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }
    void acceptOne();
    void send(const std::string& data) const;
    // Reads exactly n bytes (or until the end of the stream).
    [[nodiscard]] std::string receive(std::size_t n) const;
    // Reads until the peer closes.
    [[nodiscard]] std::string receiveAll() const;
    void shutdownWrite() const;
    void close();

private:
    int listenFD_ = -1;
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 on which nothing listens.
std::uint16_t closedPort();

class SocketTest : public ::testing::Test {
protected:
    bool pumpUntil(const std::function<bool()>& done) {
        return main_.pumpUntil(done, std::chrono::seconds(30));
    }
    // Connects `socket` to the raw peer and waits for both ends.
    void connectToPeer(socketlib::DispatchSocket& socket, RecordingDelegate& delegate);

    qvtest::PumpableMainQueue main_;
    qvtest::ScopedMainQueue bind_{main_};
    RawPeer peer_;
};

} // namespace sockettest
