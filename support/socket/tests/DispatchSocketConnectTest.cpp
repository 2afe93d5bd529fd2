/*
 * Runs DispatchSocket through connecting, accepting, failing, timing out and disconnecting, mostly
 * over loopback connections. The sockets work on their own queue while delegate reports arrive
 * through the main queue, so a test starts an operation, pumps until the recording delegate shows
 * the outcome, and then compares the recorded events. State tied to the socket queue is read
 * inside performBlock. Each delegate is declared ahead of its socket and is therefore destroyed
 * after it.
 */
#include "support/socket/tests/SocketTestSupport.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualDispatchClock.h"
#include "support/socket/DispatchSocketAddress.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace sockettest {
namespace {

using socketlib::DispatchSocket;
using socketlib::SocketError;

using ConnectTest = SocketTest;

// The general questions about host, port and state are answered from the test's thread, while
// descriptors and per-family answers are asked for twice: outside the socket queue, where they
// come back empty, and inside it.
TEST_F(ConnectTest, ConnectsAndReportsBothEnds) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    connectToPeer(socket, delegate);
    EXPECT_EQ(delegate.connectedPort, peer_.port());
    EXPECT_TRUE(socket.isConnected());
    EXPECT_FALSE(socket.isDisconnected());
    EXPECT_TRUE(socket.isIPv4());
    EXPECT_FALSE(socket.isIPv6());
    EXPECT_FALSE(socket.isSecure());
    EXPECT_EQ(socket.connectedHost(), "127.0.0.1");
    EXPECT_EQ(socket.connectedPort(), peer_.port());
    EXPECT_EQ(socket.localHost(), "127.0.0.1");
    // The system picks the local port of an outgoing connection, so the test can only require that
    // there is one.
    EXPECT_NE(socket.localPort(), 0);
    EXPECT_EQ(socketlib::portFromAddress(*socket.connectedAddress()), peer_.port());
    EXPECT_EQ(socketlib::portFromAddress(*socket.localAddress()), socket.localPort());
    // Descriptors and the per-family ends only on the socket queue: elsewhere a close could
    // take the descriptor away while it is read.
    EXPECT_EQ(socket.socketFD(), -1);
    EXPECT_EQ(socket.connectedHost4(), std::nullopt);
    EXPECT_EQ(socket.connectedPort4(), 0);
    EXPECT_EQ(socket.localHost4(), std::nullopt);
    EXPECT_EQ(socket.localPort4(), 0);
    // The starting values differ from what is expected, such as 0 for a descriptor that should be
    // -1 and "unset" for a host that should be absent. A block that did not run would therefore
    // fail the checks.
    int fd = -1;
    int fd6 = 0;
    std::uint16_t port4 = 0;
    std::uint16_t localPort4 = 0;
    std::optional<std::string> host4;
    std::optional<std::string> localHost4;
    std::optional<std::string> host6 = "unset";
    // The block writes to locals by reference and they are read straight afterwards, so
    // performBlock has to finish the block before it returns.
    socket.performBlock([&] {
        fd = socket.socketFD();
        fd6 = socket.socket6FD();
        port4 = socket.connectedPort4();
        localPort4 = socket.localPort4();
        host4 = socket.connectedHost4();
        localHost4 = socket.localHost4();
        host6 = socket.connectedHost6();
    });
    EXPECT_GE(fd, 0);
    EXPECT_EQ(fd6, -1);
    EXPECT_EQ(port4, peer_.port());
    EXPECT_EQ(localPort4, socket.localPort());
    EXPECT_EQ(host4, "127.0.0.1");
    EXPECT_EQ(localHost4, "127.0.0.1");
    EXPECT_EQ(host6, std::nullopt);
}

TEST_F(ConnectTest, AClosePastTheMainQueuesEndIsDroppedQuietly) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    connectToPeer(socket, delegate);
    // The outstanding read gives the socket a reason to notice that the peer has closed.
    socket.readData(-1, 1);
    // The application has let its loop go (it is exiting) while the socket still runs.
    platform::bindMainQueue(nullptr);
    peer_.close();
    // No report can be waited for while the main queue is unbound, so the loop polls the socket's
    // state instead. At 1 ms or more a turn, it gives up after 30 seconds at the earliest.
    for (int turns = 0; !socket.isDisconnected() && turns < 30000; ++turns) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(socket.isDisconnected());
    // The queue is bound again and pumped before the count is checked, so a report that had merely
    // been held back would show up as a disconnect.
    platform::bindMainQueue(&main_);
    main_.pump();
    EXPECT_EQ(delegate.disconnects, 0);
}

