/*
 * Pins the 16-byte form of a timeval, eight bytes of seconds, four of microseconds and four of
 * padding, by encoding known times and decoding them back.
 */
#include "core/quorvane/TimeBlob.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TimeBlobTest, LayoutIsLittleEndianSecondsMicrosecondsAndPadding) {
    struct Case {
        timeval time;
        TimeBlob bytes;
    };
    // 999999 is 0x0F423F, stored lowest byte first as 3F 42 0F 00. A time of -1 second fills all
    // eight bytes with FF, so the sign survives the way back.
    const Case cases[] = {
        {{0x0000000102030405, 0x00060708},
         {0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x08, 0x07, 0x06, 0x00, 0, 0, 0, 0}},
        {{1700000000, 999999},
         {0x00, 0xF1, 0x53, 0x65, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x42, 0x0F, 0x00, 0, 0, 0, 0}},
        {{-1, 0},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeTimeBlob(c.time), c.bytes) << c.time.tv_sec;
        const timeval back = DecodeTimeBlob(c.bytes);
        EXPECT_EQ(back.tv_sec, c.time.tv_sec);
        EXPECT_EQ(back.tv_usec, c.time.tv_usec);
    }
}

TEST(TimeBlobTest, PaddingIsIgnoredAndOtherLengthsReadAsZero) {
    TimeBlob bytes = EncodeTimeBlob({42, 7});
    bytes[12] = 0xAA;
    bytes[15] = 0x55;
    EXPECT_EQ(DecodeTimeBlob(bytes).tv_sec, 42);
    EXPECT_EQ(DecodeTimeBlob(bytes).tv_usec, 7);

    // Twelve bytes hold both fields in full, yet the blob reads as zero: only the exact length of
    // 16 is decoded.
    const std::vector<std::uint8_t> shortBlob(bytes.begin(), bytes.begin() + 12);
    const std::vector<std::uint8_t> longBlob(20, 0x11);
    for (const std::vector<std::uint8_t>& blob :
         {shortBlob, longBlob, std::vector<std::uint8_t>{}}) {
        const timeval time = DecodeTimeBlob(blob);
        EXPECT_EQ(time.tv_sec, 0);
        EXPECT_EQ(time.tv_usec, 0);
    }
}

} // namespace
