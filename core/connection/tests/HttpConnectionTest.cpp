/*
 * Feeds HTTP responses to HttpConnection in pieces and checks when one is delivered, then covers
 * request buffering and the URL coding functions. With a content-length, the response is complete
 * as soon as that many body bytes are in; without one, the body runs until Close(), which delivers
 * it. RecordingHttp keeps the responses and progress reports it is handed. Refused input shows as
 * no response even after Close(), which would otherwise deliver a body without a length.
 */
#include "core/connection/HttpConnection.h"
#include "core/connection/UrlCoding.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

class RecordingHttp : public connectiontest::Driven<fwk::HttpConnection> {
public:
    bool OnResponse(fwk::HttpResponse& received) override {
        responses.push_back(received);
        return true;
    }
    void OnResponseProgress(std::int64_t received, std::int64_t total) override {
        progress.emplace_back(received, total);
    }
    const fwk::HttpRequest& Request() const { return request; }

    std::vector<fwk::HttpResponse> responses;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST(HttpConnection, ResponsesWithAndWithoutLength) {
    RecordingHttp empty;
    empty.Connect();
    empty.Receive("HTTP/1.0 200 OK\r\ncontent-length: 0\r\n\r\n");
    ASSERT_EQ(empty.responses.size(), 1u);
    EXPECT_EQ(empty.responses[0].command, "HTTP/1.0 200 OK");
    EXPECT_EQ(empty.ResponseStateValue(), fwk::HttpConnection::kResponseComplete);

    RecordingHttp untilClose;
    untilClose.Connect();
    untilClose.Receive("HTTP/1.0 200 OK\nServer: t\n\nfirst ");
    untilClose.Receive("second");
    // Nothing in the input marks the end of a body without a length, so the response has to wait
    // for the close.
    EXPECT_TRUE(untilClose.responses.empty());
    untilClose.Close();
    ASSERT_EQ(untilClose.responses.size(), 1u);
    EXPECT_EQ(untilClose.responses[0].body, "first second");
    EXPECT_EQ(untilClose.responses[0].GetHeader("server"), "t");
}

TEST(HttpConnection, BodyInPiecesIsDeliveredOnceAndTheRestWaits) {
    RecordingHttp connection;
    connection.Connect();
    connection.Receive("HTTP/1.1 200 OK\nContent-Length: 6\n\nab");
    connection.Receive("cd");
    connection.Receive("efNEXT");
    ASSERT_EQ(connection.responses.size(), 1u);
    EXPECT_EQ(connection.responses[0].body, "abcdef");
    // One report per Receive, body bytes only: the last piece, "efNEXT", brings the count to 6 and
    // not 10, since "NEXT" lies beyond the announced length.
    const std::vector<std::pair<std::int64_t, std::int64_t>> progress = {{2, 6}, {4, 6}, {6, 6}};
    EXPECT_EQ(connection.progress, progress);
    // After the complete response, further bytes are only buffered behind "NEXT" and not read as a
    // second response.
    connection.Receive("MORE");
    EXPECT_EQ(connection.Input(), "NEXTMORE");
    EXPECT_EQ(connection.responses.size(), 1u);
    // A close with a length present and the body short delivers nothing.
    RecordingHttp cut;
    cut.Connect();
    cut.Receive("HTTP/1.1 200 OK\ncontent-length: 9\n\nabc");
    cut.Close();
    EXPECT_TRUE(cut.responses.empty());
}

TEST(HttpConnection, BadContentLengthClosesWithoutAResponse) {
    // 4294967296 is 2^32 and would turn into 0 if cut to 32 bits, giving an empty response;
    // 99999999 fits 32 bits but is above kMaxBodyLength.
    for (const char* length : {"-5", "4294967296", "99999999"}) {
        RecordingHttp connection;
        connection.Connect();
        connection.Receive(std::string("HTTP/1.1 200 OK\ncontent-length: ") + length + "\n\nbody");
        connection.Close();
        EXPECT_TRUE(connection.responses.empty()) << length;
    }
}

TEST(HttpConnection, HeaderLinesWithoutAColonAreSkipped) {
    RecordingHttp connection;
    connection.Connect();
    connection.Receive("HTTP/1.1 200 OK\r\nnot a header\r\nServer: t\r\n\r\ncontent-length: 2\r\n");
    // The empty line behind the bad one ends the headers at once; the body runs to the close.
    connection.Close();
    ASSERT_EQ(connection.responses.size(), 1u);
    EXPECT_EQ(connection.responses[0].GetHeader("server"), "t");
    EXPECT_FALSE(connection.responses[0].HasHeader("not a header"));
    EXPECT_EQ(connection.responses[0].body, "content-length: 2\r\n");

    RecordingHttp withLength;
    withLength.Connect();
    // Bad lines on both sides of the length show that skipping one disturbs neither the headers
    // before it nor those after it.
    withLength.Receive("HTTP/1.1 200 OK\nbad\nContent-Length: 2\nworse\n\nok");
    ASSERT_EQ(withLength.responses.size(), 1u);
    EXPECT_EQ(withLength.responses[0].body, "ok");
}

TEST(HttpConnection, LinesAndHeaderBlocksBeyondTheLimitsClose) {
    std::string block;
    // 300 lines of a little over 1000 bytes make more than 300000 bytes, past kMaxHeaderBytes
    // (262144), while each line and the number of lines stay within their own limits.
    for (int i = 0; i < 300; ++i) {
        block += "x-" + std::to_string(i) + ": " + std::string(1000, 'v') + "\n";
    }
    std::string many;
    // One line more than kMaxHeaderLines, each at most nine bytes, so only the count can be what
    // closes the connection.
    for (int i = 0; i < 1025; ++i) {
        many += "n" + std::to_string(i) + ": 1\n";
    }
    // 70000 bytes exceed kMaxLineLength (65536) at once. The cases in pieces stay below the limit
    // with each piece and pass it only together, so the check has to count what is already
    // buffered or read.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"status line without end", {std::string(70000, 's')}},
        {"header line without end", {"HTTP/1.1 200 OK\nX-Long: " + std::string(70000, 'h')}},
        {"header line in pieces",
         {"HTTP/1.1 200 OK\nX-Long: ", std::string(40000, 'h'), std::string(40000, 'h')}},
        {"header block", {"HTTP/1.1 200 OK\n" + block}},
        {"header lines", {"HTTP/1.1 200 OK\n" + many}},
        {"header block in pieces",
         {"HTTP/1.1 200 OK\n", block.substr(0, 150000), block.substr(150000)}},
    };
    for (const auto& [name, pieces] : cases) {
        RecordingHttp connection;
        connection.Connect();
        for (const std::string& piece : pieces) {
            connection.Receive(piece);
        }
        EXPECT_EQ(connection.Input(), "") << name;
        // These bytes would end the open line and the headers if the connection were still
        // reading, and Close() would then deliver a response.
        connection.Receive("\n\nbody");
        connection.Close();
        EXPECT_TRUE(connection.responses.empty()) << name;
    }
}

