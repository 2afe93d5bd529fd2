// Reading a response's header block into its status and fields.

#include "support/webrequests/WRHTTPMessage.h"

#include <gtest/gtest.h>

namespace {

using namespace webrequests;

TEST(ResponseHeaderBlock, StatusLineAndFieldsAreRead) {
    // A line that starts with a space or tab continues the field before it. Its outer blanks are
    // trimmed and one space joins it, which gives "first second third". The line without a colon
    // is skipped and does not spoil the block.
    const std::optional<WRHTTPResponseMessage> message =
        WRHTTPResponseMessage::parse("HTTP/1.1 302 Found\r\n"
                                     "Location: /next\r\n"
                                     "X-Long: first\r\n"
                                     " second\r\n"
                                     "\tthird  \r\n"
                                     "Set-Cookie: a=1\r\n"
                                     "set-cookie: b=2\r\n"
                                     "no colon here\r\n"
                                     "\r\n");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->statusCode, 302);
    EXPECT_EQ(message->statusLine, "HTTP/1.1 302 Found");
    EXPECT_EQ(message->httpVersion, "HTTP/1.1");
    EXPECT_EQ(message->headers.value("x-long"), "first second third");
    EXPECT_EQ(message->headers.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    // Repeated fields stay apart: Location, X-Long and the two cookies make four.
    EXPECT_EQ(message->headers.size(), 4U);

    // Another protocol name, a status that is not all digits, and an empty block each give no
    // message at all.
    EXPECT_FALSE(WRHTTPResponseMessage::parse("HTCPCP/1.0 418 Teapot\r\n\r\n"));
    EXPECT_FALSE(WRHTTPResponseMessage::parse("HTTP/1.1 2x0 OK\r\n\r\n"));
    EXPECT_FALSE(WRHTTPResponseMessage::parse(""));
}

TEST(ResponseHeaderBlock, AFieldFoldedOverManyLinesIsReadInOnePass) {
    // Several MiB of continuation lines: once read in quadratic time (each line rebuilt the
    // whole field table, hours for this block), now in one pass.
    constexpr std::size_t kLines = 1 << 20;
    std::string block = "HTTP/1.1 200 OK\r\nX-Folded: start\r\n";
    // Each continuation line is 4 bytes, about 4 MiB in all; the 64 spare bytes hold the closing
    // field.
    block.reserve(block.size() + kLines * 4 + 64);
    for (std::size_t i = 0; i < kLines; ++i) {
        block += " x\r\n";
    }
    block += "After: end\r\n\r\n";

    const std::optional<WRHTTPResponseMessage> message = WRHTTPResponseMessage::parse(block);
    ASSERT_TRUE(message);
    const std::optional<std::string> folded = message->headers.value("X-Folded");
    ASSERT_TRUE(folded);
    // "start" has 5 characters and each line adds a space and an x, so the length is 5 + 2 *
    // 1048576 = 2097157.
    EXPECT_EQ(folded->size(), 5 + kLines * 2);
    EXPECT_EQ(folded->substr(0, 9), "start x x");
    EXPECT_EQ(message->headers.value("After"), "end");
}

TEST(ResponseHeaderBlock, MergingJoinsFieldsOfOneNameWhateverTheirCase) {
    const WRHeaders headers{{"Vary", "a"}, {"ETag", "\"1\""}, {"vary", "b"}, {"VARY", "c"}};
    // The first spelling and the first position win, and the values join in the order they came,
    // even though ETag stands between them.
    EXPECT_EQ(headers.merged(),
              (std::vector<WRHeaders::Field>{{"Vary", "a, b, c"}, {"ETag", "\"1\""}}));
}

} // namespace
