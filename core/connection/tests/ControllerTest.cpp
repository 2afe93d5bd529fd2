/*
 * Runs a connection and its controller against a real loopback socket: connecting, sending,
 * receiving, closing, reconnecting and being destroyed while closing. A test opens LocalPeer,
 * calls ConnectTo, accepts on the peer's side and then pumps the main queue until the expected
 * event is there. Probe writes its events to the shared log, whose contents and order are what
 * most tests compare. Because the queue runs only when pumped, a test can also look at the state
 * between a call and its later callbacks.
 */
#include "core/connection/ConnectionController.h"
#include "tests/support/Bindings.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using connectiontest::Probe;

// The far end on 127.0.0.1: listens, accepts one connection and reads and writes it.
class LocalPeer {
public:
    LocalPeer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address still has port 0 here, so the system picks a free port at the bind, and
        // getsockname reads it back for port().
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener";
        }
        port_ = ntohs(address.sin_port);
    }
    ~LocalPeer() {
        for (int fd : {fd_, listen_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    LocalPeer(const LocalPeer&) = delete;
    LocalPeer& operator=(const LocalPeer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // The next connection; the one before is closed.
    void accept() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // Blocks without running the main queue, so the connect must already be under way when a
        // test calls this.
        fd_ = ::accept(listen_, nullptr, nullptr);
    }
    void send(const std::string& bytes) const {
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything until the other end closes (or twenty seconds pass), running the main
    // queue meanwhile.
    [[nodiscard]] std::string readToEnd(qvtest::PumpableMainQueue& main) const {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            main.pump();
            // The wait is at most 5 ms a round because the client needs the main queue to get on
            // with its close; a blocking read here would keep the queue from running.
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 5) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            // End of stream and a read error both end the loop, and so does the deadline; the
            // bytes gathered so far are returned in each case, so callers compare the content.
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

private:
    int listen_ = -1;
    int fd_ = -1;
    int port_ = 0;
};

class ControllerTest : public ::testing::Test {
protected:
    bool pumpUntil(const std::function<bool()>& done) {
        return main_.pumpUntil(done, std::chrono::seconds(20));
    }
    bool logged(const std::string& event) const {
        return std::find(log.begin(), log.end(), event) != log.end();
    }
    long count(const std::string& event) const { return std::count(log.begin(), log.end(), event); }

    // Declared before bind_, which is built from it: members are destroyed in reverse order, so
    // the binding goes while the queue still exists.
    qvtest::PumpableMainQueue main_;
    qvtest::ScopedMainQueue bind_{main_};
    std::vector<std::string> log;
};

TEST_F(ControllerTest, RefusedConnectClosesOnTheNextTurnAndRunsTheReconnectBlock) {
    Probe connection(log);
    int reconnects = 0;
    connection.Controller().setReconnectBlock([&] { ++reconnects; });
    connection.ConnectTo("", 443); // an empty host from a malformed server-list entry
    // The error is reported inside ConnectTo itself, but the close only on the next pump, so the
    // caller is out of ConnectTo before its connection hears of the close.
    EXPECT_EQ(log, std::vector<std::string>{"error 1"});
    main_.pump();
    EXPECT_EQ(log, (std::vector<std::string>{"error 1", "closed"}));
    EXPECT_EQ(reconnects, 1);
    // The block is dropped once it has run; another reconnect needs it set again.
    EXPECT_FALSE(connection.Controller().reconnectBlock());
}

TEST_F(ControllerTest, NewConnectionSendsNothingQueuedWhileDisconnected) {
    LocalPeer peer;
    Probe connection(log);
    fwk::VexilonPacket stale("STALE");
    // The packet is refused while the connection is down, and the exact "LOGON\n\n" read by the
    // peer below shows that nothing of it was kept for later.
    EXPECT_FALSE(connection.SendPacket(stale, nullptr));
    connection.onConnected = [](Probe& self) {
        fwk::VexilonPacket logon("LOGON");
        logon.chunkable = false;
        self.SendPacket(logon, nullptr);
        // Disconnecting right after the send must still let the queued bytes out before the socket
        // closes.
        self.Disconnect();
    };
    connection.ConnectTo("127.0.0.1", peer.port() + 65536); // the port is taken modulo 65536
    peer.accept();
    ASSERT_TRUE(pumpUntil([&] { return logged("connected"); }));
    EXPECT_EQ(peer.readToEnd(main_), "LOGON\n\n");
    ASSERT_TRUE(pumpUntil([&] { return logged("closed"); }));
    EXPECT_EQ(log, (std::vector<std::string>{"connected", "closed"}));
    EXPECT_EQ(connection.PeerHost(), "127.0.0.1");
}

TEST_F(ControllerTest, ReceivesPacketsAndClosesOverBadFraming) {
    LocalPeer peer;
    Probe connection(log);
    connection.ConnectTo("127.0.0.1", peer.port());
    peer.accept();
    ASSERT_TRUE(pumpUntil([&] { return connection.IsConnected(); }));
    peer.send("HELLO\ncontent-length: 2\n\nhi");
    ASSERT_TRUE(pumpUntil([&] { return connection.packets.size() == 1; }));
    EXPECT_EQ(connection.packets[0].body, "hi");
    // The good packet before it shows that the connection was reading normally; the negative
    // length alone ends it, and the packet count stays at one.
    peer.send("HUGE\ncontent-length: -7\n\n");
    EXPECT_EQ(peer.readToEnd(main_), ""); // the client hangs up
    ASSERT_TRUE(pumpUntil([&] { return logged("closed"); }));
    EXPECT_EQ(connection.packets.size(), 1u);
}

TEST_F(ControllerTest, ConnectWhileConnectedClosesFirstThenConnects) {
    LocalPeer peer;
    Probe connection(log);
    connection.ConnectTo("127.0.0.1", peer.port());
    peer.accept();
    ASSERT_TRUE(pumpUntil([&] { return connection.IsConnected(); }));
    // Far more than the socket buffers take while the peer is not reading: the close has to
    // wait for these writes, and the new connect for the close.
    fwk::VexilonPacket big("BIG");
    big.chunkable = false;
    big.body.assign(8 * 1024 * 1024, 'b');
    EXPECT_TRUE(connection.SendPacket(big, nullptr));
    connection.ConnectTo("127.0.0.1", peer.port());
    // The full size arriving shows that the close requested by the second ConnectTo cut nothing
    // off the 8 MiB body.
    EXPECT_EQ(peer.readToEnd(main_).size(), big.Serialise().size());
    peer.accept();
    ASSERT_TRUE(pumpUntil([&] { return count("connected") == 2; }));
    // "closed" between the two "connected" entries proves that the new connect did not overtake
    // the old close.
    EXPECT_EQ(log, (std::vector<std::string>{"connected", "closed", "connected"}));
    EXPECT_TRUE(connection.IsConnected());
    connection.Disconnect();
    EXPECT_TRUE(pumpUntil([&] { return count("closed") == 2; }));
}

TEST_F(ControllerTest, DestroyedConnectionHearsNothingLateAndItsLastBytesGoOut) {
    LocalPeer peer;
    auto connection = std::make_unique<Probe>(log);
    connection->ConnectTo("127.0.0.1", peer.port());
    peer.accept();
    ASSERT_TRUE(pumpUntil([&] { return connection->IsConnected(); }));
    fwk::VexilonPacket bye("BYE");
    bye.chunkable = false;
    EXPECT_TRUE(connection->SendPacket(bye, nullptr));
    connection->Disconnect();
    connection.reset(); // while the socket is still closing
    EXPECT_EQ(peer.readToEnd(main_), "BYE\n\n");
    // The condition stays false, so this pumps for the whole 300 ms and gives a late "closed" time
    // to show up in the log.
    main_.pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(log, std::vector<std::string>{"connected"});

    // A refused connect's posted close does not reach a connection gone in the meantime.
    auto refused = std::make_unique<Probe>(log);
    refused->ConnectTo("", 1);
    // Destroyed after ConnectTo has posted the close but before the pump that would deliver it.
    refused.reset();
    main_.pump();
    // The log is shared by both connections of this test, so zero covers the first one's close as
    // well.
    EXPECT_EQ(count("closed"), 0);
}

} // namespace
