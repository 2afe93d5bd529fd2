#include "core/connection/ReceiveBuffer.h"
#include "core/connection/PacketWriter.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using connectiontest::RecordingPacketConnection;

// Everything left in the buffer, front part after front part, as the reader consumes it.
std::string Drain(fwk::ReceiveBuffer& buffer) {
    std::string all;
    while (!buffer.empty()) {
        const std::string_view front = buffer.View();
        all.append(front);
        buffer.Consume(front.size());
    }
    return all;
}

TEST(ReceiveBuffer, BorrowsUntilKeptAndCopiesOnlyToCompleteAKeptLine) {
    fwk::ReceiveBuffer buffer;
    buffer.SetBorrowing(true);
    std::string received = "first\nsecond";
    buffer.Append(received);
    EXPECT_EQ(buffer.View().data(), received.data()); // borrowed, not copied
    buffer.Consume(6);
    buffer.Keep();
    received.assign("XXXXXXXXXXXX"); // the caller's bytes are gone after the receive
    EXPECT_EQ(buffer.View(), "second");

    // The kept line is completed by a copy up to the new bytes' first line feed; the rest
    // stays borrowed and follows it.
    const std::string next = " half\nthird\nfourth";
    buffer.Append(next);
    EXPECT_EQ(buffer.View(), "second half\n");
    EXPECT_EQ(buffer.size(), next.size() + 6);
    buffer.Consume(12);
    EXPECT_EQ(buffer.View().data(), next.data() + 6);
    EXPECT_EQ(buffer.ScanLine().end, 5u);

    // A receive within a receive keeps the borrowed bytes before it adds its own.
    const std::string nested = " and more\n";
    buffer.Append(nested);
    buffer.Keep();
    EXPECT_EQ(Drain(buffer), "third\nfourth and more\n");

    // A line that does not end in the new bytes is copied whole.
    buffer.Append("no end");
    buffer.Keep();
    const std::string more = " yet";
    buffer.Append(more);
    EXPECT_EQ(buffer.View(), "no end yet");
    buffer.Clear();
    EXPECT_TRUE(buffer.empty());
}

TEST(ReceiveBuffer, WithoutBorrowingEveryAppendIsCopied) {
    fwk::ReceiveBuffer buffer;
    std::string received = "a\nb";
    buffer.Append(received);
    received.assign("XXX");
    buffer.Append("c\n");
    EXPECT_EQ(buffer.View(), "a\nbc\n");
}

TEST(ReceiveBuffer, ScanLineFindsTheMarksBeforeTheFirstLineFeed) {
    struct Case {
        std::string text;
        std::size_t end, colon, firstCr, lastCr;
    };
    constexpr std::size_t npos = fwk::ReceiveBuffer::Line::npos;
    const std::string longName(40, 'n');
    const Case cases[] = {
        {"", npos, npos, npos, npos},
        {"no line feed: here\r", npos, 12, 18, 18},
        {"a: b\r\n", 5, 1, 4, 4},
        {"\n:", 0, npos, npos, npos},
        {"x\ry:z\r\r\nq:\r", 7, 3, 1, 6},
        {longName + ":" + std::string(30, 'v') + "\r\n", 72, 40, 71, 71},
        {std::string(31, 'a') + "\r" + std::string(20, 'b') + "\n", 52, npos, 31, 31},
    };
    for (const Case& c : cases) {
        fwk::ReceiveBuffer buffer;
        buffer.Append(c.text);
        const fwk::ReceiveBuffer::Line line = buffer.ScanLine();
        EXPECT_EQ(line.end, c.end) << c.text;
        EXPECT_EQ(line.colon, c.colon) << c.text;
        EXPECT_EQ(line.firstCr, c.firstCr) << c.text;
        EXPECT_EQ(line.lastCr, c.lastCr) << c.text;
    }
}

