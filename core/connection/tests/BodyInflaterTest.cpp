/*
 * Checks that InflateBody swaps a zlib stream for its plain bytes when "Compression" is "1" and
 * "os" gives the exact plain size. packetOf builds each packet, so a case varies only the two
 * headers or the body bytes. A refused size or another compression value must leave the received
 * body in place.
 */
#include "core/connection/BodyInflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

using vexilon::InflateResult;

std::string compressed(const std::string& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    // compressBound gives the worst-case size; compress() then writes the real length back into
    // size, and the resize below cuts off the unused tail.
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(plain.data()),
                       static_cast<uLong>(plain.size())),
              Z_OK);
    out.resize(size);
    return out;
}

fwk::VexilonPacket packetOf(const std::string& body, const char* compression, const char* os) {
    fwk::VexilonPacket packet("SUB PROFILE");
    packet.SetHeader("Compression", compression);
    packet.SetHeader("os", os);
    packet.body = body;
    return packet;
}

TEST(BodyInflater, CompressedBodyIsReplacedByItsPlainBytes) {
    std::string plain;
    for (int i = 0; i < 3000; ++i) {
        plain += "contact " + std::to_string(i % 97) + "\n";
    }
    auto packet = packetOf(compressed(plain), "1", std::to_string(plain.size()).c_str());
    EXPECT_EQ(vexilon::InflateBody(packet), InflateResult::Inflated);
    EXPECT_EQ(packet.body, plain);

    auto empty = packetOf(compressed(""), "1", "0");
    EXPECT_EQ(vexilon::InflateBody(empty), InflateResult::Inflated);
    EXPECT_EQ(empty.body, "");
}

TEST(BodyInflater, OtherCompressionValuesLeaveTheBody) {
    for (const char* value : {"0", "2", "", "yes"}) {
        auto packet = packetOf("raw", value, "3");
        EXPECT_EQ(vexilon::InflateBody(packet), InflateResult::NotCompressed) << value;
        EXPECT_EQ(packet.body, "raw");
    }
}

TEST(BodyInflater, BadSizesAndStreamsFailAndKeepTheBody) {
    const std::string body = compressed("hello hello hello");
    // The plain text has 17 bytes, so "5" and "40" are valid numbers that do not match it;
    // 16777217 is one above kMaxBodyLength.
    const char* badSizes[] = {"-1", "16777217", "99999999999", "5", "40"};
    for (const char* os : badSizes) {
        auto packet = packetOf(body, "1", os);
        EXPECT_EQ(vexilon::InflateBody(packet), InflateResult::Failed) << os;
        EXPECT_EQ(packet.body, body) << os;
    }
    std::string broken = body;
    broken[broken.size() / 2] ^= 0x55;
    auto corrupt = packetOf(broken, "1", "17");
    EXPECT_EQ(vexilon::InflateBody(corrupt), InflateResult::Failed);
    // The three bytes cut off belong to the four-byte checksum at the end of a zlib stream, so the
    // compressed data itself is still whole.
    auto truncated = packetOf(body.substr(0, body.size() - 3), "1", "17");
    EXPECT_EQ(vexilon::InflateBody(truncated), InflateResult::Failed);
}

} // namespace
