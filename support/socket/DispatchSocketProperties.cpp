/*
 * Answers questions about a socket's state by reading the core's flags and descriptors. The
 * general accessors run their check on the socket queue through onQueue and so can be called from
 * elsewhere. The accessors for one address family and for raw handles do not switch queues; called
 * off the socket queue they give an empty result, 0, -1 or null. A descriptor of -1 means that
 * there is no socket of that family.
 */
#include "support/socket/DispatchSocket.h"

#include "support/socket/DispatchSocketCore.h"

namespace socketlib {

namespace {

// Runs body on the socket queue and returns its result. The lambda writes to a local variable by
// reference, so this relies on runSync returning only after body has run. T needs a default value.
template <typename T, typename F>
T onQueue(const std::shared_ptr<DispatchSocketCore>& core, F body) {
    T result{};
    core->runSync([&] { result = body(*core); });
    return result;
}

bool onSocketQueue(const std::shared_ptr<DispatchSocketCore>& core) {
    return core->socketQueue->isCurrent();
}

} // namespace

// Looks at kStarted and not at kConnected: a socket still trying to connect is neither
// disconnected nor connected.
bool DispatchSocket::isDisconnected() const {
    return onQueue<bool>(core_, [](auto& c) { return (c.flags & kStarted) == 0; });
}

bool DispatchSocket::isConnected() const {
    return onQueue<bool>(core_, [](auto& c) { return (c.flags & kConnected) != 0; });
}

// Tests just for an open descriptor, so it says nothing about whether the connection is up.
bool DispatchSocket::isIPv4() const {
    return onQueue<bool>(core_, [](auto& c) { return c.socket4FD != -1; });
}

bool DispatchSocket::isIPv6() const {
    return onQueue<bool>(core_, [](auto& c) { return c.socket6FD != -1; });
}

bool DispatchSocket::isSecure() const {
    return onQueue<bool>(core_, [](auto& c) { return (c.flags & kSocketSecure) != 0; });
}

// Looks at the IPv4 descriptor first and gives an empty optional when neither is open.
std::optional<std::string> DispatchSocket::connectedHost() const {
    return onQueue<std::optional<std::string>>(core_, [](auto& c) {
        if (c.socket4FD != -1) {
            return connectedHostFromSocket4(c.socket4FD);
        }
        if (c.socket6FD != -1) {
            return connectedHostFromSocket6(c.socket6FD);
        }
        return std::optional<std::string>();
    });
}

// Gives 0 when no descriptor is open, in the same order of families as connectedHost.
std::uint16_t DispatchSocket::connectedPort() const {
    return onQueue<std::uint16_t>(core_, [](auto& c) -> std::uint16_t {
        if (c.socket4FD != -1) {
            return connectedPortFromSocket4(c.socket4FD);
        }
        if (c.socket6FD != -1) {
            return connectedPortFromSocket6(c.socket6FD);
        }
        return 0;
    });
}

std::optional<std::string> DispatchSocket::localHost() const {
    return onQueue<std::optional<std::string>>(core_, [](auto& c) {
        if (c.socket4FD != -1) {
            return localHostFromSocket4(c.socket4FD);
        }
        if (c.socket6FD != -1) {
            return localHostFromSocket6(c.socket6FD);
        }
        return std::optional<std::string>();
    });
}

// Takes the IPv4 descriptor before the IPv6 one; 0 stands for no socket.
std::uint16_t DispatchSocket::localPort() const {
    return onQueue<std::uint16_t>(core_, [](auto& c) -> std::uint16_t {
        if (c.socket4FD != -1) {
            return localPortFromSocket4(c.socket4FD);
        }
        if (c.socket6FD != -1) {
            return localPortFromSocket6(c.socket6FD);
        }
        return 0;
    });
}

// The second test overwrites the first, so the IPv6 address is returned if both descriptors are
// open, unlike in connectedHost. The bool passed on is true for the IPv6 descriptor.
std::optional<SocketAddress> DispatchSocket::connectedAddress() const {
    return onQueue<std::optional<SocketAddress>>(core_, [](auto& c) {
        std::optional<SocketAddress> result;
        if (c.socket4FD != -1) {
            result = connectedAddressFromSocket(c.socket4FD, false);
        }
        if (c.socket6FD != -1) {
            result = connectedAddressFromSocket(c.socket6FD, true);
        }
        return result;
    });
}

// Prefers IPv6 in the same way as connectedAddress.
std::optional<SocketAddress> DispatchSocket::localAddress() const {
    return onQueue<std::optional<SocketAddress>>(core_, [](auto& c) {
        std::optional<SocketAddress> result;
        if (c.socket4FD != -1) {
            result = localAddressFromSocket(c.socket4FD, false);
        }
        if (c.socket6FD != -1) {
            result = localAddressFromSocket(c.socket6FD, true);
        }
        return result;
    });
}

// The family accessors read the descriptors without a queue hop, so only the socket queue
// may call them: anywhere else a close could take a descriptor away while it is read.

std::optional<std::string> DispatchSocket::connectedHost4() const {
    // The queue test stands first so that the descriptor is not even read on another queue. An
    // empty result can therefore mean a wrong queue as well as no IPv4 socket.
    return onSocketQueue(core_) && core_->socket4FD != -1
               ? connectedHostFromSocket4(core_->socket4FD)
               : std::nullopt;
}

std::optional<std::string> DispatchSocket::connectedHost6() const {
    return onSocketQueue(core_) && core_->socket6FD != -1
               ? connectedHostFromSocket6(core_->socket6FD)
               : std::nullopt;
}

// A result of 0 covers both a call from another queue and a missing descriptor; a caller cannot
// tell them apart.
std::uint16_t DispatchSocket::connectedPort4() const {
    return onSocketQueue(core_) && core_->socket4FD != -1
               ? connectedPortFromSocket4(core_->socket4FD)
               : 0;
}

std::uint16_t DispatchSocket::connectedPort6() const {
    return onSocketQueue(core_) && core_->socket6FD != -1
               ? connectedPortFromSocket6(core_->socket6FD)
               : 0;
}

std::optional<std::string> DispatchSocket::localHost4() const {
    return onSocketQueue(core_) && core_->socket4FD != -1 ? localHostFromSocket4(core_->socket4FD)
                                                          : std::nullopt;
}

std::optional<std::string> DispatchSocket::localHost6() const {
    return onSocketQueue(core_) && core_->socket6FD != -1 ? localHostFromSocket6(core_->socket6FD)
                                                          : std::nullopt;
}

std::uint16_t DispatchSocket::localPort4() const {
    return onSocketQueue(core_) && core_->socket4FD != -1 ? localPortFromSocket4(core_->socket4FD)
                                                          : 0;
}

std::uint16_t DispatchSocket::localPort6() const {
    return onSocketQueue(core_) && core_->socket6FD != -1 ? localPortFromSocket6(core_->socket6FD)
                                                          : 0;
}

// Off the queue this is -1, the same value that marks an absent descriptor. On it, connectedFD
// makes the choice between the families.
int DispatchSocket::socketFD() const {
    if (!onSocketQueue(core_)) {
        return -1;
    }
    return core_->connectedFD();
}

int DispatchSocket::socket4FD() const {
    return onSocketQueue(core_) ? core_->socket4FD : -1;
}

int DispatchSocket::socket6FD() const {
    return onSocketQueue(core_) ? core_->socket6FD : -1;
}

// Null means a call from another queue or a socket without a TLS object. The queue is checked
// before the pointer is looked at, since the core may change it there.
ssl_st* DispatchSocket::sslContext() const {
    if (!onSocketQueue(core_) || !core_->sslContext) {
        return nullptr;
    }
    return core_->sslContext->context();
}

} // namespace socketlib
