#include "core/connection/PacketWriter.h"
#include "core/connection/RandomSource.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vexilon::PacketWriter;

std::string bodyOf(std::size_t length) {
    std::string body;
    for (std::size_t i = 0; i < length; ++i) {
        body += static_cast<char>('a' + i % 26);
    }
    return body;
}

class PacketWriterTest : public ::testing::Test {
protected:
    std::string write(fwk::VexilonPacket& packet, Salsa20Context* cipher = nullptr) {
        std::string out;
        writer.Write(packet, cipher, out);
        return out;
    }

    std::uint64_t nextId = 41;
    PacketWriter writer{[this] { return nextId++; }};
};

struct ChunkCase {
    std::size_t length;
    std::vector<std::string> heads; // the text of each chunk before its body
};

TEST_F(PacketWriterTest, ChunksLongBodiesByteForByte) {
    const ChunkCase cases[] = {
        {0, {"URL\nlast: 1\nmesg-id: 40\ntarget: bob\n\n"}},
        {511, {"URL\ncontent-length: 511\nlast: 1\nmesg-id: 40\ntarget: bob\n\n"}},
        {512,
         {"URL\ncontent-length: 512\nlast: 1\nmesg-id: 40\ntarget: bob\ntotal-length: 512\n\n"}},
        {1024,
         {"URL\ncontent-length: 512\nmesg-id: 40\ntarget: bob\ntotal-length: 1024\n\n",
          "URL\ncontent-length: 512\ncorrelation-id: 40\nlast: 1\nmesg-id: 41\ntarget: bob\n\n"}},
        {1100,
         {"URL\ncontent-length: 512\nmesg-id: 40\ntarget: bob\ntotal-length: 1100\n\n",
          "URL\ncontent-length: 512\ncorrelation-id: 40\nmesg-id: 41\ntarget: bob\n\n",
          "URL\ncontent-length: 76\ncorrelation-id: 40\nlast: 1\nmesg-id: 42\ntarget: bob\n\n"}},
    };
    for (const ChunkCase& c : cases) {
        nextId = 41;
        fwk::VexilonPacket packet("URL");
        packet.SetHeaderInt64("Mesg-Id", 40);
        packet.SetHeader("Target", "bob");
        const std::string body = bodyOf(c.length);
        packet.body = body;

        std::string expected;
        for (std::size_t i = 0; i < c.heads.size(); ++i) {
            expected += c.heads[i] + body.substr(i * 512, 512);
        }
        EXPECT_EQ(write(packet), expected) << c.length;
        // The packet holds its last chunk.
        EXPECT_EQ(packet.body, body.substr((c.heads.size() - 1) * 512)) << c.length;
    }
}

TEST_F(PacketWriterTest, LastAndChunkingOnlyForChunkablePackets) {
    fwk::VexilonPacket plain("LOGON");
    plain.chunkable = false;
    plain.body = bodyOf(600);
    EXPECT_EQ(write(plain), "LOGON\ncontent-length: 600\n\n" + bodyOf(600));

    fwk::VexilonPacket marked("PING");
    marked.SetHeader("Last", "yes");
    EXPECT_EQ(write(marked), "PING\nlast: yes\n\n");

    // Without a "Mesg-Id" every chunk goes out as a first chunk.
    fwk::VexilonPacket anonymous("URL");
    anonymous.body = bodyOf(600);
    EXPECT_EQ(write(anonymous), "URL\ncontent-length: 512\ntotal-length: 600\n\n" + bodyOf(512) +
                                    "URL\ncontent-length: 88\nlast: 1\ntotal-length: 600\n\n" +
                                    bodyOf(600).substr(512));
}

std::vector<int> drawsOf(std::initializer_list<int> values) {
    return std::vector<int>(values);
}

Salsa20Context keyed() {
    Salsa20Context context;
    const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Salsa20_KeySetup(context, key, 128);
    return context;
}