TEST_F(ConnectTest, ConnectingWhileConnectedFailsAndLeavesTheConnection) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    connectToPeer(socket, delegate);
    SocketError error;
    EXPECT_FALSE(socket.connectToHost("127.0.0.1", peer_.port(), 10, &error));
    EXPECT_EQ(error.domain, "DispatchSocketErrorDomain");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.description, "Attempting to connect while connected or accepting "
                                 "connections. Disconnect first.");
    // A round of real traffic shows that the refused second connect left the first connection
    // usable, beyond what its state flags say.
    socket.writeData(bytes("ok"), -1, 1);
    EXPECT_EQ(peer_.receive(2), "ok");
    ASSERT_TRUE(pumpUntil([&] { return delegate.writes.size() == 1; }));
    EXPECT_EQ(delegate.disconnects, 0);
}

TEST_F(ConnectTest, MisuseBeforeStartingReturnsTheErrorAndReportsNothing) {
    // Each case puts a fresh socket into a state with configure and then makes one call that must
    // be turned down at once. The code separates the kinds of misuse: 1 for a socket in no
    // condition to start, 2 for a parameter that cannot be used.
    struct Case {
        const char* name;
        std::function<void(DispatchSocket&)> configure;
        std::function<bool(DispatchSocket&, SocketError*)> call;
        int code;
        const char* text;
    };
    const std::uint16_t port = peer_.port();
    const Case cases[] = {
        {"no delegate", [](DispatchSocket& s) { s.setDelegate(nullptr); },
         [port](DispatchSocket& s, SocketError* e) {
             return s.connectToHost("127.0.0.1", port, e);
         },
         1, "Attempting to connect without a delegate. Set a delegate first."},
        {"no delegate accept", [](DispatchSocket& s) { s.setDelegate(nullptr); },
         [](DispatchSocket& s, SocketError* e) { return s.acceptOnPort(0, e); }, 1,
         "Attempting to accept without a delegate. Set a delegate first."},
        {"both families off",
         [](DispatchSocket& s) {
             // With just one family off, a connect could still go ahead over the other, so both
             // are switched off to reach this error.
             s.setIPv4Enabled(false);
             s.setIPv6Enabled(false);
         },
         [port](DispatchSocket& s, SocketError* e) {
             return s.connectToHost("127.0.0.1", port, e);
         },
         1, "Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."},
        {"empty host", [](DispatchSocket&) {},
         [port](DispatchSocket& s, SocketError* e) { return s.connectToHost("", port, e); }, 2,
         "Invalid host parameter (nil or \"\"). Should be a domain name or IP address string."},
        {"short address", [](DispatchSocket&) {},
         [](DispatchSocket& s, SocketError* e) {
             // 15 bytes is one fewer than an IPv4 address has, so the address is rejected before
             // any connection is tried.
             return s.connectToAddress(socketlib::SocketAddress(15, 0), e);
         },
         2, "A valid IPv4 or IPv6 address was not given"},
        {"IPv4 address with IPv4 off", [](DispatchSocket& s) { s.setIPv4Enabled(false); },
         [port](DispatchSocket& s, SocketError* e) {
             return s.connectToAddress(socketlib::loopbackAddress4(port), e);
         },
         2, "IPv4 has been disabled and an IPv4 address was passed."},
        {"unknown interface", [](DispatchSocket&) {},
         [port](DispatchSocket& s, SocketError* e) {
             return s.connectToHost("127.0.0.1", port, "no-such-interface0", -1, e);
         },
         2, "Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        DispatchSocket socket(&delegate);
        c.configure(socket);
        SocketError error;
        EXPECT_FALSE(c.call(socket, &error));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.description, c.text);
        EXPECT_TRUE(socket.isDisconnected());
        // The repeated call also shows that the first refusal left the socket idle and still open
        // to the same answer.
        EXPECT_FALSE(c.call(socket, nullptr)); // the out-parameter may be null
    }
    // Runs whatever the refused calls may have left on the main queue, at a point where their
    // sockets and delegates no longer exist.
    main_.pump();
}

