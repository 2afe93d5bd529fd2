/*
 * Checks the connection layer against a test chat server in its own process: packet framing,
 * chunks, compression, enciphering, and tunnels through a CONNECT proxy. A test steers the server
 * with text commands and watches the client side through a Probe, which collects the arriving
 * packets and writes events such as "closed" to the fixture's log. Nothing arrives unless the main
 * queue is pumped, so client-side results are awaited with pumpUntil. Connections are closed
 * before a test ends, and that wait relies on the log holding no older "closed".
 */
#include "core/api/Data.h"
#include "core/api/Setting.h"
#include "core/connection/BodyInflater.h"
#include "core/connection/Proxy.h"
#include "core/libcommon/Salsa20.h"
#include "session/ClientSession.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;
using connectiontest::Probe;

// The server's reply "OK" or "OK <rest>": the rest, or a failure.
std::string ok(const std::string& reply) {
    EXPECT_EQ(reply.substr(0, 2), "OK") << reply;
    // "OK 1" gives "1"; a bare "OK" gives an empty string. A failed check does not stop the
    // caller, which goes on with whatever is left of the reply.
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

// "OK <client> <text>" of EXPECT and GET: the unescaped packet text.
std::string packetText(const std::string& reply) {
    const std::string rest = ok(reply);
    // Only the first space separates the client number from the packet, so spaces inside the text
    // stay in it.
    const std::size_t space = rest.find(' ');
    return space == std::string::npos ? std::string()
                                      : ChatServerProcess::unescape(rest.substr(space + 1));
}

std::string patterned(std::size_t length) {
    std::string body;
    for (std::size_t i = 0; i < length; ++i) {
        // Gives 'A' to 'z' and repeats after 58 characters. Chunk lengths such as 512 are no
        // multiple of 58, so neighbouring chunks that were swapped or doubled would change the
        // text. No line end occurs in it that could be taken for a header's.
        body += static_cast<char>('A' + (i * 13) % 58);
    }
    return body;
}

// Connections against the test chat server, in a client session that starts only the data
// store: settings in a temporary file, the main queue pumped by the test.
class ChatServerE2E : public ::testing::Test {
protected:
    // The session keeps a pointer to the main queue and works in the temporary folder, so both
    // members are declared before session_: they are built earlier and destroyed later.
    ChatServerE2E() : session_(options(main_, folder_.path())) { session_.makeDataStore(); }

    void SetUp() override { ASSERT_TRUE(server.started()) << "the test chat server did not start"; }
    void TearDown() override { session_.stop(); }

    static session::SessionOptions options(qvtest::PumpableMainQueue& main,
                                           const std::string& folder) {
        session::SessionOptions made;
        made.mainQueue = &main;
        made.settingsFile = folder + "/settings.ini";
        made.folderRoot = folder;
        made.historyFolder = folder;
        made.addLoggers = false;
        made.parts = {};
        made.drainMainQueue = [&main] { main.pump(); };
        return made;
    }
    static void setSetting(const char* name, const std::string& value) {
        vexilon::Data::Instance()->GetSetting(name)->SetString(value.c_str());
    }

    bool pumpUntil(const std::function<bool()>& done) {
        return main_.pumpUntil(done, std::chrono::seconds(20));
    }
    bool logged(const std::string& event) const {
        return std::find(log.begin(), log.end(), event) != log.end();
    }
    // Sends a packet text from the server to client 1.
    void serverSends(const std::string& options, const std::string& text) {
        // The client number is fixed, so the connection under test has to be the one the server
        // knows as 1.
        ok(server.command("SEND 1 " + options + " " + ChatServerProcess::escape(text)));
    }
    std::string target() const { return "127.0.0.1:" + std::to_string(server.port()); }
    // Ends the connection and waits for its close, so that no socket outlives the test's
    // main queue.
    void closeAndWait(Probe& connection) {
        // A connection that is already down needs no wait. For a live one the log must not hold an
        // earlier "closed", or the wait would end at once.
        if (connection.IsConnected()) {
            connection.Disconnect();
            EXPECT_TRUE(pumpUntil([&] { return logged("closed"); }));
        }
    }

    qvtest::TempFolder folder_{"qv-chat-e2e"};
    qvtest::PumpableMainQueue main_;
    session::ClientSession session_;
    ChatServerProcess server;
    std::vector<std::string> log;
};

TEST_F(ChatServerE2E, DirectFramingBothWays) {
    Probe connection(log);
    connection.ConnectTo("127.0.0.1", server.port());
    ASSERT_TRUE(pumpUntil([&] { return connection.IsConnected(); }));
    // The server counts the client only once it has accepted it; the "1" is the number that SEND,
    // KEY and DROP use below.
    ASSERT_EQ(ok(server.command("WAITCLIENT 5000")), "1");

    // A long reply, chunked by the server, arrives joined once.
    const std::string body = patterned(3000);
    serverSends("chunked", "URL\nMesg-Id: 7\n\n" + body);
    ASSERT_TRUE(pumpUntil([&] { return connection.packets.size() == 1; }));
    EXPECT_EQ(connection.packets[0].command, "URL");
    EXPECT_EQ(connection.packets[0].body, body);
    // packets holds the joined reply, while packetsReceived counts the pieces: 3000 bytes in
    // chunks of 512 are five full ones and a last one of 440.
    EXPECT_EQ(connection.packetsReceived, 6u);

    // Message chunks come one by one.
    serverSends("chunked", "MESG\nMesg-Id: 8\n\n" + patterned(1100));
    ASSERT_TRUE(pumpUntil([&] { return connection.packets.size() == 4; }));
    // 1100 bytes come as 512 + 512 + 76, so packets grows from 1 to 4 and the last body starts at
    // offset 1024.
    EXPECT_EQ(connection.packets[3].body, patterned(1100).substr(1024));

    // A compressed body inflates to what was sent.
    serverSends("compressed", "SUB PROFILE\nMesg-Id: 9\n\n" + patterned(5000));
    ASSERT_TRUE(pumpUntil([&] { return connection.packets.size() == 5; }));
    fwk::VexilonPacket& profile = connection.packets[4];
    // The header gives the length before compression. InflateBody then replaces the body in place,
    // which is why the packet is held by a non-const reference.
    EXPECT_EQ(profile.GetHeaderInt("os"), 5000);
    EXPECT_EQ(vexilon::InflateBody(profile), vexilon::InflateResult::Inflated);
    EXPECT_EQ(profile.body, patterned(5000));

    // An enciphered body deciphers with the shared key behind its IV.
    const std::string key = "000102030405060708090a0b0c0d0e0f";
    ok(server.command("KEY 1 " + key));
    serverSends("enciphered", "SECRET\n\nattack at dawn");
    ASSERT_TRUE(pumpUntil([&] { return connection.packets.size() == 6; }));
    const fwk::VexilonPacket& secret = connection.packets[5];
    ASSERT_EQ(secret.GetHeaderInt("iv"), 8);
    // The body is the 8-byte IV followed by the 14 enciphered bytes; a stream cipher keeps the
    // length of the text.
    ASSERT_EQ(secret.body.size(), 8u + 14u);
    Salsa20Context cipher;
    std::uint8_t keyBytes[16];
    for (std::uint8_t i = 0; i < 16; ++i) {
        // The same key as the hex string given to the server: 00, 01 and so on up to 0f.
        keyBytes[i] = i;
    }
    Salsa20_KeySetup(cipher, keyBytes, 128);
    Salsa20_IVSetup(cipher, reinterpret_cast<const std::uint8_t*>(secret.body.data()));
    std::string plain(14, '\0');
    Salsa20_DecryptBytes(cipher, reinterpret_cast<const std::uint8_t*>(secret.body.data() + 8),
                         reinterpret_cast<std::uint8_t*>(plain.data()), 14);
    EXPECT_EQ(plain, "attack at dawn");

    // The client's chunks are joined by the server to the same packet (a command of this
    // test's own).
    ok(server.command("TESTCOMMAND REPORT"));
    fwk::VexilonPacket request("REPORT");
    request.SetHeaderInt64("Mesg-Id", 40);
    request.SetHeader("Kind", "e2e");
    request.body = patterned(1100);
    EXPECT_TRUE(connection.SendPacket(request, nullptr));
    const std::string received = packetText(server.command("EXPECT 5000 REPORT"));
    EXPECT_NE(received.find("kind: e2e\n"), std::string::npos) << received;
    // The total tells the receiver when the chunks are complete. The server reports header names
    // in lower case, so "Kind" comes back as "kind".
    EXPECT_NE(received.find("total-length: 1100\n"), std::string::npos) << received;
    EXPECT_EQ(received.substr(received.size() - 1100), patterned(1100));

    // A drop from the server side is a close.
    ok(server.command("DROP 1"));
    ASSERT_TRUE(pumpUntil([&] { return logged("closed"); }));
    EXPECT_FALSE(connection.IsConnected());
}

TEST_F(ChatServerE2E, NothingQueuedWhileDownGoesAheadOfTheFirstPacket) {
    ok(server.command("TESTCOMMAND FIRST"));
    ok(server.command("TESTCOMMAND STALE"));
    Probe connection(log);
    fwk::VexilonPacket stale("STALE");
    // Sending while down has to fail outright; a packet kept for later would reach the server
    // ahead of the first real one.
    EXPECT_FALSE(connection.SendPacket(stale, nullptr));
    connection.onConnected = [](Probe& self) {
        fwk::VexilonPacket first("FIRST");
        self.SendPacket(first, nullptr);
    };
    connection.ConnectTo("127.0.0.1", server.port());
    ASSERT_TRUE(pumpUntil([&] { return connection.IsConnected(); }));
    // EXPECT without a command name takes whatever came first, so a leaked STALE would show here,
    // and the count below would be 2.
    EXPECT_EQ(packetText(server.command("EXPECT 5000")), "FIRST\nlast: 1\n\n");
    EXPECT_EQ(ok(server.command("COUNT")), "1");
    closeAndWait(connection);
}

// Connects through the server's CONNECT proxy and waits for its answer.
struct Tunnel {
    // Stays empty when the connection closes, or the wait runs out, before an answer comes.
    std::string answer;
    bool open = false;
};

class ProxyE2E : public ChatServerE2E {
protected:
    Tunnel connectThrough(const std::string& proxyCredentials, std::uint32_t type,
                          bool sendStale = false) {
        ok(server.command("TESTCOMMAND HELLO"));
        ok(server.command("TESTCOMMAND STALE"));
        const std::string proxyPort = ok(server.command("PROXY " + proxyCredentials));
        log.clear(); // a close of an earlier tunnel does not count
        Probe connection(log);
        if (sendStale) {
            fwk::VexilonPacket stale("STALE");
            connection.SendPacket(stale, nullptr);
        }
        const std::string to = target();
        // The proxy request has to be the first thing sent, so it goes out from the connect
        // handler. The handler refers to the local target string, which outlives the connection's
        // use.
        connection.onConnected = [&to, type](Probe& self) {
            fwk::Proxy(self, type).ProxyRequest(to.c_str());
        };
        connection.ConnectTo("127.0.0.1", std::stoi(proxyPort));
        Tunnel tunnel;
        // A proxy may answer and then close, so a close alone does not mean there was no answer;
        // packets decides.
        if (!pumpUntil([&] { return !connection.packets.empty() || logged("closed"); }) ||
            connection.packets.empty()) {
            return tunnel;
        }
        // The proxy's HTTP status line is parsed like a packet and ends up as its command.
        tunnel.answer = connection.packets[0].command;
        tunnel.open = fwk::ParseProxyAnswer(tunnel.answer).TunnelOpen();
        if (tunnel.open) {
            fwk::VexilonPacket hello("HELLO");
            hello.body = "through the tunnel";
            connection.SendPacket(hello, nullptr);
            const std::string got = packetText(server.command("EXPECT 5000 HELLO"));
            EXPECT_EQ(got, "HELLO\ncontent-length: 18\nlast: 1\n\nthrough the tunnel");
            serverSends("plain", "WELCOME\n\n");
            EXPECT_TRUE(pumpUntil([&] { return connection.packets.size() == 2; }));
            // ASSERT cannot be used in a function that returns a value, so the size is tested
            // again before indexing. Packet 0 is the proxy's answer, packet 1 the WELCOME.
            if (connection.packets.size() == 2) {
                EXPECT_EQ(connection.packets[1].command, "WELCOME");
            }
        }
        closeAndWait(connection);
        return tunnel;
    }
};

TEST_F(ProxyE2E, TunnelWithoutAuthentication) {
    // With a stale packet tried beforehand, the 200 also shows that nothing went to the proxy
    // ahead of the CONNECT request.
    const Tunnel tunnel = connectThrough("", 1, /*sendStale=*/true);
    EXPECT_EQ(tunnel.answer, "HTTP/1.0 200 Connection established");
    EXPECT_TRUE(tunnel.open);
}

TEST_F(ProxyE2E, TunnelWithBasicAuthentication) {
    // The credentials are not passed to the proxy code, which is given only the connection and the
    // type, so the settings must be in place before connecting.
    setSetting("Connection/Proxy/Username", "user");
    setSetting("Connection/Proxy/Password", "secret");
    const Tunnel tunnel = connectThrough("user:secret", 2);
    EXPECT_TRUE(tunnel.open) << tunnel.answer;
}

TEST_F(ProxyE2E, WrongOrMissingCredentialsAreRefusedWith407) {
    setSetting("Connection/Proxy/Username", "user");
    setSetting("Connection/Proxy/Password", "wrong");
    const Tunnel wrong = connectThrough("user:secret", 2);
    EXPECT_FALSE(wrong.open);
    EXPECT_EQ(fwk::ParseProxyAnswer(wrong.answer).status, 407) << wrong.answer;
    // Type 1 sends no credentials even though the settings still hold some, so this refusal comes
    // from their absence and not from the wrong password.
    const Tunnel missing = connectThrough("user:secret", 1);
    EXPECT_EQ(fwk::ParseProxyAnswer(missing.answer).status, 407) << missing.answer;
}

} // namespace
