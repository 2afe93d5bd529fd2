#include "core/connection/ChunkReassembler.h"
#include "core/connection/PacketWriter.h"
#include "core/connection/WireLimits.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using connectiontest::RecordingPacketConnection;

class PacketReaderTest : public ::testing::Test {
protected:
    PacketReaderTest() { connection.Connect(); }

    [[nodiscard]] std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& packet : connection.packets) {
            out.push_back(packet.command);
        }
        return out;
    }

    RecordingPacketConnection connection;
};

TEST_F(PacketReaderTest, PacketSplitOverManyReadsIsDeliveredOnce) {
    const std::string text = "URL\r\nMesg-Id: 5\r\ncontent-length: 10\r\n\r\n0123456789";
    for (const char c : text) {
        connection.Receive(std::string(1, c));
    }
    ASSERT_EQ(connection.packets.size(), 1u);
    const fwk::VexilonPacket& packet = connection.packets[0];
    EXPECT_EQ(packet.command, "URL");
    EXPECT_EQ(packet.GetHeader("mesg-id"), "5");
    EXPECT_EQ(packet.body, "0123456789");
    // Once when the headers end, then after every byte.
    ASSERT_EQ(connection.progress.size(), 11u);
    EXPECT_EQ(connection.progress[0].first, 0);
    for (std::size_t i = 0; i < 10; ++i) {
        const std::pair<std::int64_t, std::int64_t> expected(static_cast<std::int64_t>(i + 1), 10);
        EXPECT_EQ(connection.progress[i + 1], expected);
    }
    EXPECT_EQ(connection.packetsReceived, 1u);
    EXPECT_TRUE(connection.Input().empty());
}

