/*
 * Checks VexilonObject and the packet and HTTP types that share its form, mostly without parsing:
 * headers are set, read back and written out with Serialise. Names are lower-cased on the way in
 * and looked up without regard to case, and values are stored as text, which the integer getters
 * read on demand. State, name and completeness are views of ordinary headers, so a change through
 * either route shows in the other. Several tests go on using one object, so their steps depend on
 * what earlier ones left in it.
 */
#include "core/libcommon/VexilonObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(VexilonObjectTest, NamesAreCaseInsensitiveAndStoredLowerCased) {
    fwk::VexilonPacket p("MESG");
    p.SetHeader("Mesg-Id", "12");
    EXPECT_EQ(p.GetHeader("MESG-ID"), "12");
    EXPECT_TRUE(p.HasHeader("mesg-id"));
    ASSERT_EQ(p.Headers().size(), 1u);
    EXPECT_EQ(p.Headers().begin()->first, "mesg-id");
    // The same name in another case replaces the value instead of adding a second entry.
    p.SetHeader("MESG-id", "13");
    EXPECT_EQ(p.Headers().size(), 1u);
    EXPECT_EQ(p.GetHeader("Mesg-Id"), "13");
    p.RemoveHeader("MeSg-Id");
    EXPECT_FALSE(p.HasHeader("mesg-id"));
    // A missing header reads as the empty string, so only HasHeader can tell it from one stored
    // with an empty value.
    EXPECT_EQ(p.GetHeader("mesg-id"), "");
    p.RemoveHeader("absent");
    // Long names take the same path as short ones.
    const std::string longName(100, 'X');
    p.SetHeader(longName, "v");
    EXPECT_EQ(p.GetHeader(std::string(100, 'x')), "v");
}

TEST(VexilonObjectTest, ValuesEndBeforeTheirFirstLineBreak) {
    fwk::VexilonObject o;
    o.SetHeader("Name", "a\nb");
    EXPECT_EQ(o.GetHeader("name"), "a");
    // A carriage return ends the value too, so no value can smuggle in a header line.
    o.SetHeader("Name", "a\r\nx-injected: 1");
    EXPECT_EQ(o.GetHeader("name"), "a");
    o.SetHeader("Name", "a\rb");
    EXPECT_EQ(o.GetHeader("name"), "a");
    // A break at the very start leaves an empty value, but the header still exists. Serialise then
    // leaves it out, which is why the text below has only the command.
    o.SetHeader("Name", "\nrest");
    EXPECT_TRUE(o.HasHeader("name"));
    EXPECT_EQ(o.GetHeader("name"), "");
    o.command = "C";
    EXPECT_EQ(o.Serialise(), "C\n\n");
}

