/*
 * Cuts a known byte stream into fixed-size buffers and compares the result with literal strings,
 * so lost, repeated or reordered bytes show up; a last test pins the voice format's figures. The
 * helper acts as the device: it copies in what fits, commits it, and clears the assembler whenever
 * a commit reports a full buffer.
 */
#include "platform/media/BufferAssembler.h"
#include "platform/media/QtAudioDevices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds the stream in pieces of the given sizes and returns the whole buffers handed on.
std::vector<std::string> assemble(std::size_t bufferSize, const std::string& stream,
                                  const std::vector<std::size_t>& pieces) {
    media::BufferAssembler assembler(bufferSize);
    std::vector<std::string> whole;
    std::size_t at = 0;
    for (const std::size_t piece : pieces) {
        std::size_t left = piece;
        while (left > 0 && at < stream.size()) {
            // The three limits keep the copy inside the piece, the buffer and the stream: one
            // piece of 26 goes into buffers of 10 as 10, 10 and 6.
            const std::size_t count = std::min({left, assembler.room(), stream.size() - at});
            std::memcpy(assembler.writePointer(), stream.data() + at, count);
            at += count;
            left -= count;
            if (assembler.commit(count)) {
                whole.emplace_back(assembler.data(), assembler.size());
                assembler.clear();
            }
        }
    }
    return whole;
}

TEST(BufferAssemblerTest, PiecesOfAnySizeMakeWholeBuffersInOrderAndKeepTheRest) {
    const std::string stream = "abcdefghijklmnopqrstuvwxyz";
    struct Case {
        std::vector<std::size_t> pieces;
        std::vector<std::string> whole;
    };
    // Where all 26 letters are fed, the last six stay in the assembler and must not come out. In
    // the last case the second piece ends exactly on the boundary, so the third starts a new
    // buffer.
    const std::vector<Case> cases = {
        {{26}, {"abcdefghij", "klmnopqrst"}},
        {{3, 3, 3, 3, 3, 3, 3, 3, 2}, {"abcdefghij", "klmnopqrst"}},
        {{10, 10}, {"abcdefghij", "klmnopqrst"}},
        {{9}, {}},
        {{1, 9, 1}, {"abcdefghij"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assemble(10, stream, c.pieces), c.whole);
    }
}

TEST(BufferAssemblerTest, ACommitNeverRunsPastTheBuffer) {
    media::BufferAssembler assembler(4);
    EXPECT_FALSE(assembler.commit(3));
    EXPECT_EQ(assembler.room(), 1U);
    // Five bytes are claimed with room for one: the commit counts one and reports the buffer full.
    EXPECT_TRUE(assembler.commit(5));
    EXPECT_EQ(assembler.filled(), 4U);
    EXPECT_EQ(assembler.room(), 0U);
}

TEST(VoiceAudioFormatTest, SixteenKilohertzMonoSixteenBit) {
    const QAudioFormat format = media::voiceAudioFormat();
    EXPECT_EQ(format.sampleRate(), 16000);
    EXPECT_EQ(format.channelCount(), 1);
    EXPECT_EQ(format.sampleFormat(), QAudioFormat::Int16);
    EXPECT_EQ(format.bytesPerFrame(), 2);
}

} // namespace
