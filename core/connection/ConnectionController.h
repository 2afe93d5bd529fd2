#pragma once

#include "core/libcommon/WeakHandle.h"
#include "support/socket/DispatchSocket.h"
#include "support/socket/DispatchSocketDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fwk {
class Connection;
}

// The connection's side of its socket: connects, writes and closes it, and turns the
// socket's reports (on the main queue) into the connection's events. Owned by the
// connection; destroying it stops every callback to the connection.
class ConnectionController final : public socketlib::DispatchSocketDelegate {
public:
    explicit ConnectionController(fwk::Connection& connection);
    ~ConnectionController() override;
    ConnectionController(const ConnectionController&) = delete;
    ConnectionController& operator=(const ConnectionController&) = delete;

    // Made on first use, with this controller as delegate.
    socketlib::DispatchSocket& socket();

    // The socket's answer. While a requested close is still under way (queued writes going
    // out), the connect waits for the close and is made right after it, so the owner hears
    // the old connection's close before the new connection's events. A refusal is logged and
    // reported through OnError(1); when the socket had not started (a bad host, say) it will report
    // nothing, so the connection hears a close on the next main-loop turn instead, and its owner's
    // fail-over and reconnect run as for any failed connect.
    bool connectToHost(const std::string& host, std::uint16_t port);
    // Closes once queued writes are done; drops a connect waiting for the close.
    void disconnect();
    void writeData(std::string_view bytes);

    // Run once after the next close, then cleared.
    void setReconnectBlock(std::function<void()> block) { reconnectBlock_ = std::move(block); }
    [[nodiscard]] const std::function<void()>& reconnectBlock() const { return reconnectBlock_; }

    void didConnectToHost(socketlib::DispatchSocket& socket, const std::string& host,
                          std::uint16_t port) override;
    void didReadData(socketlib::DispatchSocket& socket, std::vector<std::uint8_t> data,
                     long tag) override;
    void socketDidDisconnect(socketlib::DispatchSocket& socket,
                             const std::optional<socketlib::SocketError>& error) override;

private:
    void closed();
    bool connectNow(const std::string& host, std::uint16_t port);

    struct Endpoint {
        std::string host;
        std::uint16_t port = 0;
    };

    fwk::Connection& connection_;
    std::unique_ptr<socketlib::DispatchSocket> socket_;
    std::function<void()> reconnectBlock_;
    // Lets a close posted for a refused connect find out whether it still applies.
    std::uint64_t attempt_ = 0;
    fwk::WeakAnchor<ConnectionController> anchor_{*this};
    // A close was asked for since the last connect: on destruction the socket is let finish
    // its writes first.
    bool closeRequested_ = false;
    std::optional<Endpoint> connectAfterClose_;
};
