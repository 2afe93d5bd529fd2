/*
 * Keeps the buffers and the connected flag in step with what the controller reports. Requests go
 * down to the controller; its reports come back through the Socket calls and end in virtual
 * events. Only the base OnConnected and OnClosed change connected_, so an override has to call
 * them for IsConnected and FlushOutput to stay right.
 */
#include "core/connection/Connection.h"

#include "core/connection/ConnectionController.h"
#include "support/logging/VxLog.h"

#include <cstdint>
#include <utility>

namespace fwk {

Connection::Connection() : controller_(std::make_unique<ConnectionController>(*this)) {}

Connection::~Connection() {
    // Requesting the close first lets the controller's destructor keep the socket until its queued
    // writes are out.
    if (connected_) {
        controller_->disconnect();
    }
}

void Connection::ConnectTo(std::string host, int port) {
    if (connected_) {
        VX_LOG(logging::kLogWarning, "ConnectTo called while already connected.");
        controller_->disconnect();
    }
    controller_->connectToHost(host, static_cast<std::uint16_t>(port & 0xFFFF));
}

void Connection::Disconnect() {
    controller_->disconnect();
}

void Connection::DisconnectIfConnected() {
    if (connected_) {
        controller_->disconnect();
    }
}

void Connection::NotifyReachable() {
    OnReachable(true);
}

bool Connection::FlushOutput() {
    if (!connected_) {
        return false;
    }
    if (output.empty()) {
        return true;
    }
    std::string pending;
    // Emptied before OnFlushed runs, so bytes appended there wait for the next flush.
    pending.swap(output);
    controller_->writeData(pending);
    OnFlushed();
    return true;
}

void Connection::OnConnected() {
    connected_ = true;
}

void Connection::OnClosed() {
    VX_LOG(logging::kLogVerbose, "");
    connected_ = false;
    input.Clear();
    output.clear();
}

void Connection::OnReachable(bool /*reachable*/) {}

void Connection::OnDataReceived() {}

void Connection::OnFlushed() {}

void Connection::OnError(int code) {
    VX_LOG(logging::kLogError, "%d", code);
    Disconnect();
}

void Connection::SocketConnected(const std::string& host) {
    peerHost_ = host;
    input.Clear();
    output.clear();
    OnConnected();
}

void Connection::SocketReceived(std::string_view bytes) {
    input.Append(bytes);
    OnDataReceived();
}

} // namespace fwk
