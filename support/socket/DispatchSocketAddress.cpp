/*
 * Turns the system's socket address structures into byte vectors and back, and reads host and port
 * text or numbers out of them. The vector form is what travels through the socket code; the
 * helpers copy it into a real structure before looking at a field, after the size and family have
 * been checked. The functions taking a descriptor ask the system for its peer or local end and
 * feed the answer to the same converters. getInterfaceAddress goes the other way and turns a
 * textual description into addresses to bind to. Nothing here keeps state between calls.
 */
#include "support/socket/DispatchSocketAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>

namespace socketlib {

namespace {

// Copying avoids reading a structure through a byte pointer that may not be aligned for it. At
// most sizeof(T) bytes are taken, and a shorter input leaves the rest of the value zero.
template <typename T>
T structFrom(const SocketAddress& bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
    return value;
}

// Too few bytes for a plain sockaddr give AF_UNSPEC, which matches neither family tested by the
// callers, so an empty vector is rejected without being read.
sa_family_t familyOf(const SocketAddress& address) {
    if (address.size() < sizeof(sockaddr)) {
        return AF_UNSPEC;
    }
    return structFrom<sockaddr>(address).sa_family;
}

// T must be the structure of the descriptor's own family, since its size is what the system is
// told it may fill. A socket without a peer makes getpeername fail, which ends up as nullopt or 0
// in the callers.
template <typename T>
bool peerOrLocal(int fd, bool peer, T& out) {
    socklen_t length = sizeof out;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&out), &length)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&out), &length);
    return rc == 0;
}

} // namespace

// The whole structure is copied as it lies in memory, so the port stays in network byte order and
// the result has exactly the length isIPv4Address asks for.
SocketAddress addressBytes(const sockaddr_in& address) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
    return SocketAddress(bytes, bytes + sizeof address);
}

SocketAddress addressBytes(const sockaddr_in6& address) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address);
    return SocketAddress(bytes, bytes + sizeof address);
}

// The size must match exactly, unlike in getHostPortFromAddress, because these bytes are later
// handed to the system together with their length.
bool isIPv4Address(const SocketAddress& address) {
    return familyOf(address) == AF_INET && address.size() == sizeof(sockaddr_in);
}

bool isIPv6Address(const SocketAddress& address) {
    return familyOf(address) == AF_INET6 && address.size() == sizeof(sockaddr_in6);
}