// The reader gives the same packets however the stream is cut into receives, including cuts
// inside lines, between a carriage return and its line feed, and inside bodies.
TEST(PacketReaderSplits, EveryCutGivesTheSamePackets) {
    const std::string stream = "MESG\r\nMesg-Id: 5\r\nX-Two:  spaced\r\nA:b\r\n"
                               "odd\rcr: v\r\r\n"
                               "cut: a\rb\r\n"
                               "no colon line\r\n"
                               "Content-Length: 4\r\n\r\nbodyNEXT\nk: v\n\n"
                               "\nSTRAY\nx: 1\n\n";
    RecordingPacketConnection whole;
    whole.Connect();
    whole.Receive(stream);
    ASSERT_EQ(whole.packets.size(), 3u);
    const fwk::VexilonPacket& first = whole.packets[0];
    EXPECT_EQ(first.command, "MESG");
    using Headers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Headers(first.Headers().begin(), first.Headers().end()),
              (Headers{{"a", "b"},
                       {"content-length", "4"},
                       {"cut", "a"},
                       {"mesg-id", "5"},
                       {"odd\rcr", "v"},
                       {"x-two", " spaced"}}));
    EXPECT_EQ(first.body, "body");
    EXPECT_EQ(whole.packets[1].command, "NEXT");
    EXPECT_EQ(whole.packets[2].command, "");
    EXPECT_EQ(whole.packets[2].GetHeader("x"), "1");

    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        for (const std::size_t second : {cut, stream.size()}) {
            RecordingPacketConnection split;
            split.Connect();
            split.Receive(stream.substr(0, cut));
            split.Receive(stream.substr(cut, second - cut));
            split.Receive(stream.substr(second));
            ASSERT_EQ(split.packets.size(), whole.packets.size()) << cut;
            for (std::size_t n = 0; n < whole.packets.size(); ++n) {
                EXPECT_EQ(split.packets[n].command, whole.packets[n].command) << cut;
                EXPECT_TRUE(split.packets[n].Headers() == whole.packets[n].Headers()) << cut;
                EXPECT_EQ(split.packets[n].body, whole.packets[n].body) << cut;
            }
            EXPECT_TRUE(split.Input().empty());
        }
    }
    // One byte at a time.
    RecordingPacketConnection bytes;
    bytes.Connect();
    for (const char c : stream) {
        bytes.Receive(std::string(1, c));
    }
    ASSERT_EQ(bytes.packets.size(), whole.packets.size());
    EXPECT_TRUE(bytes.packets[0].Headers() == first.Headers());
}

// Header lines of every length from one byte to past two 64-byte blocks, starting at every
// offset within a block, with names that share their first eight bytes, arrive out of order
// or again, and capitals in names and values: the reader stores what a plain line-by-line
// reading stores.
TEST(PacketReaderSplits, HeaderLinesOfEveryLengthAtEveryOffset) {
    std::vector<std::string> lines;
    for (std::size_t length = 1; length <= 140; ++length) {
        const std::size_t nameSize = length % 21;
        std::string name = "Content-" + std::string(nameSize, 'A' + length % 26);
        name.resize(nameSize);
        std::string line = name + ":" + (length % 3 == 0 ? " " : "") + "Value-";
        line.resize(std::max(line.size(), length), 'V');
        lines.push_back(line);
    }
    lines.push_back("Content-Length-Extra: x");
    lines.push_back("content-TYPE: Text/Plain");
    lines.push_back("b: 2");
    lines.push_back("a: 1");
    lines.push_back("A: again");
    for (std::size_t offset = 0; offset < 64; ++offset) {
        // A first packet whose body puts the second packet's lines at another offset.
        std::string stream = "P\ncontent-length: " + std::to_string(offset) + "\n\n" +
                             std::string(offset, '.') + "HEAD\n";
        fwk::HeaderMap expected;
        for (const std::string& line : lines) {
            stream += line + "\n";
            const std::size_t colon = line.find(':');
            std::string_view value = std::string_view(line).substr(colon + 1);
            if (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            expected.SetLowerCased(std::string_view(line).substr(0, colon), value);
        }
        stream += "\n";
        for (const std::size_t cut : {stream.size(), offset + 40, stream.size() - 70}) {
            RecordingPacketConnection reader;
            reader.Connect();
            reader.Receive(std::string(stream.substr(0, cut)));
            reader.Receive(std::string(stream.substr(cut)));
            ASSERT_EQ(reader.packets.size(), 2u) << offset;
            EXPECT_EQ(reader.packets[1].command, "HEAD");
            EXPECT_TRUE(reader.packets[1].Headers() == expected) << offset << " " << cut;
            EXPECT_EQ(*reader.packets[1].Headers().Find("content-type"), "Text/Plain");
            EXPECT_EQ(*reader.packets[1].Headers().Find("a"), "again");
        }
    }
}

// The stream with the header lines of every head reversed, or its second half first.
std::string Reordered(const std::string& stream, bool reverse) {
    std::string out;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        std::size_t end = stream.find('\n', pos);
        out.append(stream, pos, end + 1 - pos);
        pos = end + 1;
        std::vector<std::string> lines;
        std::size_t length = 0;
        while (stream[pos] != '\n') {
            end = stream.find('\n', pos);
            lines.push_back(stream.substr(pos, end + 1 - pos));
            if (lines.back().starts_with("content-length: ")) {
                length = std::stoul(lines.back().substr(16));
            }
            pos = end + 1;
        }
        if (reverse) {
            std::reverse(lines.begin(), lines.end());
        } else {
            std::rotate(lines.begin(),
                        lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2), lines.end());
        }
        for (const std::string& line : lines) {
            out += line;
        }
        out.append(stream, pos, 1 + length);
        pos += 1 + length;
    }
    return out;
}

