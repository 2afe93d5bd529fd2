/*
 * Checks the helpers that turn raw socket address bytes into host and port text, the lookup that
 * turns an interface description into bindable addresses, and the construction of error values.
 * Addresses are passed around as plain byte vectors, so much of the checking concerns how family
 * and length must agree before a field is read. The error tests hold the domains, codes and texts
 * that callers may compare against. No connection is opened; the descriptor queries are given -1.
 */
#include "support/socket/DispatchSocketAddress.h"
#include "support/socket/SocketError.h"
// For the readable printing of errors, which every test of the library must see alike.
#include "support/socket/tests/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

namespace {

using namespace socketlib;

TEST(DispatchSocketAddressTest, HostAndPortFromAddressBytes) {
    std::string host;
    std::uint16_t port = 0;
    EXPECT_TRUE(getHostPortFromAddress(&host, &port, loopbackAddress6(8080)));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 8080);
    // 28 bytes is the size of sockaddr_in6 on Linux; the IPv4 form below has 16.
    EXPECT_EQ(loopbackAddress6(1).size(), 28U);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(443);
    ASSERT_EQ(::inet_pton(AF_INET, "192.0.2.7", &address.sin_addr), 1);
    const SocketAddress bytes4 = addressBytes(address);
    EXPECT_EQ(bytes4.size(), 16U);
    EXPECT_EQ(hostFromAddress(bytes4), "192.0.2.7");
    EXPECT_EQ(portFromAddress(bytes4), 443);
    // Either output may be null, so the call also serves as a plain validity check.
    EXPECT_TRUE(getHostPortFromAddress(nullptr, nullptr, bytes4));
    // The port is in network byte order inside the bytes.
    EXPECT_EQ(bytes4[2], 0x01);
    // 443 is 0x01BB, that is 1 * 256 + 187, so the high byte 0x01 comes first.
    EXPECT_EQ(bytes4[3], 0xBB);

    // One byte short of the 16 that IPv4 needs: the combined call says false, the host is absent
    // and the port falls back to 0.
    SocketAddress truncated(bytes4.begin(), bytes4.begin() + 15);
    EXPECT_FALSE(getHostPortFromAddress(&host, &port, truncated));
    EXPECT_EQ(hostFromAddress(truncated), std::nullopt);
    EXPECT_EQ(portFromAddress(truncated), 0);
    // An IPv6 family with too few bytes is not an address either.
    SocketAddress short6 = loopbackAddress6(1);
    // 20 bytes would be enough for an IPv4 address, so this fails only if the length is checked
    // against the family found in the bytes.
    short6.resize(20);
    EXPECT_FALSE(getHostPortFromAddress(&host, &port, short6));
}

TEST(DispatchSocketAddressTest, ClassificationNeedsTheExactSize) {
    EXPECT_TRUE(isIPv4Address(loopbackAddress4(1)));
    EXPECT_FALSE(isIPv6Address(loopbackAddress4(1)));
    EXPECT_TRUE(isIPv6Address(loopbackAddress6(1)));
    SocketAddress longer4 = loopbackAddress4(1);
    // A surplus byte disqualifies the address just as a missing one does.
    longer4.push_back(0);
    EXPECT_FALSE(isIPv4Address(longer4));
    EXPECT_FALSE(isIPv4Address({}));
}

TEST(DispatchSocketAddressTest, InterfaceDescriptions) {
    std::optional<SocketAddress> a4;
    std::optional<SocketAddress> a6;
    // An empty description stands for the wildcard address of both families.
    getInterfaceAddress(&a4, &a6, "", 80);
    ASSERT_TRUE(a4 && a6);
    EXPECT_EQ(hostFromAddress(*a4), "0.0.0.0");
    EXPECT_EQ(hostFromAddress(*a6), "::");
    EXPECT_EQ(portFromAddress(*a6), 80);

    // The port argument 0 leaves the choice to the number after the colon.
    getInterfaceAddress(&a4, &a6, "loopback:8081", 0);
    ASSERT_TRUE(a4 && a6);
    EXPECT_EQ(hostFromAddress(*a4), "127.0.0.1");
    EXPECT_EQ(portFromAddress(*a4), 8081);
    // A given port wins over the description's; an out-of-range one is not used.
    getInterfaceAddress(&a4, nullptr, "localhost:8081", 9);
    EXPECT_EQ(portFromAddress(*a4), 9);
    // 70000 does not fit 16 bits; cutting it down would give 4464, whereas the expected result is
    // 0.
    getInterfaceAddress(&a4, nullptr, ":70000", 0);
    EXPECT_EQ(portFromAddress(*a4), 0);

    getInterfaceAddress(&a4, &a6, "127.0.0.1", 5);
    ASSERT_TRUE(a4);
    EXPECT_EQ(portFromAddress(*a4), 5);
    // Both outputs may still hold earlier results, so a failed lookup has to clear them.
    getInterfaceAddress(&a4, &a6, "no-such-interface0", 5);
    EXPECT_FALSE(a4 || a6);
}

TEST(DispatchSocketAddressTest, IdleDescriptorsGiveNothing) {
    EXPECT_EQ(connectedHostFromSocket4(-1), std::nullopt);
    EXPECT_EQ(connectedPortFromSocket6(-1), 0);
    EXPECT_EQ(localAddressFromSocket(-1, false), std::nullopt);
}

TEST(SocketErrorTest, ResolverCodesUseThePositiveNumbering) {
    // The resolver's own constants are negative with glibc, so each one is paired here with the
    // positive code that the error must carry.
    const std::pair<int, int> table[] = {
        {EAI_AGAIN, 2},     {EAI_BADFLAGS, 3}, {EAI_FAIL, 4},      {EAI_FAMILY, 5},
        {EAI_MEMORY, 6},    {EAI_NODATA, 7},   {EAI_NONAME, 8},    {EAI_SERVICE, 9},
        {EAI_SOCKTYPE, 10}, {EAI_SYSTEM, 11},  {EAI_OVERFLOW, 14}, {EAI_ADDRFAMILY, 1},
    };
    for (const auto& [gai, code] : table) {
        SCOPED_TRACE(gai);
        const SocketError error = resolverError(gai);
        EXPECT_EQ(error.domain, "kCFStreamErrorDomainNetDB");
        EXPECT_EQ(error.code, code);
        // The text comes from the resolver's original number, not from the translated code.
        EXPECT_EQ(error.description, ::gai_strerror(gai));
    }
}

TEST(SocketErrorTest, OwnErrorsCarryTheirCodesAndTexts) {
    // Comparing the whole value also requires the last member to be empty.
    EXPECT_EQ(
        connectTimeoutError(),
        (SocketError{"DispatchSocketErrorDomain", 3, "Attempt to connect to host timed out", {}}));
    EXPECT_EQ(writeTimeoutError().code, 5);
    EXPECT_EQ(writeTimeoutError().description, "Write operation timed out");
    EXPECT_EQ(closedError().code, 7);
    const SocketError system = systemError(ECONNRESET, "Error in read() function");
    EXPECT_EQ(system.domain, "PosixErrorDomain");
    EXPECT_EQ(system.code, ECONNRESET);
    EXPECT_EQ(system.failureReason, "Error in read() function");
}

} // namespace
