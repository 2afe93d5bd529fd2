/*
 * Checks the byte accounting behind reads: the pre-buffer that holds bytes not yet handed out, and
 * the read packet that decides how many bytes to take next. The packet's limit, its fixed length
 * or its terminator caps each step, and bytesDone says how far the read has come. The tests set
 * bytesDone by hand in place of a socket's read loop.
 */
#include "support/socket/DispatchSocketPackets.h"
#include "support/socket/DispatchSocketPreBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace socketlib;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Capacity is secured before the write pointer is fetched, because growing may move the storage;
// didWrite then makes the copied bytes count as available.
void fill(DispatchSocketPreBuffer& pre, const std::string& text) {
    pre.ensureCapacityForWrite(text.size());
    std::memcpy(pre.writeBuffer(), text.data(), text.size());
    pre.didWrite(text.size());
}

TEST(DispatchSocketPreBufferTest, GrowsByTheShortfallAndRewindsWhenEmptied) {
    DispatchSocketPreBuffer pre(4);
    fill(pre, "abc");
    EXPECT_EQ(pre.availableSpace(), 1U);
    // One byte is free and four are needed, so the capacity grows by the missing three: 4 + 3 = 7.
    fill(pre, "defg");
    EXPECT_EQ(pre.capacity(), 7U);
    pre.didRead(2);
    EXPECT_EQ(pre.availableBytes(), 5U);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pre.readBuffer()), 5), "cdefg");
    EXPECT_EQ(pre.availableSpace(), 0U); // the read part is not reused yet
    // Taking the last five bytes empties the buffer, which makes the whole capacity of 7 writable
    // again.
    pre.didRead(5);
    EXPECT_EQ(pre.availableSpace(), 7U);
}

struct TermCase {
    const char* name;
    std::string packetBytes; // already in the packet
    std::string preBytes;
    std::size_t maxLength;
    bool found;
    std::size_t take;
};

TEST(DispatchReadPacketTest, TerminatorSearchOverThePreBuffer) {
    // The take counts pre-buffer bytes only. With "ab\r" in the packet and "\nxy" waiting, one
    // byte completes the terminator. In the last case "a" plus "b\r\n" makes exactly the maximum
    // of 4, so 3 are taken. Without a match, everything that the maximum permits is taken.
    const TermCase cases[] = {
        {"whole terminator in the pre-buffer", "", "abc\r\ndef", 0, true, 5},
        {"straddling packet and pre-buffer", "ab\r", "\nxy", 0, true, 1},
        {"not there", "ab", "cdef", 0, false, 4},
        {"too few bytes to hold it", "", "\r", 0, false, 1},
        {"capped by the maximum", "", "abcdef", 4, false, 4},
        {"found within the maximum", "a", "b\r\nc", 4, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DispatchReadPacket packet(nullptr, 0, c.maxLength, -1, 0, bytesOf("\r\n"), 1);
        packet.buffer->assign(c.packetBytes.begin(), c.packetBytes.end());
        // bytesDone must agree with the bytes just placed in the packet, since the search
        // continues from them.
        packet.bytesDone = c.packetBytes.size();
        DispatchSocketPreBuffer pre(16);
        fill(pre, c.preBytes);
        bool found = false;
        EXPECT_EQ(packet.readLengthForTermWithPreBuffer(pre, found), c.take);
        EXPECT_EQ(found, c.found);
    }
}

TEST(DispatchReadPacketTest, ReadLengthsRespectTheKindOfRead) {
    DispatchReadPacket fixed(nullptr, 0, 0, -1, 10, {}, 1);
    fixed.bytesDone = 7;
    // 10 wanted less 7 done leaves 3, whatever the hint of 100 offers.
    EXPECT_EQ(fixed.readLengthForNonTermWithHint(100), 3U);
    EXPECT_EQ(fixed.buffer->size(), 10U);

    DispatchReadPacket bounded(nullptr, 0, 8, -1, 0, {}, 1);
    bounded.bytesDone = 5;
    // Here the maximum does the capping: 8 - 5 = 3.
    EXPECT_EQ(bounded.readLengthForNonTermWithHint(100), 3U);
    EXPECT_EQ(bounded.buffer->size(), 0U); // nothing reserved before bytes arrive

    DispatchReadPacket term(nullptr, 0, 6, -1, 0, bytesOf("\n"), 1);
    term.bytesDone = 2;
    EXPECT_EQ(term.readLengthForTermWithHint(100), 4U);

    auto caller = std::make_shared<std::vector<std::uint8_t>>(bytesOf("xy"));
    // The packet writes into the caller's own vector from offset 1 and remembers its length of 2
    // from before the read.
    DispatchReadPacket into(caller, 1, 0, -1, 0, {}, 1);
    EXPECT_FALSE(into.bufferOwner);
    EXPECT_EQ(into.originalBufferLength, 2U);
    // Offset 1 plus nothing done plus 4 more needs 5 bytes, so the shared vector grows from 2 to
    // 5.
    into.ensureCapacityForAdditionalDataOfLength(4);
    EXPECT_EQ(caller->size(), 5U);
}

} // namespace
