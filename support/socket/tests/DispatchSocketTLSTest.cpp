/*
 * Switches DispatchSocket connections to TLS over loopback and checks the handshake, the order of
 * plain and encrypted traffic, certificate checks, cipher choice, set-up errors and closes.
 * Several tests use TLSPair, whose listener starts TLS on the socket it accepts while a client
 * starts it on the other end. Where plain traffic has to come before the switch the sockets are
 * set up by hand, and a raw peer stands in when the bytes on the wire or a failure on one side
 * matter. Table-driven tests build fresh certificates or connections for each case and wait for
 * the outcome before comparing statuses.
 */
#include "support/socket/tests/SocketTestSupport.h"
#include "support/socket/tests/TestCertificates.h"

#include "support/socket/TLSStatus.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace sockettest {
namespace {

using socketlib::DispatchSocket;
using socketlib::SocketError;
using socketlib::TLSSettings;
namespace status = socketlib::tlsstatus;

// A missing event gives -1, which sorts before every real position. An order check therefore
// proves something only if the event expected first is known to be present.
std::ptrdiff_t indexOf(const std::vector<std::string>& events, const std::string& event) {
    const auto found = std::find(events.begin(), events.end(), event);
    return found == events.end() ? -1 : std::distance(events.begin(), found);
}

// The server's side has to be named: settings without that key, such as trustingClient's, make a
// client.
TLSSettings serverSettings(const TestPKI& pki) {
    return {{socketlib::kCFStreamSSLIsServer, true},
            {socketlib::kCFStreamSSLCertificates, pki.serverIdentity()}};
}

// Checks the server's chain (the default for a client) and its name, but accepts the test
// authority, which nothing here trusts.
TLSSettings trustingClient() {
    return {{socketlib::kCFStreamSSLPeerName, std::string("localhost")},
            {socketlib::kCFStreamSSLAllowsAnyRoot, true}};
}

// A listening socket on 127.0.0.1 whose accepted sockets start TLS at once with the given
// settings, and a client that connects to it.
class TLSPair {
public:
    // The handler is set before the listener starts, so no connection can be accepted without it.
    // It captures this, so a pair must stay where it was built.
    TLSPair(TLSSettings server, TLSSettings client) : serverSettings_(std::move(server)) {
        serverDelegate.onAccept = [this](DispatchSocket& socket) {
            // Being queued inside the accept callback, the switch comes ahead of everything a test
            // later asks of this socket.
            socket.startTLS(serverSettings_);
            // Takes the first decrypted bytes. A test that wants more queues the next read from
            // onRead.
            socket.readData(-1, 100);
        };
        SocketError error;
        // Port 0 lets the system choose a free port, which localPort then reports to the client.
        // The checks are non-fatal because a constructor cannot use the framework's fatal
        // assertions.
        EXPECT_TRUE(listener_.acceptOnInterface("127.0.0.1", 0, &error)) << error.description;
        EXPECT_TRUE(client_.connectToHost("127.0.0.1", listener_.localPort(), 5, &error))
            << error.description;
        // Nothing has waited for the connection yet: the switch is queued and takes effect once it
        // is up.
        client_.startTLS(std::move(client));
    }

    [[nodiscard]] DispatchSocket& client() { return client_; }
    // Throws until the accept callback has been delivered, so wait for an event on the server's
    // side before calling it.
    [[nodiscard]] DispatchSocket& server() { return *serverDelegate.accepted.at(0); }
    // Each side has either secured or disconnected once. Cases that succeed and cases that fail
    // can share this wait, and the test then looks at which of the two happened.
    [[nodiscard]] bool settled() const {
        return (clientDelegate.secured == 1 || clientDelegate.disconnects == 1) &&
               (serverDelegate.secured == 1 || serverDelegate.disconnects == 1);
    }

