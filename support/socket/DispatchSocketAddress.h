#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace socketlib {

// Socket address bytes: a sockaddr_in (16 bytes) or a sockaddr_in6 (28 bytes), port in network
// byte order.
using SocketAddress = std::vector<std::uint8_t>;

[[nodiscard]] SocketAddress addressBytes(const sockaddr_in& address);
[[nodiscard]] SocketAddress addressBytes(const sockaddr_in6& address);

// Exactly an IPv4 / IPv6 address as the connect calls accept one.
[[nodiscard]] bool isIPv4Address(const SocketAddress& address);
[[nodiscard]] bool isIPv6Address(const SocketAddress& address);

[[nodiscard]] std::string hostFromSockaddr4(const sockaddr_in& address);
[[nodiscard]] std::string hostFromSockaddr6(const sockaddr_in6& address);
[[nodiscard]] std::uint16_t portFromSockaddr4(const sockaddr_in& address);
[[nodiscard]] std::uint16_t portFromSockaddr6(const sockaddr_in6& address);

// True when the bytes hold an IPv4 or IPv6 address; then host and port (either may be null)
// are set.
bool getHostPortFromAddress(std::string* host, std::uint16_t* port, const SocketAddress& address);
[[nodiscard]] std::optional<std::string> hostFromAddress(const SocketAddress& address);
[[nodiscard]] std::uint16_t portFromAddress(const SocketAddress& address);

// The peer's or local end of a descriptor of the given family; nullopt / 0 when the system
// cannot tell.
[[nodiscard]] std::optional<std::string> connectedHostFromSocket4(int fd);
[[nodiscard]] std::optional<std::string> connectedHostFromSocket6(int fd);
[[nodiscard]] std::uint16_t connectedPortFromSocket4(int fd);
[[nodiscard]] std::uint16_t connectedPortFromSocket6(int fd);
[[nodiscard]] std::optional<std::string> localHostFromSocket4(int fd);
[[nodiscard]] std::optional<std::string> localHostFromSocket6(int fd);
[[nodiscard]] std::uint16_t localPortFromSocket4(int fd);
[[nodiscard]] std::uint16_t localPortFromSocket6(int fd);
[[nodiscard]] std::optional<SocketAddress> connectedAddressFromSocket(int fd, bool ipv6);
[[nodiscard]] std::optional<SocketAddress> localAddressFromSocket(int fd, bool ipv6);

// Resolves an interface description ("eth0", "192.168.1.2", "localhost", ":8080", "lo:80")
// to its first IPv4 and first IPv6 address with the port; either may be missing.
void getInterfaceAddress(std::optional<SocketAddress>* address4,
                         std::optional<SocketAddress>* address6, const std::string& description,
                         std::uint16_t port);

// The loopback addresses with a port.
[[nodiscard]] SocketAddress loopbackAddress4(std::uint16_t port);
[[nodiscard]] SocketAddress loopbackAddress6(std::uint16_t port);

} // namespace socketlib
