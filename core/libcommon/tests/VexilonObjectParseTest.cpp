/*
 * Checks how VexilonObject reads a packet from text: a command line, header lines, an empty line,
 * then a body. A table of texts runs through one parameterised test, which compares the result,
 * command, headers and body. The result tells the caller how to go on: 0 when the text is used up,
 * a positive count of bytes left over, a negative value when something is missing, or kMalformed
 * for a length that cannot be used. The tests at the end join Parse with Serialise, reading
 * packets back and walking through a stream.
 */
#include "core/libcommon/VexilonObject.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Copies the headers into a vector, so that they can be compared as a whole, order included, with
// the list in a case.
Headers HeadersOf(const fwk::VexilonObject& o) {
    return Headers(o.Headers().begin(), o.Headers().end());
}

struct ParseCase {
    std::string text;
    bool lengthOnly;
    std::int64_t result;
    std::string command;
    Headers headers;
    std::string body;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. It makes a failing row show its text.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "'" << c.text << "' lengthOnly=" << c.lengthOnly;
}

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ReadsCommandHeadersBodyAndResult) {
    const ParseCase& c = GetParam();
    fwk::VexilonPacket p;
    // Leftovers of an earlier packet must never show through.
    ASSERT_EQ(p.Parse("OLD\nold: 1\ncontent-length: 3\n\nxyz", false), 0);
    EXPECT_EQ(p.Parse(c.text, c.lengthOnly), c.result);
    EXPECT_EQ(p.command, c.command);
    EXPECT_EQ(HeadersOf(p), c.headers);
    EXPECT_EQ(p.body, c.body);
}

// A line counts only once its line feed has come: "A" yields no command, and "A\nB: c" yields the
// command but no header. With a content-length the result is the bytes present minus the bytes
// promised: "abc" for 5 gives 3 - 5 = -2, "abcdefg" gives 7 - 5 = 2. Without one, lengthOnly
// decides: true leaves "rest" unread and returns 4, false takes it as the body and returns 0. One
// space after the colon is dropped, further ones stay in the value. The row with zero bytes passes
// its size, 25, because a plain literal would end at the first of them.
INSTANTIATE_TEST_SUITE_P(
    Examples, ParseTable,
    ::testing::Values(
        ParseCase{"MESG\r\nMesg-Id: 5\r\n\r\n", false, 0, "MESG", {{"mesg-id", "5"}}, ""},
        ParseCase{"A\nB: c", false, -1, "A", {}, ""},
        ParseCase{"A\nB: c\n", false, -1, "A", {{"b", "c"}}, ""},
        ParseCase{"", false, -1, "", {}, ""}, ParseCase{"A", false, -1, "", {}, ""},
        ParseCase{"A\ncontent-length: 5\n\nabc", false, -2, "A", {{"content-length", "5"}}, "abc"},
        ParseCase{
            "A\ncontent-length: 5\n\nabcdefg", false, 2, "A", {{"content-length", "5"}}, "abcde"},
        ParseCase{
            "A\ncontent-length: 5\n\nabcde", true, 0, "A", {{"content-length", "5"}}, "abcde"},
        ParseCase{"A\ncontent-length: 0\n\nnext", false, 4, "A", {{"content-length", "0"}}, ""},
        ParseCase{"HTTP/1.0 200 OK\n\n", true, 0, "HTTP/1.0 200 OK", {}, ""},
        ParseCase{"X\n\nrest", true, 4, "X", {}, ""},
        ParseCase{"X\n\nrest", false, 0, "X", {}, "rest"}, ParseCase{"\n\n", false, 0, "", {}, ""},
        ParseCase{"X\nX-Foo:bar\n\n", false, 0, "X", {{"x-foo", "bar"}}, ""},
        ParseCase{"X\nX-Foo: bar\n\n", false, 0, "X", {{"x-foo", "bar"}}, ""},
        ParseCase{"X\nX-Foo:  bar\n\n", false, 0, "X", {{"x-foo", " bar"}}, ""},
        ParseCase{"X\nX-Foo:\n\n", false, 0, "X", {{"x-foo", ""}}, ""},
        ParseCase{"X\na: b: c\n\n", false, 0, "X", {{"a", "b: c"}}, ""},
        ParseCase{"X\nabc\n\n", false, 0, "X", {{"abc", "abc"}}, ""},
        ParseCase{"X\n abc\n\n", false, 0, "X", {{" abc", "abc"}}, ""},
        ParseCase{"X\nk: 1\nK: 2\n\n", false, 0, "X", {{"k", "2"}}, ""},
        // A line is cut at its last carriage return, whatever follows it.
        ParseCase{"X\r junk\nk: v\rtail\n\r\n", false, 0, "X", {{"k", "v"}}, ""},
        // A carriage return inside a value ends the value.
        ParseCase{"X\nk: a\rb\r\n\r\n", false, 0, "X", {{"k", "a"}}, ""},
        // Line ends may mix; the empty line may be "\r\n" or "\n".
        ParseCase{"X\r\nk: v\n\r\nbody", false, 0, "X", {{"k", "v"}}, "body"},
        // The body may hold anything, zero bytes and line ends included.
        ParseCase{std::string("X\ncontent-length: 4\n\n\0\n\r\n", 25),
                  false,
                  0,
                  "X",
                  {{"content-length", "4"}},
                  std::string("\0\n\r\n", 4)},
        // Non-numeric lengths read as 0.
        ParseCase{"X\ncontent-length: abc\n\nzz", false, 2, "X", {{"content-length", "abc"}}, ""},
        ParseCase{"X\nContent-Length: 2\n\nzz", false, 0, "X", {{"content-length", "2"}}, "zz"}));