TEST_F(ConnectTest, RefusedConnectionReportsTheSystemError) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    // The call itself succeeds, since it only starts the attempt; the refusal comes later, through
    // the delegate.
    ASSERT_TRUE(socket.connectToHost("127.0.0.1", closedPort(), nullptr));
    ASSERT_TRUE(pumpUntil([&] { return delegate.disconnects == 1; }));
    // One more pump lets a surplus report come in, which the exact comparison of the event list
    // would then reveal.
    main_.pump();
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"disconnect " + std::to_string(ECONNREFUSED)}));
    EXPECT_EQ(delegate.lastError->domain, "PosixErrorDomain");
    EXPECT_EQ(delegate.lastError->description, std::strerror(ECONNREFUSED));
    EXPECT_EQ(delegate.lastError->failureReason, "Error in connect() function");
    EXPECT_TRUE(socket.isDisconnected());
}

TEST_F(ConnectTest, UnresolvableHostReportsTheResolverError) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    // The "invalid" top-level domain is reserved and is not meant to resolve.
    ASSERT_TRUE(socket.connectToHost("no-such-host.invalid", 80, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return delegate.disconnects == 1; }));
    ASSERT_TRUE(delegate.lastError);
    EXPECT_EQ(delegate.lastError->domain, "kCFStreamErrorDomainNetDB");
    // The exact code depends on the resolver and the network of the machine: a temporary failure
    // would be 2 and an unknown name 8. Only its sign is checked for that reason.
    EXPECT_GT(delegate.lastError->code, 0);
    EXPECT_FALSE(delegate.lastError->description.empty());
}

TEST_F(ConnectTest, TimeoutThatIsDueWinsOverALateLookupAndIsReportedOnce) {
    RecordingDelegate delegate;
    platform::ManualDispatchClock clock;
    DispatchSocket socket(&delegate, nullptr, &clock);
    // A timeout of 0 is due from the start, so the test has no need to advance the manual clock.
    // The lookup and the peer's listening port would otherwise let this connect succeed.
    ASSERT_TRUE(socket.connectToHost("localhost", peer_.port(), 0, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return delegate.disconnects == 1; }));
    // Give the lookup's outcome time to arrive and be dropped.
    socket.performBlock([] {});
    // Pumping comes after the round trip through the socket queue, so that a second report queued
    // there would be recorded before the list is compared.
    main_.pump();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"disconnect 3"}));
    EXPECT_EQ(delegate.lastError->description, "Attempt to connect to host timed out");
}

TEST_F(ConnectTest, LocalhostConnectsOverIPv4WithoutTheResolver) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    ASSERT_TRUE(socket.connectToHost("localhost", peer_.port(), nullptr));
    peer_.acceptOne();
    // Waits for any event rather than for a connect, so a failed attempt ends the wait as well and
    // shows its disconnect code in the comparison below.
    ASSERT_TRUE(pumpUntil([&] { return !delegate.events.empty(); }));
    EXPECT_EQ(delegate.events.front(), "connect 127.0.0.1");
}

TEST_F(ConnectTest, DisconnectOnAnIdleSocketReportsNothing) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    // With no connection to end, neither form of disconnect has anything to report, and the read
    // that follows is not answered either.
    socket.disconnect();
    socket.disconnectAfterWriting();
    socket.readData(-1, 1);
    main_.pump();
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_EQ(socket.connectedHost(), std::nullopt);
    EXPECT_EQ(socket.connectedPort(), 0);
    // Without a write in progress there is no fraction to give, so the answer is NaN. It needs
    // isnan because NaN does not compare equal even to itself.
    EXPECT_TRUE(std::isnan(socket.progressOfWrite(nullptr, nullptr, nullptr)));
}

