/*
 * Checks MD5 against the published RFC 1321 digests through the hex buffer, string and raw byte
 * forms, then checks that input fed in pieces agrees with the one-shot result. The piecewise path
 * needs MD5Init first, then the updates in input order, then MD5Final.
 */
#include "core/libcommon/Md5.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

struct DigestCase {
    const char* input;
    const char* hex;
};

// The test suite of RFC 1321.
constexpr DigestCase kRfcCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890" // eight times "1234567890"
     "1234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Writes the high half of each byte first, so 0xd4 gives "d4". Raw digests can then be compared
// without the hex functions under test.
std::string hexOf(const std::array<uint8_t, 16>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

TEST(Md5Test, RfcTestSuiteInAllForms) {
    for (const auto& c : kRfcCases) {
        SCOPED_TRACE(c.input);
        const int length = int(std::strlen(c.input));

        char text[kMD5HexSize];
        // With no zero byte left in the buffer, the string comparison holds only if the call
        // writes the terminator itself.
        std::memset(text, 'x', sizeof text);
        EXPECT_TRUE(MD5HexDigest(c.input, length, text, sizeof text));
        EXPECT_STREQ(text, c.hex);

        EXPECT_EQ(MD5HexDigest(std::string_view(c.input)), c.hex);

        std::array<uint8_t, 16> digest{};
        MD5Digest(c.input, length, digest);
        EXPECT_EQ(hexOf(digest), c.hex);
    }
}

TEST(Md5Test, MillionLetters) {
    // 1000000 is exactly 15625 blocks of 64, so the padding fills a block of its own.
    const std::string input(1000000, 'a');
    EXPECT_EQ(MD5HexDigest(input), "7707d6ae4e027c70eea2a935c2296f21");
}

// Piecewise updates must give the one-shot digest whatever the cuts, in particular around
// the 64-byte block and the 56-byte padding limit.
TEST(Md5Test, PiecewiseUpdatesMatchOneShot) {
    std::string input;
    for (int n = 0; n < 300; ++n) {
        // 37 is odd, so the byte values repeat only after 256 steps and a lost or swapped piece
        // changes the input.
        input += char(n * 37 + 11);
    }
    // Padding takes at least one marker byte and an eight-byte length: 55 + 1 + 8 = 64 still fits
    // one block, 56 needs a second. 119 and 120 repeat this one block later.
    for (const std::size_t total : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        const std::string_view whole(input.data(), total);
        const std::string expected = MD5HexDigest(whole);
        for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u}) {
            SCOPED_TRACE(testing::Message() << "total " << total << " piece " << piece);
            MD5Context context;
            MD5Init(context);
            for (std::size_t at = 0; at < total; at += piece) {
                // The last piece may be short: 300 in pieces of 65 ends with 40.
                MD5Update(context, whole.data() + at, std::min(piece, total - at));
            }
            std::array<uint8_t, 16> digest{};
            MD5Final(context, digest);
            EXPECT_EQ(hexOf(digest), expected);
        }
    }
}

TEST(Md5Test, HexDigestBufferRules) {
    // Too small: emptied, nothing written past the first byte.
    char small[kMD5HexSize - 1];
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(MD5HexDigest("abc", 3, small, sizeof small));
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[1], 'x');

    EXPECT_FALSE(MD5HexDigest("abc", 3, nullptr, kMD5HexSize));
    char untouched = 'x';
    // With size 0 there is no room even for a terminator, so the call fails without writing.
    EXPECT_FALSE(MD5HexDigest("abc", 3, &untouched, 0));
    EXPECT_EQ(untouched, 'x');

    // A negative length digests nothing.
    char text[kMD5HexSize];
    EXPECT_TRUE(MD5HexDigest("abc", -5, text, sizeof text));
    EXPECT_STREQ(text, "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
