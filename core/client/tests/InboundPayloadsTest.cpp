/*
 * Pins the byte layouts and text formats of inbound packets by comparing encoders and decoders
 * with literal bytes and hand-worked numbers. Payload tests go both ways, from values to bytes and
 * back. Response bodies are wrapped in packets by a small helper and decoded from a table of
 * cases. The time and number tests cover partial, oversized and malformed text. The tests share no
 * state, so they can run in any order.
 */
#include "core/client/InboundPayloads.h"
#include "core/client/WireNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using namespace std::string_literals;

TEST(AdminPayload, IsActionIdAndNameLittleEndian) {
    // The eight bytes of the id all differ, so a swapped order or a cut-off field shows up in the
    // comparison.
    const std::string payload = vexilon::EncodeAdminPayload(4, 0x0102030405060708LL, "Bob");
    // The name needs its own literal: B is a hex digit, so "\x01Bob" would read as one longer
    // escape. The s suffix keeps the zero bytes, where a plain literal would end at the first.
    EXPECT_EQ(payload, "\x04\x00\x00\x00"s
                       "\x08\x07\x06\x05\x04\x03\x02\x01"s
                       "Bob"s);

    const auto decoded = vexilon::DecodeAdminPayload(payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->action, 4);
    EXPECT_EQ(decoded->targetId, 0x0102030405060708LL);
    EXPECT_EQ(decoded->displayName, "Bob");
}

// The fixed part is 4 + 8 = 12 bytes, so an empty name gives the shortest payload that decodes,
// and the 11-byte prefix at the end is one byte short.
TEST(AdminPayload, EmptyNameAndNegativeValuesRoundTrip) {
    const std::string payload = vexilon::EncodeAdminPayload(-1, -2, "");
    // In two's complement -1 is four ff bytes, and -2 is fe followed by seven ff, because the
    // lowest byte goes first.
    EXPECT_EQ(payload, std::string(4, '\xff') + "\xfe" + std::string(7, '\xff'));
    const auto decoded = vexilon::DecodeAdminPayload(payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->action, -1);
    EXPECT_EQ(decoded->targetId, -2);
    EXPECT_TRUE(decoded->displayName.empty());
    // Shorter than its fixed part: nothing to read.
    EXPECT_FALSE(vexilon::DecodeAdminPayload(payload.substr(0, 11)));
}

TEST(GroupTrafficPayload, IsOneLittleEndianWord) {
    EXPECT_EQ(vexilon::EncodeGroupTrafficPayload(vexilon::GroupTraffic::Joined), "\0\0\0\0"s);
    EXPECT_EQ(vexilon::EncodeGroupTrafficPayload(vexilon::GroupTraffic::Left), "\x01\0\0\0"s);
    EXPECT_EQ(vexilon::EncodeGroupTrafficPayload(vexilon::GroupTraffic::JoinedBanned),
              "\x02\0\0\0"s);
    EXPECT_EQ(vexilon::DecodeGroupTrafficPayload("\x02\0\0\0"s), 2);
    // The length has to be exactly four: three bytes and five are both refused, even though the
    // extra byte is zero.
    EXPECT_FALSE(vexilon::DecodeGroupTrafficPayload("\x02\0\0"s));
    EXPECT_FALSE(vexilon::DecodeGroupTrafficPayload("\x02\0\0\0\0"s));
}

// A null type or timestamp leaves that header out altogether, which is not the same as sending it
// empty. The message id is fixed at 77 so that the loop below can check it for all cases.
fwk::VexilonPacket Response(const std::string& body, const char* type = nullptr,
                            const char* timestamp = nullptr) {
    fwk::VexilonPacket packet("RESPONSE");
    packet.SetHeader("Mesg-Id", "77");
    if (type != nullptr) {
        packet.SetHeader("Type", type);
    }
    if (timestamp != nullptr) {
        packet.SetHeader("timestamp", timestamp);
    }
    packet.body = body;
    return packet;
}