TEST_F(PacketReaderTest, SeveralPacketsInOneReadAreDeliveredInOrder) {
    connection.Receive("A\ncontent-length: 3\n\nabcB\n\nC\ncontent-length: 0\n\nD\nx: 1\n");
    EXPECT_EQ(commands(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(connection.packets[0].body, "abc");
    EXPECT_EQ(connection.packets[1].body, "");
    connection.Receive("\n");
    EXPECT_EQ(commands(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(connection.packets[3].GetHeader("x"), "1");
    EXPECT_EQ(connection.packetsReceived, 4u);
}

// A peer need not send its header lines in byte order: the packet holds the same headers as
// from sorted lines (the last value of a repeated name), and is written back in byte order.
TEST_F(PacketReaderTest, HeaderLinesInAnyOrderGiveTheSamePacket) {
    connection.Receive("MESG\nMesg-Id: 7\nPS: 3\nFrom: user1\ncontent-type: a\n"
                       "Correlation-Id: 5\nLast: 1\nps: 4\ncontent-length: 3\n\nabc"
                       "MESG\ncontent-length: 3\ncontent-type: a\ncorrelation-id: 5\n"
                       "from: user1\nlast: 1\nmesg-id: 7\nps: 4\n\nabc");
    ASSERT_EQ(connection.packets.size(), 2u);
    const std::string sorted = "MESG\ncontent-length: 3\ncontent-type: a\ncorrelation-id: 5\n"
                               "from: user1\nlast: 1\nmesg-id: 7\nps: 4\n\nabc";
    EXPECT_EQ(connection.packets[0].Serialise(), sorted);
    EXPECT_EQ(connection.packets[1].Serialise(), sorted);
    EXPECT_EQ(connection.packets[0].GetHeaderInt("PS"), 4);
    EXPECT_TRUE(connection.packets[0].Headers() == connection.packets[1].Headers());
}

// The body's length is taken from the name in any case of its letters, the last line of it
// counting; names of the same size that differ anywhere announce nothing.
TEST_F(PacketReaderTest, TheLengthLineInAnyCaseTheLastOneCounting) {
    const struct {
        const char* head;
        const char* body;
    } cases[] = {
        {"Content-Length: 3", "abc"},
        {"CONTENT-LENGTH: 2", "ab"},
        {"content-lengtH:4", "abcd"},
        {"content-length: 1\ncontent-length: 3", "abc"},
        {"Content-Length: 3\nx: 1\ncontent-length: 0", ""},
        {"content_length: 3", ""},
        {"content-lengt\r: 3", ""},
        {"contentXlength: 3", ""},
        {"content-lengths: 3", ""},
        {"content-length : 3", ""},
    };
    for (const auto& c : cases) {
        RecordingPacketConnection peer;
        peer.Connect();
        peer.Receive(std::string("A\n") + c.head + "\n\n" + c.body + "NEXT\n\n");
        ASSERT_EQ(peer.packets.size(), 2u) << c.head;
        EXPECT_EQ(peer.packets[0].body, c.body) << c.head;
        EXPECT_EQ(peer.packets[1].command, "NEXT") << c.head;
    }
}

TEST_F(PacketReaderTest, StrayEmptyLineAndColonlessHeaderLines) {
    // The empty line becomes the command; the real command line, having no colon, is
    // dropped as a header line; everything already buffered is read at once.
    connection.Receive("\nPING\nA: 1\n\nNEXT\n\n");
    ASSERT_EQ(commands(), (std::vector<std::string>{"", "NEXT"}));
    EXPECT_EQ(connection.packets[0].GetHeader("a"), "1");
    EXPECT_FALSE(connection.packets[0].HasHeader("ping"));
}

TEST_F(PacketReaderTest, ProxyAnswerArrivesAsAPacket) {
    connection.Receive("HTTP/1.0 200 Connection established\r\n\r\n");
    ASSERT_EQ(commands(), (std::vector<std::string>{"HTTP/1.0 200 Connection established"}));
}

TEST_F(PacketReaderTest, BadContentLengthClosesWithoutReservingOrReading) {
    for (const char* length : {"-1", "99999999999", "16777217"}) {
        RecordingPacketConnection peer;
        peer.Connect();
        peer.Receive(std::string("BIG\ncontent-length: ") + length + "\n\nabc");
        peer.Receive("OK\n\n");
        EXPECT_TRUE(peer.packets.empty()) << length;
        EXPECT_TRUE(peer.Input().empty()) << length;
        // After the close the next connection reads afresh.
        peer.Close();
        peer.Connect();
        peer.Receive("OK\n\n");
        ASSERT_EQ(peer.packets.size(), 1u) << length;
        EXPECT_EQ(peer.packets[0].command, "OK");
    }
    // The largest body allowed is read.
    connection.Receive("MAX\ncontent-length: " + std::to_string(vexilon::kMaxBodyLength) + "\n\n");
    connection.Receive(std::string(static_cast<std::size_t>(vexilon::kMaxBodyLength), 'x'));
    ASSERT_EQ(connection.packets.size(), 1u);
    EXPECT_EQ(connection.packets[0].body.size(), static_cast<std::size_t>(vexilon::kMaxBodyLength));
}

TEST_F(PacketReaderTest, EndlessLinesClose) {
    connection.Receive(std::string(vexilon::kMaxLineLength + 1, 'a'));
    connection.Receive("\nOK\n\n");
    EXPECT_TRUE(connection.packets.empty());

    RecordingPacketConnection headers;
    headers.Connect();
    headers.Receive("P\n");
    for (int i = 0; i < 400; ++i) {
        headers.Receive("h" + std::to_string(i) + ": " + std::string(1000, 'v') + "\n");
    }
    headers.Receive("\n");
    EXPECT_TRUE(headers.packets.empty());
}

// Header names in descending order used to cost quadratic time; now a packet may carry up
// to the limit of header lines, and one line more closes the connection like the other limits.
TEST_F(PacketReaderTest, HeaderFloodUpToTheLimitIsReadBeyondItRefused) {
    const auto flood = [](std::size_t lines) {
        std::string text = "FLOOD\n";
        for (std::size_t n = lines; n > 0; --n) {
            text += "h" + std::to_string(n) + ": " + std::to_string(n) + "\n";
        }
        return text + "\n";
    };
    connection.Receive(flood(vexilon::kMaxHeaderLines));
    ASSERT_EQ(connection.packets.size(), 1u);
    const fwk::HeaderMap& headers = connection.packets[0].Headers();
    EXPECT_EQ(headers.size(), vexilon::kMaxHeaderLines);
    EXPECT_EQ(connection.packets[0].GetHeader("h1024"), "1024");
    EXPECT_TRUE(std::is_sorted(headers.begin(), headers.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));

    RecordingPacketConnection peer;
    peer.Connect();
    peer.Receive(flood(vexilon::kMaxHeaderLines + 1) + "OK\n\n");
    EXPECT_TRUE(peer.packets.empty());
    EXPECT_TRUE(peer.Input().empty());
    peer.Close();
    peer.Connect();
    peer.Receive("OK\n\n");
    ASSERT_EQ(peer.packets.size(), 1u);
    EXPECT_EQ(peer.packets[0].command, "OK");
}

std::string chunkedText(const std::string& command, std::uint64_t id, const std::string& body) {
    std::uint64_t next = id + 100;
    vexilon::PacketWriter writer([&next] { return next++; });
    fwk::VexilonPacket packet(command);
    packet.SetHeaderInt64("Mesg-Id", id);
    packet.SetHeader("From", "server");
    packet.body = body;
    std::string text;
    writer.Write(packet, nullptr, text);
    return text;
}

TEST_F(PacketReaderTest, ChunksOfOtherCommandsAreJoinedMessageChunksPassOnOneByOne) {
    std::string body(1100, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i * 7);
    }
    connection.Receive(chunkedText("MESG", 7, body));
    ASSERT_EQ(commands(), (std::vector<std::string>{"MESG", "MESG", "MESG"}));
    EXPECT_EQ(connection.packets[1].GetHeader("correlation-id"), "7");

    connection.packets.clear();
    const std::string url = chunkedText("URL", 9, body);
    // A "PS" on the second chunk travels with the joined packet.
    const std::size_t second = url.find("URL\n", 1);
    std::string withPs = url.substr(0, second) + "URL\nps: 12\n" + url.substr(second + 4);
    connection.Receive(withPs.substr(0, 700));
    EXPECT_TRUE(connection.packets.empty());
    EXPECT_EQ(connection.Reassembler().PendingCount(), 1u);
    connection.Receive(withPs.substr(700));
    ASSERT_EQ(connection.packets.size(), 1u);
    const fwk::VexilonPacket& joined = connection.packets[0];
    EXPECT_EQ(joined.body, body);
    EXPECT_EQ(joined.GetHeader("mesg-id"), "9");
    EXPECT_EQ(joined.GetHeader("total-length"), "1100");
    EXPECT_EQ(joined.GetHeader("from"), "server");
    EXPECT_EQ(joined.GetHeader("ps"), "0"); // the last continuation had none
    EXPECT_FALSE(joined.HasHeader("correlation-id"));
    EXPECT_EQ(connection.Reassembler().PendingCount(), 0u);
    EXPECT_EQ(connection.packetsReceived, 6u);
}

// A packet's handler may close the connection or take in more bytes (a nested event loop)
// while the reader is in the middle of a receive: nothing is delivered twice, and nothing after
// a close.
TEST_F(PacketReaderTest, AHandlerThatClosesOrReceivesInTheMiddleOfARead) {
    const std::string three = "A\ncontent-length: 1\n\naB\n\nC\ncontent-length: 2\n\ncc";
    connection.afterPacket = [](RecordingPacketConnection& self) {
        if (self.packets.size() == 1) {
            self.Receive("D\n\n");
        }
    };
    connection.Receive(three);
    EXPECT_EQ(commands(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(connection.packets[2].body, "cc");
    EXPECT_TRUE(connection.Input().empty());

    connection.packets.clear();
    connection.afterPacket = [](RecordingPacketConnection& self) { self.Close(); };
    connection.Receive(three);
    EXPECT_EQ(commands(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(connection.closes, 1);
    EXPECT_TRUE(connection.Input().empty());
}

TEST_F(PacketReaderTest, WholeAndOrphanedChunks) {
    // "Total-Length" equal to the body and no "Correlation-Id": whole.
    connection.Receive("URL\ntotal-length: 3\ncontent-length: 3\n\nabc");
    // A continuation and a "Last" chunk nobody started: dropped.
    connection.Receive("URL\ncorrelation-id: 77\nmesg-id: 78\ncontent-length: 1\n\nx");
    connection.Receive("URL\ncorrelation-id: 77\nlast: 1\nmesg-id: 79\ncontent-length: 1\n\ny");
    ASSERT_EQ(connection.packets.size(), 1u);
    EXPECT_EQ(connection.packets[0].body, "abc");
    // A chunk announcing more than it carries, with "Last": joined from itself alone.
    connection.Receive("URL\ntotal-length: 9\nmesg-id: 3\nlast: 1\ncontent-length: 2\n\nab");
    ASSERT_EQ(connection.packets.size(), 2u);
    EXPECT_EQ(connection.packets[1].body, "ab");
}

TEST_F(PacketReaderTest, WriterOutputReadsBackToTheSameBodies) {
    for (const std::size_t length : {0u, 1u, 511u, 512u, 513u, 1024u, 5000u}) {
        connection.packets.clear();
        std::string body(length, 'q');
        connection.Receive(chunkedText("URL", 1000 + length, body));
        ASSERT_EQ(connection.packets.size(), 1u) << length;
        EXPECT_EQ(connection.packets[0].body, body) << length;
    }
}

// The table's two ways in: the body in the packet, or given apart (still in the received
// bytes, as the reader gives it); both must come to the same.
fwk::VexilonPacket* accept(vexilon::ChunkReassembler& table, fwk::VexilonPacket& packet,
                           bool apart) {
    if (!apart) {
        return table.Accept(packet);
    }
    const std::string body = std::exchange(packet.body, {});
    return table.Accept(packet, body);
}

fwk::VexilonPacket chunk(std::uint64_t id, std::uint64_t correlation, std::size_t bytes,
                         bool last) {
    fwk::VexilonPacket packet("URL");
    packet.SetHeaderInt64("Mesg-Id", id);
    if (correlation != 0) {
        packet.SetHeaderInt64("Correlation-Id", correlation);
    } else {
        packet.SetHeaderInt64("Total-Length", 1u << 20);
    }
    if (last) {
        packet.SetHeaderInt("Last", 1);
    }
    packet.body.assign(bytes, 'z');
    return packet;
}

// The joined packet carries the "PS" of its last chunk, read as a number and written as one,
// whether or not the chunks before it carried the same text.
TEST(ChunkReassembler, JoinedPacketCarriesTheLastChunksPsAsANumber) {
    struct Case {
        std::vector<const char*> ps; // per chunk; null for none
        const char* joined;
    };
    const std::vector<Case> cases = {
        {{"7", "7", "7"}, "7"},    {{"007", "007", "007"}, "7"},
        {{"5", "-2", "-2"}, "-2"}, {{"5", "5", nullptr}, "0"},
        {{"5", " 9", "9"}, "9"},   {{"1", "2", "99999999999"}, "2147483647"},
        {{"7", "8", "7"}, "7"},    {{"07", "8", "07"}, "7"},
    };
    for (const bool apart : {false, true}) {
        for (const Case& c : cases) {
            vexilon::ChunkReassembler table(4, 10000, 10000);
            fwk::VexilonPacket* joined = nullptr;
            for (std::size_t n = 0; n < c.ps.size(); ++n) {
                fwk::VexilonPacket packet =
                    chunk(50 + n, n == 0 ? 0 : 50, 10, n + 1 == c.ps.size());
                packet.body.assign(10, static_cast<char>('a' + n));
                if (c.ps[n] != nullptr) {
                    packet.SetHeader("PS", c.ps[n]);
                }
                joined = accept(table, packet, apart);
            }
            ASSERT_NE(joined, nullptr) << c.joined;
            EXPECT_EQ(joined->GetHeader("ps"), c.joined);
            EXPECT_EQ(joined->body,
                      std::string(10, 'a') + std::string(10, 'b') + std::string(10, 'c'));
        }
    }
}

// Packets that are not joined here go on with their bodies, whichever way the body came.
TEST(ChunkReassembler, PacketsPassingThroughKeepTheirBodies) {
    for (const bool apart : {false, true}) {
        vexilon::ChunkReassembler table(4, 10000, 10000);
        fwk::VexilonPacket whole("URL");
        whole.body = "whole";
        fwk::VexilonPacket* out = accept(table, whole, apart);
        ASSERT_EQ(out, &whole);
        EXPECT_EQ(out->body, "whole");

        fwk::VexilonPacket message = chunk(7, 3, 5, false);
        message.command = "MESG";
        message.body = "piece";
        out = accept(table, message, apart);
        ASSERT_EQ(out, &message);
        EXPECT_EQ(out->body, "piece");
        EXPECT_EQ(table.PendingCount(), 0u);
    }
}

void TableIsBoundedOldestFirst(bool apart) {
    vexilon::ChunkReassembler table(3, 1000, 1500);
    for (std::uint64_t id = 1; id <= 4; ++id) {
        auto first = chunk(id, 0, 100, false);
        EXPECT_EQ(accept(table, first, apart), nullptr);
    }
    EXPECT_EQ(table.PendingCount(), 3u);
    auto orphan = chunk(50, 1, 10, true); // 1 was dropped to make room
    EXPECT_EQ(accept(table, orphan, apart), nullptr);

    // Bytes: growing entry 2 past the table's total drops the entries idle longest (3, then
    // 4), never the one being filled.
    for (int i = 0; i < 9; ++i) {
        auto more = chunk(60 + i, 2, 100, false);
        EXPECT_EQ(accept(table, more, apart), nullptr);
        EXPECT_LE(table.PendingBytes(), 1000u);
    }
    EXPECT_EQ(table.PendingCount(), 1u);
    EXPECT_EQ(table.PendingBytes(), 1000u);

    // One packet beyond its own limit is dropped whole.
    auto tooMuch = chunk(90, 2, 600, false);
    EXPECT_EQ(accept(table, tooMuch, apart), nullptr);
    EXPECT_EQ(table.PendingCount(), 0u);
    EXPECT_EQ(table.PendingBytes(), 0u);

    // A restarted first chunk replaces the old entry and its bytes.
    auto a = chunk(5, 0, 300, false);
    auto again = chunk(5, 0, 200, false);
    EXPECT_EQ(accept(table, a, apart), nullptr);
    EXPECT_EQ(accept(table, again, apart), nullptr);
    EXPECT_EQ(table.PendingBytes(), 200u);
    auto end = chunk(6, 5, 50, true);
    fwk::VexilonPacket* done = accept(table, end, apart);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->body.size(), 250u);
    EXPECT_EQ(table.PendingBytes(), 0u);
}

TEST(ChunkReassembler, TableIsBoundedOldestFirst) {
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "body apart" : "body in the packet");
        TableIsBoundedOldestFirst(apart);
    }
}

} // namespace