std::string hostFromSockaddr4(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

// Only the address itself is written out, not the scope: fe80::1 on interface 2 gives "fe80::1"
// without a suffix.
std::string hostFromSockaddr6(const sockaddr_in6& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

std::uint16_t portFromSockaddr4(const sockaddr_in& address) {
    return ntohs(address.sin_port);
}

std::uint16_t portFromSockaddr6(const sockaddr_in6& address) {
    return ntohs(address.sin6_port);
}

// Longer input is accepted, so a larger storage buffer holding an address also works; only the
// leading structure is read. An IPv6 family with fewer than 28 bytes is refused. On false, host
// and port are left untouched.
bool getHostPortFromAddress(std::string* host, std::uint16_t* port, const SocketAddress& address) {
    const sa_family_t family = familyOf(address);
    if (family == AF_INET6 && address.size() >= sizeof(sockaddr_in6)) {
        const auto value = structFrom<sockaddr_in6>(address);
        if (host != nullptr) {
            *host = hostFromSockaddr6(value);
        }
        if (port != nullptr) {
            *port = portFromSockaddr6(value);
        }
        return true;
    }
    if (family == AF_INET && address.size() >= sizeof(sockaddr_in)) {
        const auto value = structFrom<sockaddr_in>(address);
        if (host != nullptr) {
            *host = hostFromSockaddr4(value);
        }
        if (port != nullptr) {
            *port = portFromSockaddr4(value);
        }
        return true;
    }
    return false;
}

std::optional<std::string> hostFromAddress(const SocketAddress& address) {
    std::string host;
    if (!getHostPortFromAddress(&host, nullptr, address)) {
        return std::nullopt;
    }
    return host;
}

// A result of 0 can mean either an unusable address or an address whose port is 0; use
// getHostPortFromAddress where the two must be told apart.
std::uint16_t portFromAddress(const SocketAddress& address) {
    std::uint16_t port = 0;
    if (!getHostPortFromAddress(nullptr, &port, address)) {
        return 0;
    }
    return port;
}

std::optional<std::string> connectedHostFromSocket4(int fd) {
    sockaddr_in address{};
    if (!peerOrLocal(fd, true, address)) {
        return std::nullopt;
    }
    return hostFromSockaddr4(address);
}

std::optional<std::string> connectedHostFromSocket6(int fd) {
    sockaddr_in6 address{};
    if (!peerOrLocal(fd, true, address)) {
        return std::nullopt;
    }
    return hostFromSockaddr6(address);
}

std::uint16_t connectedPortFromSocket4(int fd) {
    sockaddr_in address{};
    return peerOrLocal(fd, true, address) ? portFromSockaddr4(address) : 0;
}

std::uint16_t connectedPortFromSocket6(int fd) {
    sockaddr_in6 address{};
    return peerOrLocal(fd, true, address) ? portFromSockaddr6(address) : 0;
}

std::optional<std::string> localHostFromSocket4(int fd) {
    sockaddr_in address{};
    if (!peerOrLocal(fd, false, address)) {
        return std::nullopt;
    }
    return hostFromSockaddr4(address);
}

std::optional<std::string> localHostFromSocket6(int fd) {
    sockaddr_in6 address{};
    if (!peerOrLocal(fd, false, address)) {
        return std::nullopt;
    }
    return hostFromSockaddr6(address);
}

std::uint16_t localPortFromSocket4(int fd) {
    sockaddr_in address{};
    return peerOrLocal(fd, false, address) ? portFromSockaddr4(address) : 0;
}

std::uint16_t localPortFromSocket6(int fd) {
    sockaddr_in6 address{};
    return peerOrLocal(fd, false, address) ? portFromSockaddr6(address) : 0;
}

// The flag picks the structure to fill, so it must agree with how the descriptor was opened. The
// result is 28 bytes for IPv6 and 16 for IPv4, which lets the caller tell the family from the
// bytes alone.
std::optional<SocketAddress> connectedAddressFromSocket(int fd, bool ipv6) {
    if (ipv6) {
        sockaddr_in6 address{};
        return peerOrLocal(fd, true, address) ? std::optional(addressBytes(address)) : std::nullopt;
    }
    sockaddr_in address{};
    return peerOrLocal(fd, true, address) ? std::optional(addressBytes(address)) : std::nullopt;
}

std::optional<SocketAddress> localAddressFromSocket(int fd, bool ipv6) {
    if (ipv6) {
        sockaddr_in6 address{};
        return peerOrLocal(fd, false, address) ? std::optional(addressBytes(address))
                                               : std::nullopt;
    }
    sockaddr_in address{};
    return peerOrLocal(fd, false, address) ? std::optional(addressBytes(address)) : std::nullopt;
}

SocketAddress loopbackAddress4(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addressBytes(address);
}

SocketAddress loopbackAddress6(std::uint16_t port) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    return addressBytes(address);
}

// The description is split at its first colon into a name and an optional port, then the name is
// tried as empty, as loopback and last against the system's interface list. An unknown name or a
// failed listing leaves both results empty.
void getInterfaceAddress(std::optional<SocketAddress>* address4,
                         std::optional<SocketAddress>* address6, const std::string& description,
                         std::uint16_t port) {
    std::optional<SocketAddress> found4;
    std::optional<SocketAddress> found6;

    const auto colon = description.find(':');
    const std::string name = description.substr(0, colon);
    // A port in the description counts only when the caller passed 0: "lo:80" with port 0 gives
    // 80, but with port 9000 it stays 9000.
    if (colon != std::string::npos && port == 0) {
        const std::string portText = description.substr(colon + 1);
        int value = 0;
        const auto [end, ec] =
            std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The text after the colon must be a number from 1 to 65535 to its last character. "80x"
        // and "70000" are both ignored and leave the port at 0.
        if (ec == std::errc() && end == portText.data() + portText.size() && value > 0 &&
            value <= 65535) {
            port = static_cast<std::uint16_t>(value);
        }
    }

    // An empty name, as in ":8080" or "", stands for the wildcard address of both families.
    if (name.empty()) {
        sockaddr_in any4{};
        any4.sin_family = AF_INET;
        any4.sin_port = htons(port);
        any4.sin_addr.s_addr = htonl(INADDR_ANY);
        sockaddr_in6 any6{};
        any6.sin6_family = AF_INET6;
        any6.sin6_port = htons(port);
        any6.sin6_addr = in6addr_any;
        found4 = addressBytes(any4);
        found6 = addressBytes(any6);
    } else if (name == "localhost" || name == "loopback") {
        found4 = loopbackAddress4(port);
        found6 = loopbackAddress6(port);
    } else {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) == 0) {
            for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
                // The system lists interfaces without an address too, with a null pointer here.
                if (entry->ifa_addr == nullptr) {
                    continue;
                }
                // The first match of a family is kept, so later addresses of the same interface do
                // not replace it.
                if (!found4 && entry->ifa_addr->sa_family == AF_INET) {
                    sockaddr_in address{};
                    std::memcpy(&address, entry->ifa_addr, sizeof address);
                    if (name == entry->ifa_name || name == hostFromSockaddr4(address)) {
                        address.sin_port = htons(port);
                        found4 = addressBytes(address);
                    }
                } else if (!found6 && entry->ifa_addr->sa_family == AF_INET6) {
                    sockaddr_in6 address{};
                    std::memcpy(&address, entry->ifa_addr, sizeof address);
                    if (name == entry->ifa_name || name == hostFromSockaddr6(address)) {
                        address.sin6_port = htons(port);
                        found6 = addressBytes(address);
                    }
                }
            }
            ::freeifaddrs(list);
        }
    }
    // The outputs are overwritten even when nothing was found, so an earlier value never survives
    // the call.
    if (address4 != nullptr) {
        *address4 = std::move(found4);
    }
    if (address6 != nullptr) {
        *address6 = std::move(found6);
    }
}

} // namespace socketlib