TEST(ResponseDecoding, CodesTextsAndLengths) {
    struct Case {
        const char* name;
        fwk::VexilonPacket packet;
        std::int64_t code;
        // Tells no text (nullopt) from empty text: code 4 without a timestamp yields "", the other
        // cases without text yield nullopt.
        std::optional<std::string> text;
    };
    // Codes here are big-endian, unlike the admin payload: 00 00 00 04 is 4. Four ff bytes widen
    // to 4294967295, while eight are signed and give -1. A six-byte body gives code 0 although its
    // last byte is 4.
    const Case cases[] = {
        {"accepted with timestamp", Response("\0\0\0\x04"s, nullptr, "1.5"), 4, "1.5"},
        {"text result", Response("ok", "1"), 0, "ok"},
        {"eight bytes", Response("\0\0\0\0\0\0\0\x0d"s), 13, std::nullopt},
        {"eight bytes, negative", Response(std::string(8, '\xff')), -1, std::nullopt},
        {"four bytes are unsigned", Response("\xff\xff\xff\xff"s), 0xFFFFFFFFLL, std::nullopt},
        {"six bytes", Response("\0\0\0\0\0\x04"s), 0, std::nullopt},
        {"empty", Response(""), 0, std::nullopt},
        {"code 4 without timestamp", Response("\0\0\0\x04"s), 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vexilon::ResponseFields fields = vexilon::DecodeResponse(c.packet);
        EXPECT_EQ(fields.mesgId, 77U);
        EXPECT_EQ(fields.code, c.code);
        EXPECT_EQ(fields.text, c.text);
    }
}

TEST(ServerTimestamp, ReadsSecondsDotMicroseconds) {
    const auto time = vexilon::ParseServerTimestamp("1700000000.250000");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->tv_sec, 1700000000);
    EXPECT_EQ(time->tv_usec, 250000);
    // As "%ld.%d" reads it: the part after the dot is a count of microseconds.
    const auto short_ = vexilon::ParseServerTimestamp("12.5");
    ASSERT_TRUE(short_);
    EXPECT_EQ(short_->tv_usec, 5);
    // Both halves need digits: a missing dot, an empty fraction or a non-numeric second count
    // gives no time at all.
    EXPECT_FALSE(vexilon::ParseServerTimestamp(""));
    EXPECT_FALSE(vexilon::ParseServerTimestamp("12"));
    EXPECT_FALSE(vexilon::ParseServerTimestamp("12."));
    EXPECT_FALSE(vexilon::ParseServerTimestamp("x.5"));
    // Microseconds beyond a second carry into the seconds.
    const auto carried = vexilon::ParseServerTimestamp("10.2500000");
    // 2500000 microseconds are 2 seconds and 500000 over, so 10 becomes 12.
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->tv_sec, 12);
    EXPECT_EQ(carried->tv_usec, 500000);
}

TEST(ServerTimestamp, LocalTimeSubtractsTheDeltaWithBorrow) {
    // 200 - 300 is -100, so one second is borrowed: 1000000 - 100 = 999900, and 100 - 10 - 1 = 89.
    const timeval local = vexilon::SubtractTime(timeval{100, 200}, 10, 300);
    EXPECT_EQ(local.tv_sec, 89);
    EXPECT_EQ(local.tv_usec, 999900);
    // A negative delta adds: 900000 + 200000 = 1100000 carries one second, giving 100 + 5 + 1 =
    // 106 and 100000.
    const timeval ahead = vexilon::SubtractTime(timeval{100, 900000}, -5, -200000);
    EXPECT_EQ(ahead.tv_sec, 106);
    EXPECT_EQ(ahead.tv_usec, 100000);
}

TEST(WireNumbers, ReadLikeTheCLibraryFromTheGivenBytesOnly) {
    EXPECT_EQ(vexilon::ReadInt("  -42abc"), -42);
    EXPECT_EQ(vexilon::ReadInt("+7"), 7);
    EXPECT_EQ(vexilon::ReadInt("x1"), 0);
    // Values out of range stop at the nearest limit instead of wrapping.
    EXPECT_EQ(vexilon::ReadInt("99999999999"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(vexilon::ReadInt("-99999999999"), std::numeric_limits<std::int32_t>::min());
    // The view covers two characters of a longer literal, so a reader that ran on to the
    // terminator would return 12345.
    EXPECT_EQ(vexilon::ReadInt(std::string_view("12345", 2)), 12);
    EXPECT_EQ(vexilon::ReadInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(vexilon::ReadUnsigned64("18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(vexilon::ReadUnsigned64("99999999999999999999"),
              std::numeric_limits<std::uint64_t>::max());
    // A minus sign on an unsigned value wraps as in strtoull, so -1 becomes the maximum.
    EXPECT_EQ(vexilon::ReadUnsigned64("-1"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(vexilon::ScanUnsigned32("12"), 12U);
    // The scanning form reports missing digits as no value, where ReadInt gives 0 and cannot be
    // told from a real zero.
    EXPECT_FALSE(vexilon::ScanUnsigned32("abc"));
    EXPECT_FALSE(vexilon::ScanUnsigned32(""));
    EXPECT_FLOAT_EQ(vexilon::ReadFloat(" 51.5x"), 51.5F);
    EXPECT_FLOAT_EQ(vexilon::ReadFloat("-0.25"), -0.25F);
    EXPECT_FLOAT_EQ(vexilon::ReadFloat("nope"), 0.0F);
}

} // namespace
