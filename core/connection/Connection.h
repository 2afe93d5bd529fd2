#pragma once

#include "core/connection/ReceiveBuffer.h"

#include <memory>
#include <string>
#include <string_view>

class ConnectionController;

namespace fwk {

// One TCP connection through its socket controller: a receive buffer, a send buffer and the
// socket's events as virtual calls. It never retries by itself; reconnecting belongs to the
// owner. Main thread only.
class Connection {
public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts connecting; a failure arrives through OnError or as a close. The port is used
    // modulo 65536.
    void ConnectTo(std::string host, int port);
    // Closes once queued bytes are written.
    void Disconnect();
    void DisconnectIfConnected();
    [[nodiscard]] bool IsConnected() const { return connected_; }
    void NotifyReachable();
    // The peer's address as the socket reported it at the connect.
    [[nodiscard]] const std::string& PeerHost() const { return peerHost_; }

    // Queues bytes for sending; FlushOutput hands them to the socket.
    void AppendOutput(std::string_view bytes) { output.append(bytes); }
    // Bytes queued and not yet handed to the socket.
    [[nodiscard]] const std::string& PendingOutput() const { return output; }

    // False when not connected (the bytes stay queued until the close discards them);
    // otherwise hands them to the socket and returns true.
    virtual bool FlushOutput();

    virtual void OnConnected();
    virtual void OnClosed();
    virtual void OnReachable(bool reachable);
    virtual void OnDataReceived();
    virtual void OnFlushed();
    virtual void OnError(int code);

    [[nodiscard]] ConnectionController& Controller() { return *controller_; }

protected:
    // The socket's events as the controller reports them. A new connection starts with
    // empty buffers: nothing written while disconnected goes ahead of the new
    // connection's first bytes.
    void SocketConnected(const std::string& host);
    void SocketReceived(std::string_view bytes);
    void SocketClosed() { OnClosed(); }

    ReceiveBuffer input;
    std::string output;

private:
    friend class ::ConnectionController;

    std::unique_ptr<ConnectionController> controller_;
    bool connected_ = false;
    std::string peerHost_;
};

} // namespace fwk
