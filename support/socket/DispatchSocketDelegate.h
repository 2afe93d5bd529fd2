#pragma once

#include "support/socket/DispatchSocketAddress.h"
#include "support/socket/SocketError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SerialQueue;
}

namespace socketlib {

class DispatchSocket;

// What a socket reports. Every method runs on the main queue, after the event, in the order
// the socket met the events; each has a default that does nothing (or declines).
class DispatchSocketDelegate {
public:
    virtual ~DispatchSocketDelegate() = default;

    // A queue for the socket of a connection just accepted; nullptr gives it a private one.
    virtual std::shared_ptr<platform::SerialQueue>
    newSocketQueueForConnectionFromAddress(const SocketAddress& /*address*/,
                                           DispatchSocket& /*listener*/) {
        return nullptr;
    }
    // The new socket is the delegate's to keep; dropping it closes the connection.
    virtual void didAcceptNewSocket(DispatchSocket& /*listener*/,
                                    std::unique_ptr<DispatchSocket> /*newSocket*/) {}
    virtual void didConnectToHost(DispatchSocket& /*socket*/, const std::string& /*host*/,
                                  std::uint16_t /*port*/) {}
    virtual void didReadData(DispatchSocket& /*socket*/, std::vector<std::uint8_t> /*data*/,
                             long /*tag*/) {}
    virtual void didReadPartialDataOfLength(DispatchSocket& /*socket*/, std::size_t /*length*/,
                                            long /*tag*/) {}
    // Seconds to extend a timed-out read by; 0 or less lets it fail.
    virtual double shouldTimeoutReadWithTag(DispatchSocket& /*socket*/, long /*tag*/,
                                            double /*elapsed*/, std::size_t /*bytesDone*/) {
        return 0;
    }
    virtual void didWriteDataWithTag(DispatchSocket& /*socket*/, long /*tag*/) {}
    virtual void didWritePartialDataOfLength(DispatchSocket& /*socket*/, std::size_t /*length*/,
                                             long /*tag*/) {}
    virtual double shouldTimeoutWriteWithTag(DispatchSocket& /*socket*/, long /*tag*/,
                                             double /*elapsed*/, std::size_t /*bytesDone*/) {
        return 0;
    }
    // The peer ended its stream and the socket, allowed half-duplex, stays open for writing.
    virtual void socketDidCloseReadStream(DispatchSocket& /*socket*/) {}
    // The TLS handshake completed; what follows is encrypted.
    virtual void socketDidSecure(DispatchSocket& /*socket*/) {}
    // The socket closed after it had been started; no error when closed on request.
    virtual void socketDidDisconnect(DispatchSocket& /*socket*/,
                                     const std::optional<SocketError>& /*error*/) {}
};

} // namespace socketlib
