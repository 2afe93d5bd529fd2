/*
 * Drives one socket for its connection and holds at most one connect back until a close has
 * finished. connectToHost goes straight to connectNow unless a requested close is still running;
 * then the endpoint is stored for later. A close reported by the socket and one posted for a
 * refused connect both end in closed(), which tells the connection, runs the reconnect block and
 * starts the waiting connect, in that order. On destruction, a socket still closing on request
 * moves to a LingeringSocket.
 */
#include "core/connection/ConnectionController.h"

#include "core/connection/Connection.h"
#include "platform/dispatch/MainQueue.h"
#include "support/logging/VxLog.h"

#include <cstdio>
#include <unordered_map>
#include <utility>

namespace {

constexpr double kConnectTimeoutSeconds = 10.0;
constexpr double kNoTimeout = -1;

std::string describe(const socketlib::DispatchSocket& socket) {
    char text[48] = {};
    std::snprintf(text, sizeof text, "<DispatchSocket: %p>", static_cast<const void*>(&socket));
    return text;
}

std::string describe(const socketlib::SocketError& error) {
    return error.domain + " " + std::to_string(error.code) + " \"" + error.description + "\"";
}

// Keeps the socket of a destroyed connection until its queued writes are out and it has
// closed; it reports to nobody else.
class LingeringSocket final : public socketlib::DispatchSocketDelegate {
public:
    static void Keep(std::unique_ptr<socketlib::DispatchSocket> socket) {
        auto* keeper = new LingeringSocket(std::move(socket));
        // The map owns the keeper under its own address, which is how Release finds it again to
        // erase it.
        lingering()[keeper] = std::unique_ptr<LingeringSocket>(keeper);
        keeper->socket_->setDelegate(keeper);
        // A close that finished before the delegate changed was reported to nobody.
        if (keeper->socket_->isDisconnected()) {
            keeper->Release();
        }
    }

    void socketDidDisconnect(socketlib::DispatchSocket& /*socket*/,
                             const std::optional<socketlib::SocketError>& /*error*/) override {
        Release();
    }

private:
    explicit LingeringSocket(std::unique_ptr<socketlib::DispatchSocket> socket)
        : socket_(std::move(socket)) {}

    // Not inside the socket's own callback: on the next turn.
    void Release() {
        // Detached before the erase is posted, so that no further report can call Release a second
        // time.
        socket_->setDelegate(nullptr);
        platform::postToMain([this] { lingering().erase(this); });
    }

    // Reachable for the process's life, so a socket still closing at exit is no leak.
    static std::unordered_map<LingeringSocket*, std::unique_ptr<LingeringSocket>>& lingering() {
        static auto* keepers =
            new std::unordered_map<LingeringSocket*, std::unique_ptr<LingeringSocket>>();
        return *keepers;
    }

    std::unique_ptr<socketlib::DispatchSocket> socket_;
};

} // namespace

ConnectionController::ConnectionController(fwk::Connection& connection) : connection_(connection) {}

ConnectionController::~ConnectionController() {
    // Tasks already posted by connectNow hold a handle from this anchor; once it is reset they get
    // null and do nothing.
    anchor_.reset();
    if (!socket_) {
        return;
    }
    socket_->setDelegate(nullptr);
    if (closeRequested_ && !socket_->isDisconnected()) {
        LingeringSocket::Keep(std::move(socket_));
    }
    // Otherwise the socket closes at once as it goes.
}

socketlib::DispatchSocket& ConnectionController::socket() {
    if (!socket_) {
        socket_ = std::make_unique<socketlib::DispatchSocket>(this);
    }
    return *socket_;
}

bool ConnectionController::connectToHost(const std::string& host, std::uint16_t port) {
    VX_LOG(logging::kLogInfo, "%s:%d", host.c_str(), static_cast<int>(port));
    if (closeRequested_ && socket_ && !socket_->isDisconnected()) {
        // There is one slot, so a second connect during the same close replaces the first. The
        // true returned here means only that the connect is waiting; a refusal comes later through
        // OnError.
        connectAfterClose_ = Endpoint{host, port};
        return true;
    }
    return connectNow(host, port);
}

bool ConnectionController::connectNow(const std::string& host, std::uint16_t port) {
    const std::uint64_t attempt = ++attempt_;
    closeRequested_ = false;
    connectAfterClose_.reset();
    socketlib::SocketError error;
    const bool started = socket().connectToHost(host, port, kConnectTimeoutSeconds, &error);
    if (started) {
        return true;
    }
    VX_LOG(logging::kLogError, "Error: %s", describe(error).c_str());
    // Read before OnError, whose handler may disconnect or start another connect and so change the
    // socket's state.
    const bool socketIdle = socket().isDisconnected();
    connection_.OnError(1);
    if (socketIdle) {
        platform::postToMain([self = anchor_.handle(), attempt] {
            ConnectionController* const controller = self.get();
            // A newer connect makes this close stale: if attempt 3 is refused and OnError starts
            // attempt 4, the task finds 4 instead of 3 and leaves the new connection alone.
            if (controller != nullptr && controller->attempt_ == attempt) {
                VX_LOG(logging::kLogError, "connect refused; closing");
                controller->closed();
            }
        });
    }
    return false;
}

void ConnectionController::disconnect() {
    VX_LOG(logging::kLogVerbose, "");
    closeRequested_ = true;
    connectAfterClose_.reset();
    if (socket_) {
        socket_->disconnectAfterWriting();
    }
}

void ConnectionController::writeData(std::string_view bytes) {
    // The socket gets its own copy, because the view from FlushOutput refers to a local string
    // that ends with that call.
    socket().writeData(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), kNoTimeout, 0);
}

void ConnectionController::didConnectToHost(socketlib::DispatchSocket& socket,
                                            const std::string& host, std::uint16_t port) {
    VX_LOG(logging::kLogVerbose, "%s %s:%hu", describe(socket).c_str(), host.c_str(), port);
    // Comes before the first read is requested, since SocketConnected clears the input buffer.
    connection_.SocketConnected(host);
    socket.readData(kNoTimeout, 0);
}

void ConnectionController::didReadData(socketlib::DispatchSocket& socket,
                                       std::vector<std::uint8_t> data, long /*tag*/) {
    connection_.SocketReceived(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // Keeps reading going: each report asks for the next read once the connection has handled this
    // one's bytes.
    socket.readData(kNoTimeout, 0);
}

void ConnectionController::socketDidDisconnect(socketlib::DispatchSocket& socket,
                                               const std::optional<socketlib::SocketError>& error) {
    if (error) {
        VX_LOG(logging::kLogError, "%s Error: %s", describe(socket).c_str(),
               describe(*error).c_str());
    } else {
        VX_LOG(logging::kLogVerbose, "%s", describe(socket).c_str());
    }
    closed();
}

void ConnectionController::closed() {
    // Has to precede any new connect, because OnClosed clears connected_ and both buffers, which
    // would by then belong to the new connection.
    connection_.SocketClosed();
    if (reconnectBlock_) {
        auto block = std::move(reconnectBlock_);
        // Cleared before the call, so the block can set another one for the next close without
        // losing it.
        reconnectBlock_ = nullptr;
        block();
    }
    // connectNow empties this slot, so a connect already made by OnClosed or the block through it
    // is not followed by a second one here.
    if (connectAfterClose_) {
        // Moved to a local because connectNow takes references and resets connectAfterClose_
        // before it uses them.
        const Endpoint next = std::move(*connectAfterClose_);
        connectAfterClose_.reset();
        connectNow(next.host, next.port);
    }
}
