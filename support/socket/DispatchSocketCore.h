#pragma once

#include "support/socket/DispatchSocket.h"
#include "support/socket/DispatchSocketPackets.h"
#include "support/socket/DispatchSocketPreBuffer.h"
#include "support/socket/TLSEngine.h"

#include "platform/dispatch/DispatchClock.h"
#include "platform/dispatch/OneShotTimer.h"
#include "platform/dispatch/Reactor.h"
#include "platform/dispatch/SerialQueue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace socketlib {

// State bits.
enum : std::uint32_t {
    kStarted = 1U << 0,
    kConnected = 1U << 1,
    kForbidReadsWrites = 1U << 2,
    kReadsPaused = 1U << 3,
    kWritesPaused = 1U << 4,
    kDisconnectAfterReads = 1U << 5,
    kDisconnectAfterWrites = 1U << 6,
    kSocketCanAcceptBytes = 1U << 7,
    kReadSourceSuspended = 1U << 8,
    kWriteSourceSuspended = 1U << 9,
    kQueuedTLS = 1U << 10,
    kStartingReadTLS = 1U << 11,
    kStartingWriteTLS = 1U << 12,
    kSocketSecure = 1U << 13,
    kReadEOF = 1U << 14,
    kReadStreamClosed = 1U << 15,
};

// Configuration bits.
enum : std::uint16_t {
    kIPv4Disabled = 1U << 0,
    kIPv6Disabled = 1U << 1,
    kPreferIPv6 = 1U << 2,
    kAllowHalfDuplexConnection = 1U << 3,
};

// Who hears the socket's callbacks. Cleared when the socket is destroyed so that nothing that
// is still queued reaches a delegate that may be gone.
struct DelegateSlot {
    std::mutex mutex;
    DispatchSocketDelegate* delegate = nullptr;
    DispatchSocket* owner = nullptr;
};

