#pragma once

#include "support/socket/DispatchSocketAddress.h"
#include "support/socket/DispatchSocketDelegate.h"
#include "support/socket/SocketError.h"
#include "support/socket/TLSSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ssl_st;

namespace platform {
class DispatchClock;
class SerialQueue;
} // namespace platform

namespace socketlib {

class DispatchSocketCore;

// A TCP socket that never blocks its caller. Its state lives on a serial queue of its own
// ("DispatchSocket"); the delegate hears of everything through the main queue. Timeouts are in
// seconds, a negative value meaning none. The delegate is not owned; destroying the socket (or
// clearing the delegate) stops all further callbacks, also of a close still under way.
class DispatchSocket final {
public:
    explicit DispatchSocket(DispatchSocketDelegate* delegate = nullptr,
                            std::shared_ptr<platform::SerialQueue> socketQueue = nullptr,
                            platform::DispatchClock* clock = nullptr);
    ~DispatchSocket();

    DispatchSocket(const DispatchSocket&) = delete;
    DispatchSocket& operator=(const DispatchSocket&) = delete;

    // The delegate is read and changed on the main thread.
    [[nodiscard]] DispatchSocketDelegate* delegate() const;
    void setDelegate(DispatchSocketDelegate* delegate);

    // Connecting: true when the attempt has started; false with the error otherwise.
    bool connectToHost(const std::string& host, std::uint16_t port, SocketError* error = nullptr);
    bool connectToHost(const std::string& host, std::uint16_t port, double timeout,
                       SocketError* error);
    bool connectToHost(const std::string& host, std::uint16_t port,
                       const std::string& interfaceDescription, double timeout, SocketError* error);
    bool connectToAddress(const SocketAddress& address, SocketError* error = nullptr);
    bool connectToAddress(const SocketAddress& address, double timeout, SocketError* error);
    bool connectToAddress(const SocketAddress& address, const std::string& interfaceDescription,
                          double timeout, SocketError* error);

    // Listening; port 0 lets the system choose.
    bool acceptOnPort(std::uint16_t port, SocketError* error = nullptr);
    bool acceptOnInterface(const std::string& interfaceDescription, std::uint16_t port,
                           SocketError* error = nullptr);

    // Closing: at once, or once the named queues have drained.
    void disconnect();
    void disconnectAfterReading();
    void disconnectAfterWriting();
    void disconnectAfterReadingAndWriting();

    // Reads. Bad arguments make a call do nothing. A caller's buffer is written in place at its
    // offset and must not be touched until the read completes.
    using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;
    void readData(double timeout, long tag);
    void readData(double timeout, const Buffer& buffer, std::size_t offset, long tag);
    void readData(double timeout, const Buffer& buffer, std::size_t offset, std::size_t maxLength,
                  long tag);
    void readDataToLength(std::size_t length, double timeout, long tag);
    void readDataToLength(std::size_t length, double timeout, const Buffer& buffer,
                          std::size_t offset, long tag);
    void readDataToData(const std::vector<std::uint8_t>& terminator, double timeout, long tag);
    void readDataToData(const std::vector<std::uint8_t>& terminator, double timeout,
                        std::size_t maxLength, long tag);
    void readDataToData(const std::vector<std::uint8_t>& terminator, double timeout,
                        const Buffer& buffer, std::size_t offset, long tag);
    void readDataToData(const std::vector<std::uint8_t>& terminator, double timeout,
                        const Buffer& buffer, std::size_t offset, std::size_t maxLength, long tag);

    // Writes; empty data is ignored.
    void writeData(std::vector<std::uint8_t> data, double timeout, long tag);

    // Switches the stream to TLS once everything queued so far has been read and written;
    // what is queued afterwards waits for the handshake and goes encrypted. Returns at once;
    // the delegate hears socketDidSecure, or the close with the failure. Ignored unless the
    // socket has started, or once TLS was asked for, or after a disconnect-after request.
    void startTLS(TLSSettings settings = {});
    // The socket drives the TLS layer itself over its own reads and writes.
    [[nodiscard]] static constexpr bool usingSecureTransportForTLS() { return true; }
    [[nodiscard]] static constexpr bool usingCFStreamForTLS() { return false; }

    // Progress of the current request (NaN and zeros when there is none).
    float progressOfRead(long* tag, std::size_t* bytesDone, std::size_t* total) const;
    float progressOfWrite(long* tag, std::size_t* bytesDone, std::size_t* total) const;

    // Configuration (kept across closes).
    [[nodiscard]] bool isIPv4Enabled() const;
    void setIPv4Enabled(bool enabled);
    [[nodiscard]] bool isIPv6Enabled() const;
    void setIPv6Enabled(bool enabled);
    [[nodiscard]] bool isIPv4PreferredOverIPv6() const;
    void setPreferIPv4OverIPv6(bool prefer);
    [[nodiscard]] bool autoDisconnectOnClosedReadStream() const;
    void setAutoDisconnectOnClosedReadStream(bool autoDisconnect);

    // State and the two ends.
    [[nodiscard]] bool isDisconnected() const;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] bool isIPv4() const;
    [[nodiscard]] bool isIPv6() const;
    [[nodiscard]] bool isSecure() const;
    [[nodiscard]] std::optional<std::string> connectedHost() const;
    [[nodiscard]] std::uint16_t connectedPort() const;
    [[nodiscard]] std::optional<std::string> localHost() const;
    [[nodiscard]] std::uint16_t localPort() const;
    [[nodiscard]] std::optional<SocketAddress> connectedAddress() const;
    [[nodiscard]] std::optional<SocketAddress> localAddress() const;

    // For code on the socket queue only (no queue hop; nullopt / 0 / -1 elsewhere).
    [[nodiscard]] std::optional<std::string> connectedHost4() const;
    [[nodiscard]] std::optional<std::string> connectedHost6() const;
    [[nodiscard]] std::uint16_t connectedPort4() const;
    [[nodiscard]] std::uint16_t connectedPort6() const;
    [[nodiscard]] std::optional<std::string> localHost4() const;
    [[nodiscard]] std::optional<std::string> localHost6() const;
    [[nodiscard]] std::uint16_t localPort4() const;
    [[nodiscard]] std::uint16_t localPort6() const;
    [[nodiscard]] int socketFD() const;
    [[nodiscard]] int socket4FD() const;
    [[nodiscard]] int socket6FD() const;
    // The TLS session (OpenSSL's SSL) once TLS has started; nullptr before and off the queue.
    [[nodiscard]] ssl_st* sslContext() const;

    // Runs the block on the socket queue and waits; never call it from that queue.
    void performBlock(const std::function<void()>& block);

    // Whatever the owner attaches; kept until replaced.
    [[nodiscard]] std::shared_ptr<void> userData() const;
    void setUserData(std::shared_ptr<void> userData);

    // Terminators for readDataToData.
    [[nodiscard]] static const std::vector<std::uint8_t>& CRLFData();
    [[nodiscard]] static const std::vector<std::uint8_t>& CRData();
    [[nodiscard]] static const std::vector<std::uint8_t>& LFData();
    [[nodiscard]] static const std::vector<std::uint8_t>& ZeroData();

private:
    friend class DispatchSocketCore;
    struct AcceptedTag {};

public:
    // Used by a listening socket to wrap a connection it accepted.
    DispatchSocket(AcceptedTag, std::shared_ptr<DispatchSocketCore> core);

private:
    std::shared_ptr<DispatchSocketCore> core_;
};

} // namespace socketlib
