/*
 * Drives the line, header and byte readers of ConnectionEx, its output buffer, and ReceiveBuffer
 * on its own. Receive adds text to the input, a reader takes its part off the front, and Input()
 * shows what is left for the next reader. HeaderRecorder overrides the hooks that the header
 * readers call, recording what they are given and choosing their answers.
 */
#include "core/connection/ConnectionEx.h"
#include "core/connection/ReceiveBuffer.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using connectiontest::Driven;

class HeaderRecorder : public Driven<fwk::ConnectionEx> {
public:
    bool OnHeader(const std::string& name, const std::string& value) override {
        headers.emplace_back(name, value);
        return acceptHeaders;
    }
    bool OnHeadersComplete() override {
        ++completions;
        return completeResult;
    }
    void OnFlushed() override { ++flushes; }

    std::vector<std::pair<std::string, std::string>> headers;
    int completions = 0;
    int flushes = 0;
    // The answers of the two hooks: false from OnHeader stops the reading with Refused, while
    // false from OnHeadersComplete becomes the result of ReadHeaders.
    bool acceptHeaders = true;
    bool completeResult = true;
};

struct LineCase {
    const char* input;
    bool found;
    const char* line;
    const char* rest;
};

TEST(ConnectionReaders, ReadLineCutsAtLineFeedAndLastCarriageReturn) {
    // In "a\rb\rc\n" the line is cut at the last carriage return before the line feed, index 3,
    // giving "a\rb"; the "c" behind it is consumed with the line end and lost.
    const LineCase cases[] = {
        {"", false, "", ""},
        {"abc", false, "", "abc"},
        {"abc\r\nnext", true, "abc", "next"},
        {"a\rb\rc\n", true, "a\rb", ""},
        {"\n\n", true, "", "\n"},
        {"plain\nmore\n", true, "plain", "more\n"},
    };
    for (const LineCase& c : cases) {
        HeaderRecorder connection;
        connection.Receive(c.input);
        // A read that finds no line must also empty the caller's string, so it starts out with
        // text that would show if left alone.
        std::string line = "stale";
        EXPECT_EQ(connection.ReadLine(line), c.found) << c.input;
        EXPECT_EQ(line, c.line) << c.input;
        EXPECT_EQ(connection.Input(), c.rest) << c.input;
    }
}

TEST(ConnectionReaders, LineArrivingInPiecesIsReadOnceComplete) {
    HeaderRecorder connection;
    std::string line;
    connection.Receive("hel");
    EXPECT_FALSE(connection.ReadLine(line));
    connection.Receive("lo");
    EXPECT_FALSE(connection.ReadLine(line));
    connection.Receive("\nX");
    ASSERT_TRUE(connection.ReadLine(line));
    EXPECT_EQ(line, "hello");
    EXPECT_EQ(connection.Input(), "X");
}

TEST(ConnectionReaders, ReadHeadersFeedsHooksUntilTheEmptyLine) {
    HeaderRecorder connection;
    connection.completeResult = false;
    // One space after the colon is dropped if present: "Two:  spaces" keeps its second space, and
    // "Tight:x" loses nothing.
    connection.Receive("Name: v\nTight:x\nTwo:  spaces\n\nbody");
    EXPECT_FALSE(connection.ReadHeaders()); // the result of OnHeadersComplete
    EXPECT_EQ(connection.completions, 1);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Name", "v"}, {"Tight", "x"}, {"Two", " spaces"}};
    EXPECT_EQ(connection.headers, expected);
    EXPECT_EQ(connection.Input(), "body");
}

TEST(ConnectionReaders, ReadHeadersStops) {
    HeaderRecorder junk;
    junk.Receive("junk\nA: 1\n\n");
    EXPECT_EQ(junk.ReadHeaderLines(), fwk::ConnectionEx::HeaderStop::BadLine);
    EXPECT_EQ(junk.Input(), "A: 1\n\n"); // the colon-less line is gone

    HeaderRecorder partial;
    partial.Receive("A: 1\nB: 2");
    EXPECT_EQ(partial.ReadHeaderLines(), fwk::ConnectionEx::HeaderStop::NeedMore);
    // "B: 2" has no line feed yet, so only the first header reaches the hook.
    EXPECT_EQ(partial.headers.size(), 1u);
    EXPECT_EQ(partial.completions, 0);

    HeaderRecorder refusing;
    refusing.acceptHeaders = false;
    refusing.Receive("A: 1\nB: 2\n\n");
    EXPECT_EQ(refusing.ReadHeaderLines(), fwk::ConnectionEx::HeaderStop::Refused);
    // The refused line is already consumed, so the input continues with the header after it.
    EXPECT_EQ(refusing.Input(), "B: 2\n\n");
}

TEST(ConnectionReaders, ReadBytesTakesAtMostWhatIsBuffered) {
    HeaderRecorder connection;
    connection.Receive("abcd");
    EXPECT_EQ(connection.ReadBytes(10), "abcd");
    EXPECT_TRUE(connection.Input().empty());
    // The explicit length keeps the zero byte in the data; a plain literal would end before it.
    connection.Receive(std::string("x\0yz", 4));
    EXPECT_EQ(connection.ReadBytes(2), std::string("x\0", 2));
    EXPECT_EQ(connection.Input(), "yz");
}

TEST(ConnectionBuffers, FlushAndCloseRules) {
    HeaderRecorder connection;
    connection.AppendOutput("queued while down");
    EXPECT_FALSE(connection.FlushOutput());
    EXPECT_EQ(connection.PendingOutput(), "queued while down");

    // A new connection starts with nothing queued.
    connection.Connect();
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.PendingOutput(), "");
    EXPECT_TRUE(connection.FlushOutput()); // empty: nothing to hand on
    EXPECT_EQ(connection.flushes, 0);

    connection.Receive("unread");
    connection.Close();
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_TRUE(connection.Input().empty());
    connection.AppendOutput("late");
    // Closing a connection that is already down still discards output queued since the last close.
    connection.Close();
    EXPECT_EQ(connection.PendingOutput(), "");
}

TEST(ReceiveBuffer, ConsumesFromTheFrontAcrossCompaction) {
    fwk::ReceiveBuffer buffer;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        buffer.Append(line);
        expected += line;
        // One line goes for every three added, 667 of 2000, so unread text keeps growing while its
        // front is cut away. The plain string beside it is the reference for what must remain.
        if (i % 3 == 0) {
            const std::size_t end = buffer.FindLineFeed();
            ASSERT_NE(end, std::string_view::npos);
            EXPECT_EQ(buffer.View().substr(0, end + 1), expected.substr(0, end + 1));
            buffer.Consume(end + 1);
            expected.erase(0, end + 1);
        }
    }
    EXPECT_EQ(buffer.View(), expected);
    // Consuming ten bytes more than are held just empties the buffer.
    buffer.Consume(expected.size() + 10);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.FindLineFeed(), std::string_view::npos);
}

} // namespace