// Everything of a socket that its queued work needs; it lives as long as any of that work.
class DispatchSocketCore final : public std::enable_shared_from_this<DispatchSocketCore>,
                                 public TLSTransport {
public:
    DispatchSocketCore(std::shared_ptr<platform::SerialQueue> queue,
                       platform::DispatchClock& clock);
    ~DispatchSocketCore() override;

    DispatchSocketCore(const DispatchSocketCore&) = delete;
    DispatchSocketCore& operator=(const DispatchSocketCore&) = delete;

    // Runs on the socket queue: inline when already there, else waiting for it.
    void runSync(const std::function<void()>& block);
    // Runs on the socket queue: inline when already there, else queued.
    void runAsyncOrInline(std::function<void()> block);
    void runAsync(std::function<void()> block);
    void requireSocketQueue() const;

    [[nodiscard]] bool hasDelegate() const;
    // Posts a callback to the main queue; it runs only if the delegate is still there.
    void notify(std::function<void(DispatchSocketDelegate&, DispatchSocket&)> call);

    // Connecting, accepting, closing.
    bool preConnectWithInterface(const std::string& interfaceDescription, SocketError* error);
    bool connectToHost(const std::string& host, std::uint16_t port,
                       const std::string& interfaceDescription, double timeout, SocketError* error);
    bool connectToAddress(const SocketAddress& address, const std::string& interfaceDescription,
                          double timeout, SocketError* error);
    void lookupDidSucceed(int index, std::optional<SocketAddress> address4,
                          std::optional<SocketAddress> address6);
    void lookupDidFail(int index, const SocketError& error);
    bool connectWithAddress(const std::optional<SocketAddress>& address4,
                            const std::optional<SocketAddress>& address6, SocketError* error);
    void didConnect(int index);
    void didNotConnect(int index, const SocketError& error);
    void startConnectTimeout(double timeout);
    void endConnectTimeout();
    bool acceptOnInterface(const std::string& interfaceDescription, std::uint16_t port,
                           SocketError* error);
    bool doAccept(int listenFD);
    void setupReadAndWriteSources();
    void readSourceFired(std::size_t available);
    // Runs a source's work; what it lets out is reported and closes the socket with an error.
    template <class Work>
    void closingOnException(const char* doing, Work&& work);
    void suspendReadSource();
    void resumeReadSource();
    void suspendWriteSource();
    void resumeWriteSource();
    void closeWithError(const std::optional<SocketError>& error);
    void maybeClose();

    // Reading and writing.
    void queueRead(std::unique_ptr<DispatchReadPacket> packet);
    void queueWrite(std::unique_ptr<DispatchWritePacket> packet);
    void maybeDequeueRead();
    void maybeDequeueWrite();
    void doReadData();
    void doReadEOF();
    void completeCurrentRead();
    void endCurrentRead();
    void setupReadTimer(double timeout);
    void doReadTimeout();
    void doReadTimeoutWithExtension(double extension);
    void doWriteData();
    void completeCurrentWrite();
    void endCurrentWrite();
    void setupWriteTimer(double timeout);
    void doWriteTimeout();
    void doWriteTimeoutWithExtension(double extension);

    // TLS.
    void startTLS(std::shared_ptr<const DispatchSpecialPacket> packet);
    void maybeStartTLS();
    void sslStartTLS();
    void sslContinueSSLHandshake();
    void flushSSLBuffers();
    // Plain bytes the TLS layer can give at once or soon: what the descriptor reported, the
    // encrypted bytes waiting for it and what it holds decrypted.
    [[nodiscard]] std::size_t secureBytesEstimate() const;
    int sslReadWithBuffer(std::uint8_t* buffer, std::size_t& length) override;
    int sslWriteWithBuffer(const std::uint8_t* buffer, std::size_t& length) override;
    [[nodiscard]] bool isOnTransportQueue() const override { return socketQueue->isCurrent(); }
    // A read or write is current, or that side waits at the TLS marker.
    [[nodiscard]] bool readSideBusy() const noexcept {
        return currentRead || (flags & kStartingReadTLS) != 0;
    }
    [[nodiscard]] bool writeSideBusy() const noexcept {
        return currentWrite || (flags & kStartingWriteTLS) != 0;
    }

    [[nodiscard]] int connectedFD() const noexcept {
        return socket4FD != -1 ? socket4FD : socket6FD;
    }
    [[nodiscard]] platform::DispatchClock::TimePoint deadlineAfter(double seconds) const;

    // Declared first so that it is destroyed last: sources and timers refer to it.
    std::shared_ptr<platform::SerialQueue> socketQueue;
    platform::DispatchClock& clock;
    std::shared_ptr<DelegateSlot> slot = std::make_shared<DelegateSlot>();

    std::uint32_t flags = 0;
    std::uint16_t config = 0;
    int socket4FD = -1;
    int socket6FD = -1;
    int connectIndex = 0;
    // The host (or address text) of the last connect: the name a TLS client checks the
    // server's certificate against unless the settings name another.
    std::string connectHost;
    std::optional<SocketAddress> connectInterface4;
    std::optional<SocketAddress> connectInterface6;

    std::unique_ptr<platform::IoSource> accept4Source;
    std::unique_ptr<platform::IoSource> accept6Source;
    std::unique_ptr<platform::IoSource> readSource;
    std::unique_ptr<platform::IoSource> writeSource;
    std::unique_ptr<platform::OneShotTimer> connectTimer;
    std::unique_ptr<platform::OneShotTimer> readTimer;
    std::unique_ptr<platform::OneShotTimer> writeTimer;

    std::deque<ReadQueueEntry> readQueue;
    std::deque<WriteQueueEntry> writeQueue;
    std::unique_ptr<DispatchReadPacket> currentRead;
    std::unique_ptr<DispatchWritePacket> currentWrite;
    std::size_t socketFDBytesAvailable = 0;
    DispatchSocketPreBuffer preBuffer{4096};

    // The marker both sides are starting TLS at, from the first side that reaches it to the end
    // of the handshake.
    std::shared_ptr<const DispatchSpecialPacket> tlsPacket;
    std::unique_ptr<TLSEngine> sslContext;
    // Encrypted bytes read from the descriptor that the TLS layer has not taken yet.
    DispatchSocketPreBuffer sslPreBuffer{4096};
    // Length of a plain piece the TLS layer took but could not send all of yet (0: none).
    std::size_t sslWriteCachedLength = 0;
    // How the peer ended the secure stream (graceful or aborted), when a read saw it.
    int sslErrCode = 0;

    std::shared_ptr<void> userData;
};

} // namespace socketlib