TEST(VexilonObjectTest, IntegerHeaders) {
    fwk::VexilonObject o;
    o.SetHeaderInt("a", -5);
    o.SetHeaderInt("b", 0);
    o.SetHeaderInt("c", std::numeric_limits<std::int32_t>::min());
    // The 64-bit pair is unsigned, unlike the 32-bit one, so the full range up to 2^64 - 1
    // survives the round trip.
    o.SetHeaderInt64("d", std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(o.GetHeader("a"), "-5");
    EXPECT_EQ(o.GetHeader("b"), "0");
    EXPECT_EQ(o.GetHeader("c"), "-2147483648");
    EXPECT_EQ(o.GetHeader("d"), "18446744073709551615");
    EXPECT_EQ(o.GetHeaderInt64("d"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(o.GetHeaderInt("c"), std::numeric_limits<std::int32_t>::min());

    struct Case {
        const char* value;
        std::int32_t asInt;
        std::uint64_t asInt64;
    };
    // The two getters follow different rules. The 32-bit one skips leading white space, accepts
    // one sign directly before the digits and clamps at its limits. The 64-bit one wants a digit
    // first, so " 5", "+7" and "-5" all give 0, and it wraps: 99999999999999999999 minus 5 times
    // 2^64 is 7766279631452241919. Both stop at the first character that is not a digit, so
    // "123abc" gives 123.
    const Case cases[] = {
        {"123abc", 123, 123},
        {"-5", -5, 0},
        {" 5", 5, 0},
        {" -5", -5, 0},
        {"+7", 7, 0},
        {"\t\v\f 9", 9, 0},
        {"abc", 0, 0},
        {"", 0, 0},
        {"- 5", 0, 0},
        {"2147483647", 2147483647, 2147483647},
        // Past the 32-bit range atoi has no defined answer; it clamps here.
        {"2147483648", 2147483647, 2147483648u},
        {"-2147483649", std::numeric_limits<std::int32_t>::min(), 0},
        {"99999999999999999999", 2147483647, 7766279631452241919u}, // wraps mod 2^64
        {"18446744073709551616", 2147483647, 0},
    };
    for (const Case& c : cases) {
        o.SetHeader("x", c.value);
        EXPECT_EQ(o.GetHeaderInt("X"), c.asInt) << "'" << c.value << "'";
        EXPECT_EQ(o.GetHeaderInt64("X"), c.asInt64) << "'" << c.value << "'";
    }
    EXPECT_EQ(o.GetHeaderInt("absent"), 0);
    EXPECT_EQ(o.GetHeaderInt64("absent"), 0u);
}

TEST(VexilonObjectTest, StateNameAndCompleteness) {
    fwk::VexilonObject o;
    EXPECT_EQ(o.GetState(), 0);
    EXPECT_EQ(o.GetName(), "");
    EXPECT_TRUE(o.IsComplete());
    o.SetState(-3);
    o.SetName("room");
    EXPECT_EQ(o.GetHeader("State"), "-3");
    EXPECT_EQ(o.GetState(), -3);
    EXPECT_EQ(o.GetHeader("NAME"), "room");
    EXPECT_EQ(o.GetName(), "room");
    // The header is read as an integer, and any of "0", non-numeric text or no header at all means
    // complete.
    o.SetHeader("Incomplete", "1");
    EXPECT_FALSE(o.IsComplete());
    o.SetHeader("Incomplete", "0");
    EXPECT_TRUE(o.IsComplete());
    o.SetHeader("Incomplete", "yes"); // reads as 0
    EXPECT_TRUE(o.IsComplete());
}

TEST(VexilonObjectTest, PacketDefaults) {
    const fwk::VexilonPacket empty;
    EXPECT_EQ(empty.command, "");
    EXPECT_TRUE(empty.Headers().empty());
    EXPECT_EQ(empty.body, "");
    EXPECT_FALSE(empty.IsCRLF());
    EXPECT_TRUE(empty.chunkable);
    EXPECT_FALSE(empty.encrypted);
    const fwk::VexilonPacket bye("BYE");
    EXPECT_EQ(bye.command, "BYE");
    EXPECT_TRUE(bye.chunkable);
    EXPECT_FALSE(bye.encrypted);
}

TEST(VexilonObjectTest, SerialiseWritesHeadersInByteOrder) {
    fwk::VexilonPacket p("P");
    p.SetHeaderInt("PS", 7);
    p.SetHeader("Mesg-Id", "12");
    EXPECT_EQ(p.Serialise(), "P\nmesg-id: 12\nps: 7\n\n");
    p.body = "abc";
    // Serialise adds the content-length itself once there is a body, and it takes its place in the
    // sorted order rather than going last.
    EXPECT_EQ(p.Serialise(), "P\ncontent-length: 3\nmesg-id: 12\nps: 7\n\nabc");

    // Byte order of the lower-cased names: "-" < "_" < letters, "a" < "aa" < "b".
    fwk::VexilonObject o;
    o.command = "X";
    // Sorting has to follow the lower-casing: as given, "Z" would come before "a" in byte order,
    // but stored as "z" it comes last.
    for (const char* name : {"b", "aa", "A_", "a-", "a", "Z"}) {
        o.SetHeader(name, "1");
    }
    EXPECT_EQ(o.Serialise(), "X\na: 1\na-: 1\na_: 1\naa: 1\nb: 1\nz: 1\n\n");
}

TEST(VexilonObjectTest, SerialiseEdgeCases) {
    fwk::VexilonObject bye;
    bye.command = "BYE";
    EXPECT_EQ(bye.Serialise(), "BYE\n\n");
    bye.SetCRLF(true);
    EXPECT_TRUE(bye.IsCRLF());
    EXPECT_EQ(bye.Serialise(), "BYE\r\n\r\n");
    bye.SetHeader("Host", "example.test");
    EXPECT_EQ(bye.Serialise(), "BYE\r\nhost: example.test\r\n\r\n");
    // The flag is consulted at each call, so switching it changes only the line ends of the next
    // text and leaves the headers alone.
    bye.SetCRLF(false);
    EXPECT_EQ(bye.Serialise(), "BYE\nhost: example.test\n\n");

    // Empty values stay in the map but are not written.
    fwk::VexilonObject o;
    o.command = "C";
    o.SetHeader("Empty", "");
    o.SetHeader("Full", "v");
    EXPECT_TRUE(o.HasHeader("empty"));
    EXPECT_EQ(o.Serialise(), "C\nfull: v\n\n");

    // Writing twice gives the same text; an emptied body keeps the old length.
    o.body = std::string("a\0b", 3);
    // The length is written as three, zero byte included, because it comes from the size of the
    // string and not from a terminator.
    const std::string once = o.Serialise();
    EXPECT_EQ(once, "C\ncontent-length: 3\nfull: v\n\n" + std::string("a\0b", 3));
    EXPECT_EQ(o.Serialise(), once);
    o.body.clear();
    // The length was stored among the object's headers by the earlier calls and is renewed only
    // for a body that is not empty, so clearing the body leaves "content-length: 3" in place.
    EXPECT_EQ(o.Serialise(), "C\ncontent-length: 3\nfull: v\n\n");
}

TEST(VexilonObjectTest, CopiesAreIndependent) {
    fwk::VexilonPacket original("MESG");
    original.SetHeader("a", "1");
    original.SetCRLF(true);
    original.chunkable = false;
    original.body = "xyz";
    fwk::VexilonPacket copy = original;
    // Changing the copy's headers and body afterwards shows that neither is shared with the
    // original, while the flags and the header "a" came across.
    copy.SetHeader("b", "2");
    copy.body = "changed";
    EXPECT_FALSE(original.HasHeader("b"));
    EXPECT_EQ(original.body, "xyz");
    EXPECT_TRUE(copy.IsCRLF());
    EXPECT_FALSE(copy.chunkable);
    EXPECT_EQ(copy.GetHeader("a"), "1");

    fwk::VexilonPacket moved = std::move(copy);
    EXPECT_EQ(moved.GetHeader("b"), "2");
    fwk::VexilonPacket reused;
    // Assignment to an existing packet must carry everything that shapes the text, the line-end
    // flag included; comparing the serialised forms covers that in one step.
    reused = moved;
    EXPECT_EQ(reused.Serialise(), moved.Serialise());
}

TEST(VexilonObjectTest, HttpObjectsShareTheTextForm) {
    fwk::HttpRequest request;
    // Line feeds alone are the default, so the request has to ask for the CRLF ends that HTTP
    // uses. The response below needs no such call, because Parse accepts both.
    request.SetCRLF(true);
    request.command = "CONNECT chat.example.test:443 HTTP/1.0";
    request.SetHeader("Proxy-Authorization", "Basic dTpw");
    EXPECT_EQ(request.Serialise(), "CONNECT chat.example.test:443 HTTP/1.0\r\n"
                                   "proxy-authorization: Basic dTpw\r\n\r\n");
    fwk::HttpResponse response;
    EXPECT_EQ(response.Parse("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false), 0);
    // The whole status line becomes the command; it is not split into version, code and reason.
    EXPECT_EQ(response.command, "HTTP/1.0 200 OK");
    EXPECT_EQ(response.body, "ok");
}

} // namespace