// A negative length, or one above 2147483647, is refused whatever lengthOnly says. The command and
// headers read so far stay available, while the body is left empty even if bytes follow. The
// leading space in the second row stays in the stored value but does not hide the minus sign. The
// last row sits exactly on the limit and follows the usual rule, bytes present minus bytes
// promised.
INSTANTIATE_TEST_SUITE_P(
    MalformedLengths, ParseTable,
    ::testing::Values(ParseCase{"X\ncontent-length: -1\n\nabc",
                                false,
                                fwk::VexilonObject::kMalformed,
                                "X",
                                {{"content-length", "-1"}},
                                ""},
                      ParseCase{"X\ncontent-length:  -2147483648\n\n",
                                true,
                                fwk::VexilonObject::kMalformed,
                                "X",
                                {{"content-length", " -2147483648"}},
                                ""},
                      ParseCase{"X\ncontent-length: 2147483648\n\nabc",
                                false,
                                fwk::VexilonObject::kMalformed,
                                "X",
                                {{"content-length", "2147483648"}},
                                ""},
                      ParseCase{"X\ncontent-length: 99999999999999999999\n\nabc",
                                false,
                                fwk::VexilonObject::kMalformed,
                                "X",
                                {{"content-length", "99999999999999999999"}},
                                ""},
                      // The largest length a packet may have is legal: the body is simply
                      // incomplete, and only the bytes that are there are kept.
                      ParseCase{"X\ncontent-length: 2147483647\n\nabc",
                                false,
                                3 - 2147483647LL,
                                "X",
                                {{"content-length", "2147483647"}},
                                "abc"}));

TEST(VexilonObjectParseTest, ParseKeepsTheCrlfFlag) {
    fwk::VexilonObject o;
    o.SetCRLF(true);
    // The input uses bare line feeds, yet the output has carriage returns: the flag governs
    // writing only, and Parse neither needs it nor derives it from the text.
    EXPECT_EQ(o.Parse("A\nb: 1\n\n", false), 0);
    EXPECT_TRUE(o.IsCRLF());
    EXPECT_EQ(o.Serialise(), "A\r\nb: 1\r\n\r\n");
}

TEST(VexilonObjectParseTest, ResultLocatesTheNextPacket) {
    fwk::VexilonPacket first("MESG");
    first.SetHeader("Mesg-Id", "1");
    first.body = "hello";
    fwk::VexilonPacket second("P");
    second.SetHeaderInt("PS", 3);
    const std::string stream = first.Serialise() + second.Serialise();

    fwk::VexilonPacket read;
    // The first packet carries a content-length of 5, so reading stops after "hello". What is left
    // is the second packet, "P\nps: 3\n\n", 9 bytes.
    const std::int64_t rest = read.Parse(stream, true);
    // This has to stop the test: a negative result would put the offset below past the end of the
    // stream, and substr would throw.
    ASSERT_GT(rest, 0);
    EXPECT_EQ(read.command, "MESG");
    EXPECT_EQ(read.body, "hello");
    // The result counts from the end of the text, so the next packet begins at size minus result.
    // Having no content-length, it ends at its empty line because lengthOnly is true.
    EXPECT_EQ(read.Parse(std::string_view(stream).substr(stream.size() - rest), true), 0);
    EXPECT_EQ(read.command, "P");
    EXPECT_EQ(read.GetHeaderInt("ps"), 3);
}

TEST(VexilonObjectParseTest, SerialisedPacketsReadBackUnchanged) {
    fwk::VexilonPacket p("MESG");
    p.SetHeader("Mesg-Id", "42");
    p.SetHeader("Type", "text/plain");
    p.SetHeader("Empty", "");
    // The explicit size keeps the zero byte and what follows it; the line feed checks that the
    // body is delimited by its length and not by its content.
    p.body = std::string("a\0\nb", 4);
    const std::string text = p.Serialise();
    fwk::VexilonPacket back;
    EXPECT_EQ(back.Parse(text, false), 0);
    EXPECT_EQ(back.command, p.command);
    EXPECT_EQ(back.body, p.body);
    EXPECT_EQ(back.GetHeader("mesg-id"), "42");
    EXPECT_EQ(back.GetHeader("type"), "text/plain");
    EXPECT_FALSE(back.HasHeader("empty")); // empty values are not written
    // Equal text is possible because headers are written in a fixed order and the content-length
    // that was read matches the body.
    EXPECT_EQ(back.Serialise(), text);
}

} // namespace