std::string decipher(std::string_view iv, std::string_view enciphered) {
    Salsa20Context context = keyed();
    Salsa20_IVSetup(context, reinterpret_cast<const std::uint8_t*>(iv.data()));
    std::string plain(enciphered.size(), '\0');
    Salsa20_DecryptBytes(context, reinterpret_cast<const std::uint8_t*>(enciphered.data()),
                         reinterpret_cast<std::uint8_t*>(plain.data()),
                         static_cast<std::uint32_t>(plain.size()));
    return plain;
}

TEST_F(PacketWriterTest, EnciphersEachBodyBehindItsOwnIv) {
    std::vector<int> draws = drawsOf({0x11223344, 0x55667788, 0x01020304, 0x0a0b0c0d, 5, 6});
    std::size_t drawn = 0;
    const vexilon::ScopedRandomSource random([&] { return draws.at(drawn++); });
    Salsa20Context cipher = keyed();

    fwk::VexilonPacket packet("P");
    packet.encrypted = true;
    packet.body = "0123456789";
    const std::string text = write(packet, &cipher);
    const std::string head = "P\ncontent-length: 18\niv: 8\nlast: 1\n\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string iv("\x44\x33\x22\x11\x88\x77\x66\x55", 8);
    EXPECT_EQ(text.substr(head.size(), 8), iv);
    EXPECT_EQ(decipher(iv, text.substr(head.size() + 8)), "0123456789");
    EXPECT_EQ(drawn, 2u);

    // Chunked: "Total-Length" counts the plain body; each chunk draws its own IV.
    fwk::VexilonPacket chunked("URL");
    chunked.encrypted = true;
    chunked.SetHeaderInt64("Mesg-Id", 40);
    chunked.body = bodyOf(600);
    const std::string chunks = write(chunked, &cipher);
    EXPECT_EQ(drawn, 6u);
    const std::string first = "URL\ncontent-length: 520\niv: 8\nmesg-id: 40\ntotal-length: 600\n\n";
    ASSERT_EQ(chunks.substr(0, first.size()), first);
    const std::string firstIv("\x04\x03\x02\x01\x0d\x0c\x0b\x0a", 8);
    EXPECT_EQ(chunks.substr(first.size(), 8), firstIv);
    EXPECT_EQ(decipher(firstIv, chunks.substr(first.size() + 8, 512)), bodyOf(512));
    const std::string second = "URL\ncontent-length: 96\ncorrelation-id: 40\niv: 8\nlast: 1\n"
                               "mesg-id: 41\n\n";
    EXPECT_EQ(chunks.substr(first.size() + 520, second.size()), second);
}

TEST_F(PacketWriterTest, NothingIsEncipheredWithoutFlagCipherOrBody) {
    const vexilon::ScopedRandomSource random([]() -> int {
        ADD_FAILURE() << "no IV expected";
        return 0;
    });
    Salsa20Context cipher = keyed();
    fwk::VexilonPacket unflagged("P");
    unflagged.body = "abc";
    EXPECT_EQ(write(unflagged, &cipher), "P\ncontent-length: 3\nlast: 1\n\nabc");
    fwk::VexilonPacket empty("P");
    empty.encrypted = true;
    EXPECT_EQ(write(empty, &cipher), "P\nlast: 1\n\n");
    fwk::VexilonPacket noCipher("P");
    noCipher.encrypted = true;
    noCipher.body = "abc";
    EXPECT_EQ(write(noCipher), "P\ncontent-length: 3\nlast: 1\n\nabc");
}

TEST(PacketConnectionSend, WhileDisconnectedTheTextWaitsUntilTheClose) {
    connectiontest::RecordingPacketConnection connection;
    fwk::VexilonPacket packet("PING");
    EXPECT_FALSE(connection.SendPacket(packet, nullptr));
    EXPECT_EQ(connection.PendingOutput(), "PING\nlast: 1\n\n");
    connection.Close();
    EXPECT_EQ(connection.PendingOutput(), "");
}

} // namespace