TEST(HttpConnection, RequestIsEmptiedOnConnectAndWaitsWhileDown) {
    RecordingHttp connection;
    fwk::HttpRequest request; // its flag travels with it
    request.SetCRLF(true);
    request.command = "GET /map.png HTTP/1.0";
    request.SetHeader("Host", "maps.example");
    // The result is false while down, yet the request is written to the pending output, with its
    // header name in lower case.
    EXPECT_FALSE(connection.SendRequest(request));
    EXPECT_EQ(connection.PendingOutput(), "GET /map.png HTTP/1.0\r\nhost: maps.example\r\n\r\n");
    connection.Connect();
    // Connecting clears the stored request and the pending output, but the CRLF flag stays, so the
    // line ends need not be chosen again.
    EXPECT_EQ(connection.Request().command, "");
    EXPECT_TRUE(connection.Request().IsCRLF());
    EXPECT_EQ(connection.PendingOutput(), "");
}

// Returns the text up to its terminator together with the reported size, which counts that
// terminator.
std::pair<std::string, std::size_t> encode(const char* text) {
    char out[64] = {};
    const std::size_t size = fwk::UrlEncode(text, out, sizeof out);
    return {out, size};
}

std::pair<std::string, std::size_t> decode(const char* text) {
    char out[64] = {};
    const std::size_t size = fwk::UrlDecode(text, out, sizeof out);
    // Built from the size and not from the terminator, because decoded text may hold zero bytes,
    // as "%zzq" does. The check for 0 keeps size - 1 from wrapping around.
    return {std::string(out, size > 0 ? size - 1 : 0), size};
}

TEST(UrlCoding, EncodeAndDecode) {
    // Only ASCII letters and digits pass unchanged here; the other bytes, "_", "." and "~"
    // included, become "%" and two lower-case hex digits.
    const std::pair<const char*, const char*> encodings[] = {
        {"a b/c", "a%20b%2fc"},
        {"x_y.z", "x%5fy%2ez"},
        {"AZaz09-~", "AZaz09%2d%7e"},
        {"\xc3\xa9", "%c3%a9"},
        {"", ""},
    };
    for (const auto& [plain, encoded] : encodings) {
        EXPECT_EQ(encode(plain), std::make_pair(std::string(encoded), std::strlen(encoded) + 1));
    }
    // A "%" with fewer than two characters behind it is dropped and the rest is copied, so "ab%4"
    // gives "ab4". With two behind it, both are consumed even if they are not hex digits: "%4g!"
    // gives the byte 4 and then "!".
    const std::pair<const char*, std::string> decodings[] = {
        {"a%20b", "a b"},
        {"ab%4", "ab4"},
        {"ab%", "ab"},
        {"%41%2f", "A/"},
        {"a+b", "a+b"},
        {"%4g!", std::string("\x04!", 2)},
        {"%zzq", std::string("\0q", 2)},
        {"%C3%A9", "\xc3\xa9"},
    };
    for (const auto& [encoded, plain] : decodings) {
        EXPECT_EQ(decode(encoded), std::make_pair(plain, plain.size() + 1)) << encoded;
    }
}

TEST(UrlCoding, SizeOnlyAndTooSmallBuffers) {
    // A null buffer asks for the needed size, whatever capacity is passed: "a%20b" is 5 characters
    // plus the terminator, 6.
    EXPECT_EQ(fwk::UrlEncode("a b", nullptr, 0), 6u);
    EXPECT_EQ(fwk::UrlDecode("a%20b", nullptr, 100), 4u);
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // One byte too small: the needed size is returned as usual and the buffer stays untouched, so
    // a caller has to compare the result with its capacity before using the text.
    EXPECT_EQ(fwk::UrlEncode("a b", small, sizeof small), 6u);
    EXPECT_EQ(std::string(small, 5), "xxxxx");
    char exact[6] = {};
    EXPECT_EQ(fwk::UrlEncode("a b", exact, sizeof exact), 6u);
    EXPECT_STREQ(exact, "a%20b");
    EXPECT_EQ(fwk::UrlDecode("a%20b", small, 3), 4u);
    EXPECT_EQ(std::string(small, 5), "xxxxx");
}

} // namespace