// Follows one client through a whole life: connect, a request and a reply, its own disconnect, and
// a second connect with the same object. The listening socket stays up throughout, and the
// accepted sockets are reached through the server's delegate.
TEST_F(ConnectTest, AcceptedSocketsTalkToTheirClientsAndCanReconnectAfterClosing) {
    RecordingDelegate serverDelegate;
    DispatchSocket server(&serverDelegate);
    SocketError error;
    // Port 0 lets the system choose a free port, which is why the client has to learn it from
    // localPort afterwards.
    ASSERT_TRUE(server.acceptOnInterface("127.0.0.1", 0, &error)) << error.description;
    const std::uint16_t port = server.localPort();
    ASSERT_NE(port, 0);

    RecordingDelegate clientDelegate;
    DispatchSocket client(&clientDelegate);
    ASSERT_TRUE(client.connectToHost("127.0.0.1", port, 5, nullptr));
    // The two sides report independently and in no fixed order, so the wait covers both.
    ASSERT_TRUE(pumpUntil(
        [&] { return serverDelegate.accepted.size() == 1 && !clientDelegate.events.empty(); }));
    DispatchSocket& accepted = *serverDelegate.accepted[0];
    EXPECT_TRUE(accepted.isConnected());
    EXPECT_EQ(accepted.localPort(), port);

    // This read ends at the terminator and not at a byte count, and the data delivered includes
    // the CRLF itself.
    accepted.readDataToData(DispatchSocket::CRLFData(), -1, 10);
    client.writeData(bytes("ping\r\n"), -1, 1);
    ASSERT_TRUE(pumpUntil([&] { return serverDelegate.reads.size() == 1; }));
    EXPECT_EQ(text(serverDelegate.reads[0]), "ping\r\n");

    client.readData(-1, 2);
    accepted.writeData(bytes("pong"), -1, 3);
    ASSERT_TRUE(pumpUntil([&] { return clientDelegate.reads.size() == 1; }));
    EXPECT_EQ(text(clientDelegate.reads[0]), "pong");

    client.disconnect();
    ASSERT_TRUE(pumpUntil([&] { return clientDelegate.disconnects == 1; }));
    // A disconnect that the application asked for is reported without an error, whereas the other
    // end, which did not ask, gets the closed error with code 7.
    EXPECT_FALSE(clientDelegate.lastError);
    // Reading on the accepted side sees the client's end.
    accepted.readData(-1, 4);
    ASSERT_TRUE(pumpUntil([&] { return serverDelegate.disconnects == 1; }));
    EXPECT_EQ(serverDelegate.lastError->code, 7);

    // The same object connects again.
    ASSERT_TRUE(client.connectToHost("127.0.0.1", port, 5, nullptr));
    // A second accepted socket shows that the listener outlives the end of the first connection.
    ASSERT_TRUE(pumpUntil([&] { return serverDelegate.accepted.size() == 2; }));
    // The first connect is still in the event list, so the test counts to two; merely looking for
    // a connect event would succeed too early.
    ASSERT_TRUE(pumpUntil([&] {
        return std::count(clientDelegate.events.begin(), clientDelegate.events.end(),
                          "connect 127.0.0.1") == 2;
    }));
    // Still the one disconnect from before, so reconnecting added no further report.
    EXPECT_EQ(clientDelegate.disconnects, 1);
}

TEST_F(ConnectTest, WithIPv4DisabledLocalhostIsReachedOverIPv6) {
    RecordingDelegate serverDelegate;
    DispatchSocket server(&serverDelegate);
    ASSERT_TRUE(server.acceptOnPort(0, nullptr));
    std::uint16_t port = 0;
    // The per-family port is available on the socket queue only, hence the block.
    server.performBlock([&] { port = server.localPort6(); });

    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    // The family is switched off before connecting, so that "localhost" has to lead to ::1 and not
    // to 127.0.0.1.
    socket.setIPv4Enabled(false);
    EXPECT_FALSE(socket.isIPv4Enabled());
    ASSERT_TRUE(socket.connectToHost("localhost", port, 5, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return !delegate.events.empty(); }));
    EXPECT_EQ(delegate.events.front(), "connect ::1");
    EXPECT_TRUE(socket.isIPv6());
    EXPECT_FALSE(socket.isIPv4());
    EXPECT_EQ(socket.connectedHost(), "::1");
}

TEST_F(ConnectTest, AcceptingOnBothFamiliesUsesOnePort) {
    RecordingDelegate delegate;
    DispatchSocket server(&delegate);
    SocketError error;
    ASSERT_TRUE(server.acceptOnPort(0, &error)) << error.description;
    std::uint16_t port4 = 0;
    std::uint16_t port6 = 0;
    // Both ports are read within one block, on the queue where these per-family values can be had.
    server.performBlock([&] {
        port4 = server.localPort4();
        port6 = server.localPort6();
    });
    // The check against 0 has to accompany the comparison, because two missing ports would also be
    // equal.
    EXPECT_NE(port4, 0);
    EXPECT_EQ(port4, port6);
    // The socket is already listening, so a second accept is refused even though port 0 could not
    // clash with the port in use.
    EXPECT_FALSE(server.acceptOnPort(0, &error));
    EXPECT_EQ(error.description, "Attempting to accept while connected or accepting "
                                 "connections. Disconnect first.");
}

} // namespace
} // namespace sockettest