    // The delegates are declared ahead of the listener and the client so that they are destroyed
    // after them. The accepted socket is owned by serverDelegate.
    RecordingDelegate serverDelegate;
    RecordingDelegate clientDelegate;

private:
    TLSSettings serverSettings_;
    DispatchSocket listener_{&serverDelegate};
    DispatchSocket client_{&clientDelegate};
};

using TLSTest = SocketTest;

TEST_F(TLSTest, HandshakeThenEchoBothWaysThroughTheSecurePath) {
    const TestPKI pki = TestPKI::make();
    TLSPair pair(serverSettings(pki), trustingClient());
    // Echoes whatever arrives and queues the next read, so the echo is complete however the stream
    // is cut into reads.
    pair.serverDelegate.onRead = [](DispatchSocket& socket, const Bytes& data, long) {
        socket.writeData(data, -1, 200);
        socket.readData(-1, 100);
    };
    // A second switch is ignored.
    pair.client().startTLS({});
    pair.client().writeData(bytes("hello\r\n"), -1, 1);
    pair.client().readDataToData(DispatchSocket::CRLFData(), -1, 2);
    ASSERT_TRUE(pumpUntil([&] { return pair.clientDelegate.reads.size() == 1; }));
    EXPECT_EQ(text(pair.clientDelegate.reads[0]), "hello\r\n");
    const auto& events = pair.clientDelegate.events;
    // The read may be reported only after the connection is secure, although it was queued before
    // the handshake finished.
    EXPECT_LT(indexOf(events, "secure"), indexOf(events, "read 2 hello\r\n"));
    EXPECT_TRUE(pair.client().isSecure());
    EXPECT_TRUE(pair.server().isSecure());

    // Far more than one record or one socket buffer, both ways at once.
    Bytes big(4 * 1024 * 1024);
    // A fixed seed gives the same bytes on every run. The state wraps at 32 bits, and its top
    // eight bits become the next byte, so a misplaced piece does not match.
    std::uint32_t seed = 7;
    for (auto& byte : big) {
        seed = seed * 1664525U + 1013904223U;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    pair.client().writeData(big, -1, 3);
    // The read completes only when all 4 MiB have come back, while the server is still echoing
    // earlier pieces as later ones go out.
    pair.client().readDataToLength(big.size(), -1, 4);
    ASSERT_TRUE(pumpUntil([&] { return pair.clientDelegate.reads.size() == 2; }));
    EXPECT_TRUE(pair.clientDelegate.reads[1] == big);
    EXPECT_EQ(pair.clientDelegate.writes, (std::vector<long>{1, 3}));
    // One notice, although startTLS was called twice on the client.
    EXPECT_EQ(pair.clientDelegate.secured, 1);
    EXPECT_EQ(pair.serverDelegate.secured, 1);
    EXPECT_EQ(pair.clientDelegate.disconnects, 0);
    EXPECT_EQ(pair.serverDelegate.disconnects, 0);
}

TEST_F(TLSTest, TerminatorReadsCutTheDecryptedStreamAcrossRecords) {
    const TestPKI pki = TestPKI::make();
    TLSPair pair(serverSettings(pki), trustingClient());
    // Also makes sure that the accepted socket exists, since pair.server() is used next.
    ASSERT_TRUE(pumpUntil([&] { return pair.serverDelegate.secured == 1; }));
    // Two writes, two records: "three" is cut between them.
    pair.server().writeData(bytes("one\r\ntwo\r\nthr"), -1, 1);
    pair.server().writeData(bytes("ee\r\ntail"), -1, 2);
    ASSERT_TRUE(pumpUntil([&] { return pair.serverDelegate.writes.size() == 2; }));
    // The first two reads are served from one record. The third has to keep "thr" until the next
    // record brings "ee\r\n", and the last takes what stands behind that terminator.
    pair.client().readDataToData(DispatchSocket::CRLFData(), -1, 1);
    pair.client().readDataToData(DispatchSocket::CRLFData(), -1, 2);
    pair.client().readDataToData(DispatchSocket::CRLFData(), -1, 3);
    pair.client().readData(-1, 4);
    ASSERT_TRUE(pumpUntil([&] { return pair.clientDelegate.reads.size() == 4; }));
    std::vector<std::string> lines;
    for (const Bytes& read : pair.clientDelegate.reads) {
        lines.push_back(text(read));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r\n", "two\r\n", "three\r\n", "tail"}));
}

TEST_F(TLSTest, PlainTrafficQueuedBeforeTheSwitchGoesFirstAndTheRestWaitsForTheHandshake) {
    const TestPKI pki = TestPKI::make();
    RecordingDelegate serverDelegate;
    // The position of startTLS among these calls is what is tested: read 1 and write 1 stay plain,
    // read 2 and write 2 wait for the handshake.
    serverDelegate.onAccept = [&pki](DispatchSocket& socket) {
        socket.readDataToData(DispatchSocket::LFData(), -1, 1);
        socket.writeData(bytes("plain from server\n"), -1, 1);
        socket.startTLS(serverSettings(pki));
        socket.readDataToData(DispatchSocket::LFData(), -1, 2);
        socket.writeData(bytes("secret from server\n"), -1, 2);
    };
    DispatchSocket listener(&serverDelegate);
    ASSERT_TRUE(listener.acceptOnInterface("127.0.0.1", 0, nullptr));

    RecordingDelegate clientDelegate;
    DispatchSocket client(&clientDelegate);
    ASSERT_TRUE(client.connectToHost("127.0.0.1", listener.localPort(), 5, nullptr));
    // All queued before the connection is even up.
    client.writeData(bytes("plain from client\n"), -1, 1);
    // A read up to the line feed leaves the bytes behind it alone. They may already belong to the
    // handshake, and a read of whatever is available could swallow them.
    client.readDataToData(DispatchSocket::LFData(), -1, 1);
    client.startTLS(trustingClient());
    client.writeData(bytes("secret from client\n"), -1, 2);
    client.readDataToData(DispatchSocket::LFData(), -1, 2);

    ASSERT_TRUE(pumpUntil([&] {
        return clientDelegate.reads.size() == 2 && serverDelegate.reads.size() == 2 &&
               clientDelegate.writes.size() == 2 && serverDelegate.writes.size() == 2;
    }));
    EXPECT_EQ(text(serverDelegate.reads[0]), "plain from client\n");
    EXPECT_EQ(text(serverDelegate.reads[1]), "secret from client\n");
    EXPECT_EQ(text(clientDelegate.reads[0]), "plain from server\n");
    EXPECT_EQ(text(clientDelegate.reads[1]), "secret from server\n");
    const std::pair<const RecordingDelegate*, std::string> sides[] = {
        {&clientDelegate, "read 2 secret from server\n"},
        {&serverDelegate, "read 2 secret from client\n"}};
    // On both sides the expected order is write 1, then secure, then write 2 and the secret read
    // in either order.
    for (const auto& [delegate, secretRead] : sides) {
        const auto& events = delegate->events;
        const auto secure = indexOf(events, "secure");
        // Without this check a missing "secure" would be -1 and pass as coming before the others.
        ASSERT_NE(secure, -1);
        EXPECT_LT(indexOf(events, "write 1"), secure);
        EXPECT_LT(secure, indexOf(events, "write 2"));
        EXPECT_LT(secure, indexOf(events, secretRead));
    }
    EXPECT_TRUE(client.isSecure());
}

TEST_F(TLSTest, OnTheWireThePlainBytesAreFollowedByAHandshakeAndAnEndThereIsAnAbortedClose) {
    RecordingDelegate delegate;
    DispatchSocket socket(&delegate);
    connectToPeer(socket, delegate);
    socket.writeData(bytes("hello\n"), -1, 1);
    // The raw peer never answers the handshake, so the socket stays between plain and secure until
    // the peer closes.
    socket.startTLS({{socketlib::kCFStreamSSLValidatesCertificateChain, false}});
    socket.writeData(bytes("secret"), -1, 2);
    EXPECT_EQ(peer_.receive(6), "hello\n");
    // A TLS handshake record of a TLS 1.x version; the secret is not among it.
    const std::string hello = peer_.receive(5);
    // A TLS record header has five bytes: the type, two for the version and two for the length.
    ASSERT_EQ(hello.size(), 5U);
    EXPECT_EQ(hello[0], '\x16');
    EXPECT_EQ(hello[1], '\x03');
    // The length is big-endian, so 0x02 0x00 means 512. The casts matter because char may be
    // signed, and a byte above 0x7F would otherwise count as negative.
    const std::size_t length =
        static_cast<std::uint8_t>(hello[3]) * 256U + static_cast<std::uint8_t>(hello[4]);
    // Taking the whole record body makes the search cover everything that was announced.
    EXPECT_EQ(peer_.receive(length).find("secret"), std::string::npos);
    peer_.close();
    ASSERT_TRUE(pumpUntil([&] { return delegate.disconnects == 1; }));
    // A connection that ends in the middle of the handshake is reported as a TLS error, not as an
    // ordinary close by the peer.
    EXPECT_EQ(delegate.lastError, socketlib::tlsError(status::kClosedAbort));
    EXPECT_EQ(delegate.lastError->domain, "kCFStreamErrorDomainSSL");
    EXPECT_EQ(delegate.lastError->description, "The code is the secure transport's status code");
    // Write 2 was waiting for the handshake and is dropped without a callback.
    EXPECT_EQ(delegate.writes, (std::vector<long>{1}));
    EXPECT_EQ(delegate.secured, 0);
}

TEST_F(TLSTest, CertificateChecksFollowTheSettings) {
    using Options = TestPKI::Options;
    struct Case {
        const char* name;
        Options certificates;
        TLSSettings client;
        int clientStatus; // 0: secure
        // Compared only when clientStatus is not 0.
        int serverStatus;
    };
    // Takes the settings by value, so anyRoot stays as it is and each case gets its own copy with
    // one key added or replaced.
    const auto with = [](TLSSettings settings, const char* key, socketlib::TLSSettingValue value) {
        settings[key] = std::move(value);
        return settings;
    };
    const TLSSettings anyRoot{{socketlib::kCFStreamSSLAllowsAnyRoot, true}};
    const Case cases[] = {
        {"a client checks by default", {}, {}, status::kUnknownRootCert, status::kPeerUnknownCA},
        {"an unknown root is refused",
         {},
         {{socketlib::kCFStreamSSLValidatesCertificateChain, true}},
         status::kUnknownRootCert,
         status::kPeerUnknownCA},
        {"any root", {}, anyRoot, 0, 0},
        {"any root and the right name", {}, trustingClient(), 0, 0},
        {"the right address",
         {},
         with(anyRoot, socketlib::kCFStreamSSLPeerName, std::string("127.0.0.1")),
         0,
         0},
        {"a wrong name",
         {},
         with(anyRoot, socketlib::kCFStreamSSLPeerName, std::string("other.example")),
         status::kHostNameMismatch,
         status::kPeerBadCert},
        {"a name that is no text is ignored",
         {},
         with(anyRoot, socketlib::kCFStreamSSLPeerName, true),
         0,
         0},
        // Without a peer name the host connected to is the name checked.
        {"no name: another host's certificate",
         {.foreignName = true},
         anyRoot,
         status::kHostNameMismatch,
         status::kPeerBadCert},
        {"an empty name: another host's certificate",
         {.foreignName = true},
         with(anyRoot, socketlib::kCFStreamSSLPeerName, std::string()),
         status::kHostNameMismatch,
         status::kPeerBadCert},
        {"a name that is no text: another host's certificate",
         {.foreignName = true},
         with(anyRoot, socketlib::kCFStreamSSLPeerName, true),
         status::kHostNameMismatch,
         status::kPeerBadCert},
        {"the name of the certificate's host",
         {.foreignName = true},
         with(anyRoot, socketlib::kCFStreamSSLPeerName, std::string("other.example")),
         0,
         0},
        {"no checks: another host's certificate",
         {.foreignName = true},
         {{socketlib::kCFStreamSSLValidatesCertificateChain, false}},
         0,
         0},
        {"an expired certificate",
         {.expiredServer = true},
         anyRoot,
         status::kCertExpired,
         status::kPeerCertExpired},
        {"expired certificates allowed",
         {.expiredServer = true},
         with(anyRoot, socketlib::kCFStreamSSLAllowsExpiredCertificates, true),
         0,
         0},
        {"an expired root is not an expired certificate",
         {.expiredAuthority = true},
         with(anyRoot, socketlib::kCFStreamSSLAllowsExpiredCertificates, true),
         status::kCertExpired,
         status::kPeerCertExpired},
        {"expired roots allowed",
         {.expiredAuthority = true},
         with(anyRoot, socketlib::kCFStreamSSLAllowsExpiredRoots, true),
         0,
         0},
        {"no checks",
         {.expiredAuthority = true, .expiredServer = true},
         {{socketlib::kCFStreamSSLValidatesCertificateChain, false}},
         0,
         0},
    };
    for (const Case& test : cases) {
        // Adds the case's name to any failure below, which would otherwise show only the shared
        // assertion.
        SCOPED_TRACE(test.name);
        const TestPKI pki = TestPKI::make(test.certificates);
        TLSPair pair(serverSettings(pki), test.client);
        // Both sides have to be finished, because the server learns of a refusal after the client
        // has decided on it.
        ASSERT_TRUE(pumpUntil([&] { return pair.settled(); }));
        if (test.clientStatus == 0) {
            EXPECT_EQ(pair.clientDelegate.secured, 1);
            EXPECT_EQ(pair.serverDelegate.secured, 1);
            EXPECT_TRUE(pair.client().isSecure());
            continue;
        }
        EXPECT_EQ(pair.clientDelegate.secured, 0);
        EXPECT_EQ(pair.clientDelegate.lastError, socketlib::tlsError(test.clientStatus));
        EXPECT_EQ(pair.serverDelegate.lastError, socketlib::tlsError(test.serverStatus));
    }
}

TEST_F(TLSTest, CipherSuitesAndDiffieHellmanParametersReachTheHandshake) {
    struct Case {
        const char* name;
        // The certificate's key type has to suit the suite offered, so it is chosen for each case.
        TestPKI::Key key;
        bool diffieHellman;
        std::vector<std::int64_t> suites;
        int version; // 0: the handshake fails
    };
    // In the second case 0xFFFF is no known suite and is passed over, which leaves 0xC02B. The
    // last two cases differ only in whether the server has Diffie-Hellman parameters.
    const Case cases[] = {
        {"a TLS 1.3 suite", TestPKI::Key::EC, false, {0x1302}, TLS1_3_VERSION},
        {"a TLS 1.2 suite", TestPKI::Key::EC, false, {0xFFFF, 0xC02B}, TLS1_2_VERSION},
        {"finite-field Diffie-Hellman", TestPKI::Key::RSA, true, {0x009E}, TLS1_2_VERSION},
        {"Diffie-Hellman without parameters", TestPKI::Key::RSA, false, {0x009E}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const TestPKI pki = TestPKI::make({.key = test.key});
        TLSSettings server = serverSettings(pki);
        if (test.diffieHellman) {
            server[socketlib::kDispatchSocketSSLDiffieHellmanParameters] =
                testDiffieHellmanParameters();
        }
        TLSSettings client = trustingClient();
        // Only the client's list is narrowed. The server has to choose from it, so a setting that
        // got lost would show as a different suite or version.
        client[socketlib::kDispatchSocketSSLCipherSuites] = test.suites;
        TLSPair pair(server, client);
        ASSERT_TRUE(pumpUntil([&] { return pair.settled(); }));
        // With nothing to agree on, the server reports the failed negotiation itself and the
        // client the handshake failure it was sent.
        if (test.version == 0) {
            EXPECT_EQ(pair.clientDelegate.lastError,
                      socketlib::tlsError(status::kPeerHandshakeFail));
            EXPECT_EQ(pair.serverDelegate.lastError, socketlib::tlsError(status::kNegotiation));
            continue;
        }
        // Shows both errors when the handshake fails, as either side may hold the cause.
        ASSERT_EQ(pair.clientDelegate.secured, 1)
            << ::testing::PrintToString(pair.clientDelegate.lastError)
            << ::testing::PrintToString(pair.serverDelegate.lastError);
        EXPECT_EQ(pair.client().sslContext(), nullptr); // only on the socket queue
        int version = 0;
        std::uint16_t suite = 0;
        // The block fills local variables by reference and they are read right after the call, so
        // this relies on performBlock returning only when the block has run.
        pair.client().performBlock([&] {
            ssl_st* ssl = pair.client().sslContext();
            version = SSL_version(ssl);
            suite = SSL_CIPHER_get_protocol_id(SSL_get_current_cipher(ssl));
        });
        EXPECT_EQ(version, test.version);
        // The suite expected to win is the last in the list: 0xC02B for {0xFFFF, 0xC02B}.
        EXPECT_EQ(suite, test.suites.back());
    }
}

TEST_F(TLSTest, SetUpFailuresCloseWithCode8AndTheStepThatFailed) {
    const TestPKI pki = TestPKI::make();
    // A second, unrelated set of keys. Its server key is valid in itself but does not belong to
    // the first set's certificate.
    const TestPKI other = TestPKI::make();
    struct Case {
        const char* name;
        TLSSettings settings;
        // The description expected in the error, which names the step that failed.
        const char* text;
    };
    // A setting can hold values of several types, so a wrong one compiles and is refused only when
    // TLS is set up. Here that closes the connection, whereas a peer name that is no text is
    // merely ignored.
    const Case cases[] = {
        {"side not a boolean",
         {{socketlib::kCFStreamSSLIsServer, std::string("yes")}},
         "Error in SSLNewContext"},
        {"any root not a boolean",
         {{socketlib::kCFStreamSSLAllowsAnyRoot, std::vector<std::int64_t>{1}}},
         "Error in SSLSetAllowsAnyRoot"},
        {"expired roots not a boolean",
         {{socketlib::kCFStreamSSLAllowsExpiredRoots, std::string()}},
         "Error in SSLSetAllowsExpiredRoots"},
        {"validation not a boolean",
         {{socketlib::kCFStreamSSLValidatesCertificateChain, Bytes{1}}},
         "Error in SSLSetEnableCertVerify"},
        {"expired certificates not a boolean",
         {{socketlib::kCFStreamSSLAllowsExpiredCertificates, std::string()}},
         "Error in SSLSetAllowsExpiredCerts"},
        {"certificates that are not certificates",
         {{socketlib::kCFStreamSSLCertificates,
           socketlib::TLSCertificates{bytes("key"), {bytes("cert")}}}},
         "Error in SSLSetCertificate"},
        {"a key that does not match its certificate",
         {{socketlib::kCFStreamSSLCertificates,
           socketlib::TLSCertificates{other.serverKey, {pki.serverCertificate}}}},
         "Error in SSLSetCertificate"},
        {"SSL 2 only",
         {{socketlib::kCFStreamSSLLevel,
           std::string(socketlib::kCFStreamSocketSecurityLevelSSLv2)}},
         "Error in SSLSetProtocolVersionEnabled"},
        {"no known cipher suite",
         {{socketlib::kDispatchSocketSSLCipherSuites, std::vector<std::int64_t>{0xFFFF, 0x0000}}},
         "Error in SSLSetEnabledCiphers"},
        {"parameters that are not Diffie-Hellman parameters",
         {{socketlib::kCFStreamSSLIsServer, true},
          {socketlib::kDispatchSocketSSLDiffieHellmanParameters, pki.serverKey}},
         "Error in SSLSetDiffieHellmanParams"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A failed set-up closes the connection, so each case needs its own peer and socket.
        RawPeer peer;
        RecordingDelegate delegate;
        DispatchSocket socket(&delegate);
        ASSERT_TRUE(socket.connectToHost("127.0.0.1", peer.port(), 5, nullptr));
        // The peer accepts but sends nothing, so the error can only come from the socket's own
        // set-up.
        peer.acceptOne();
        socket.startTLS(test.settings);
        ASSERT_TRUE(pumpUntil([&] { return delegate.disconnects == 1; }));
        // All these failures share one code, and only the text tells the steps apart.
        EXPECT_EQ(delegate.lastError,
                  socketlib::socketError(socketlib::DispatchSocketErrorCode::Other, test.text));
        EXPECT_EQ(delegate.secured, 0);
    }

    // Not started: nothing to switch.
    RecordingDelegate idleDelegate;
    DispatchSocket idle(&idleDelegate);
    idle.startTLS({});
    EXPECT_FALSE(idle.isSecure());
    // A callback queued by mistake would be delivered here and show up in the log.
    main_.pump();
    EXPECT_TRUE(idleDelegate.events.empty());
}

TEST_F(TLSTest, APeersOrderlyCloseAfterItsLastWriteIsAnOrdinaryClose) {
    const TestPKI pki = TestPKI::make();
    TLSPair pair(serverSettings(pki), trustingClient());
    // The server's socket has to exist and be secure before it is told to write and close.
    ASSERT_TRUE(pumpUntil([&] { return pair.serverDelegate.secured == 1; }));
    pair.client().readDataToData(DispatchSocket::LFData(), -1, 1);
    // Read 1 takes the whole line, so this read is still waiting at the close. It ends without a
    // callback, which is why only one read is counted.
    pair.client().readData(-1, 2);
    pair.server().writeData(bytes("bye\n"), -1, 1);
    pair.server().disconnectAfterWriting();
    ASSERT_TRUE(pumpUntil([&] {
        return pair.clientDelegate.disconnects == 1 && pair.serverDelegate.disconnects == 1;
    }));
    ASSERT_EQ(pair.clientDelegate.reads.size(), 1U);
    EXPECT_EQ(text(pair.clientDelegate.reads[0]), "bye\n");
    // An end announced through TLS gives the plain closed error, unlike the aborted close when a
    // peer vanishes during the handshake.
    EXPECT_EQ(pair.clientDelegate.lastError, socketlib::closedError());
    // The side that asked for the close gets no error.
    EXPECT_FALSE(pair.serverDelegate.lastError);
    // The close also clears the secure state.
    EXPECT_FALSE(pair.client().isSecure());
}

} // namespace
} // namespace sockettest