// What the writer sends (a whole packet, message chunks passed on one by one, chunks joined
// here, a packet without a body), with the header lines of every head in other orders, and a
// head with a repeated name, empty values and carriage returns: cut anywhere into two
// receives, the reader delivers what it delivers for the writer's own order, byte for byte.
TEST(PacketReaderSplits, HeadsInAnyOrderCutAnywhereGiveTheWritersPackets) {
    std::uint64_t nextId = 900;
    const vexilon::PacketWriter writer([&nextId] { return nextId++; });
    std::string sorted;
    const auto write = [&writer, &sorted](const char* command, std::size_t bodySize,
                                          std::uint64_t id) {
        fwk::VexilonPacket packet(command);
        packet.SetHeaderInt64("Mesg-Id", id);
        packet.SetHeaderInt("PS", static_cast<std::int32_t>(id % 7));
        packet.SetHeader("From", "user" + std::to_string(id));
        packet.body.assign(bodySize, static_cast<char>('a' + id));
        writer.Write(packet, nullptr, sorted);
    };
    write("P", 20, 1);
    write("MESG", 1100, 2);
    write("URL", 1300, 3);
    write("TYPING", 0, 4);
    const std::string odd =
        "MESG\r\nZ: 1\r\nEmpty:\r\nz: 2\r\nBlank: \r\ncontent-length: 2\r\n\r\nok";

    RecordingPacketConnection whole;
    whole.Connect();
    whole.Receive(sorted + odd);
    ASSERT_EQ(whole.packets.size(), 7u);
    EXPECT_EQ(whole.packets[4].body, std::string(1300, 'd'));
    fwk::VexilonPacket& last = whole.packets[6];
    EXPECT_EQ(last.Headers().size(), 4u);
    EXPECT_TRUE(last.HasHeader("empty"));
    EXPECT_EQ(last.Serialise(), "MESG\ncontent-length: 2\nz: 2\n\nok");

    for (const bool reverse : {true, false}) {
        const std::string stream = Reordered(sorted, reverse) + odd;
        ASSERT_NE(stream.substr(0, sorted.size()), sorted);
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            RecordingPacketConnection split;
            split.Connect();
            split.Receive(stream.substr(0, cut));
            split.Receive(stream.substr(cut));
            ASSERT_EQ(split.packets.size(), whole.packets.size()) << cut;
            for (std::size_t n = 0; n < whole.packets.size(); ++n) {
                EXPECT_EQ(split.packets[n].command, whole.packets[n].command) << cut;
                EXPECT_EQ(split.packets[n].Serialise(), whole.packets[n].Serialise())
                    << reverse << " " << cut << " " << n;
            }
            EXPECT_TRUE(split.Input().empty());
        }
    }
}

} // namespace
