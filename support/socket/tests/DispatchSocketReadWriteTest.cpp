/*
 * Puts a connected DispatchSocket against a raw loopback peer and checks what its delegate hears
 * about reads, writes, closes and timeouts. A test queues operations on the socket, moves bytes at
 * the peer's end, then pumps until the recording delegate shows the result. Assertions compare
 * either the typed lists or the whole event log, so the order of callbacks counts as well as their
 * content. Timeouts run on a manual clock, which a test moves only once the operation it concerns
 * is current.
 */
#include "support/socket/tests/SocketTestSupport.h"

#include "platform/dispatch/ManualDispatchClock.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace sockettest {
namespace {

using socketlib::DispatchSocket;

class ReadWriteTest : public SocketTest {
protected:
    void SetUp() override { connectToPeer(*socket_, delegate_); }

    // Delegate and clock come before the socket because members are destroyed in reverse order:
    // the socket holds pointers to both and has to go first.
    RecordingDelegate delegate_;
    platform::ManualDispatchClock clock_;
    std::unique_ptr<DispatchSocket> socket_ =
        std::make_unique<DispatchSocket>(&delegate_, nullptr, &clock_);
};

TEST_F(ReadWriteTest, ReadOfWhatIsAvailableDeliversExactlyThoseBytes) {
    socket_->readData(-1, 7);
    peer_.send("hello");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.reads.size() == 1; }));
    EXPECT_EQ(delegate_.events.back(), "read 7 hello");
}

TEST_F(ReadWriteTest, TerminatorReadLeavesTheRestForTheNextReadQueuedInTheCallback) {
    // Only tag 1 queues a follow-up, so the callback for read 2 does not start a third read.
    delegate_.onRead = [](DispatchSocket& socket, const Bytes&, long tag) {
        if (tag == 1) {
            socket.readData(-1, 2);
        }
    };
    peer_.send("abc\r\ndef");
    // Queued after the bytes are in: the second read is served from what the first left over.
    socket_->readDataToData(DispatchSocket::CRLFData(), -1, 1);
    ASSERT_TRUE(pumpUntil([&] { return delegate_.reads.size() == 2; }));
    EXPECT_EQ(text(delegate_.reads[0]), "abc\r\n");
    EXPECT_EQ(text(delegate_.reads[1]), "def");
}

TEST_F(ReadWriteTest, TerminatorSplitAcrossArrivalsIsFound) {
    socket_->readDataToData(DispatchSocket::CRLFData(), -1, 3);
    peer_.send("ab\r");
    // The partial report shows that the socket has taken "ab\r" before the line feed is sent.
    // Without this wait both pieces could arrive together and the split would go untested.
    ASSERT_TRUE(pumpUntil([&] { return !delegate_.partialReads.empty(); }));
    peer_.send("\nxy");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.reads.size() == 1; }));
    EXPECT_EQ(text(delegate_.reads[0]), "ab\r\n");
    // The first read ends at the line feed, so "xy" stays behind for this one even if it arrived
    // together with the "\n".
    socket_->readData(-1, 4);
    ASSERT_TRUE(pumpUntil([&] { return delegate_.reads.size() == 2; }));
    EXPECT_EQ(text(delegate_.reads[1]), "xy");
}

TEST_F(ReadWriteTest, FixedLengthReadReportsProgressThenCompletes) {
    socket_->readDataToLength(10, -1, 5);
    peer_.send("012");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.partialReads.size() == 1; }));
    long tag = 0;
    std::size_t done = 0;
    std::size_t total = 0;
    // Three of ten bytes are in, hence 0.3.
    EXPECT_FLOAT_EQ(socket_->progressOfRead(&tag, &done, &total), 0.3F);
    EXPECT_EQ(tag, 5);
    EXPECT_EQ(total, 10U);
    peer_.send("345");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.partialReads.size() == 2; }));
    peer_.send("6789");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.reads.size() == 1; }));
    // A partial report carries the size of one arrival, not the running total: "012" and "345"
    // give 3 and 3. The final "6789" completes the read and gets no partial report.
    EXPECT_EQ(delegate_.partialReads, (std::vector<std::size_t>{3, 3}));
    EXPECT_EQ(text(delegate_.reads[0]), "0123456789");
    // With no read current the progress is not a number, and the total is reset from 10 to 0.
    EXPECT_TRUE(std::isnan(socket_->progressOfRead(nullptr, nullptr, &total)));
    EXPECT_EQ(total, 0U);
}

TEST_F(ReadWriteTest, TerminatorMissingWithinMaxLengthClosesWithCode6) {
    // At most 4 bytes may be taken in the search for the line feed. "abcd" holds none, so the read
    // fails instead of waiting for more.
    socket_->readDataToData(DispatchSocket::LFData(), -1, 4, 1);
    peer_.send("abcdef");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.disconnects == 1; }));
    EXPECT_TRUE(delegate_.reads.empty());
    EXPECT_EQ(delegate_.lastError->code, 6);
    EXPECT_EQ(delegate_.lastError->description, "Read operation reached set maximum length");
}

TEST_F(ReadWriteTest, CallerBufferIsFilledInPlaceAtItsOffset) {
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(bytes("XY"));
    // Length 3 at offset 2 with tag 1: the buffer grows from two bytes to five, while the delegate
    // is handed only the three new ones.
    socket_->readDataToLength(3, -1, buffer, 2, 1);
    peer_.send("abc");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.reads.size() == 1; }));
    EXPECT_EQ(text(delegate_.reads[0]), "abc");
    EXPECT_EQ(text(*buffer), "XYabc");
}

TEST_F(ReadWriteTest, BadReadArgumentsAndEmptyWritesAreIgnored) {
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(2);
    // None of the next five calls may leave anything in a queue. A read queued by mistake would
    // stand ahead of read 6 and take the "z" or hold it up.
    socket_->readData(-1, buffer, 3, 1);                           // offset past the end
    socket_->readDataToLength(0, -1, 2);                           // no length
    socket_->readDataToData({}, -1, 3);                            // no terminator
    socket_->readDataToData(DispatchSocket::CRLFData(), -1, 1, 4); // max below terminator
    socket_->writeData({}, -1, 5);
    socket_->readData(-1, 6);
    peer_.send("z");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.reads.size() == 1; }));
    EXPECT_EQ(delegate_.events.back(), "read 6 z");
    EXPECT_TRUE(delegate_.writes.empty());
}

TEST_F(ReadWriteTest, QueuedWritesCompleteInOrderWithTheirTags) {
    socket_->writeData(bytes("one,"), -1, 1);
    socket_->writeData(bytes("two,"), -1, 2);
    socket_->writeData(bytes("three"), -1, 3);
    // 4 + 4 + 5 bytes. The order on the wire is checked here, the order of the callbacks below.
    EXPECT_EQ(peer_.receive(13), "one,two,three");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.writes.size() == 3; }));
    EXPECT_EQ(delegate_.writes, (std::vector<long>{1, 2, 3}));
}

TEST_F(ReadWriteTest, DisconnectAfterWritingSendsEverythingFirst) {
    // Large enough that the kernel takes it in several pieces.
    std::string big(4 * 1024 * 1024, 'x');
    // Each 4096-byte block starts with its own letter, 'a' at 0, 'b' at 4096 and 'a' again after
    // 26 blocks, so a lost or swapped block shows in the comparison.
    for (std::size_t i = 0; i < big.size(); i += 4096) {
        big[i] = static_cast<char>('a' + (i / 4096) % 26);
    }
    std::string received;
    // receiveAll blocks until the stream ends, so it needs its own thread while this one queues
    // the operations.
    std::thread reader([&] { received = peer_.receiveAll(); });
    socket_->readData(-1, 9); // discarded by the close, without a callback
    socket_->writeData(bytes(big), -1, 1);
    socket_->disconnectAfterWriting();
    socket_->writeData(bytes("late"), -1, 2); // forbidden after the request
    // After the join nothing else touches the received string, so it can be read without a race.
    reader.join();
    EXPECT_EQ(received, big);
    ASSERT_TRUE(pumpUntil([&] { return delegate_.disconnects == 1; }));
    // Gives a stray callback for read 9 or write 2 the chance to be recorded before the log is
    // compared.
    main_.pump();
    EXPECT_EQ(delegate_.events,
              (std::vector<std::string>{"connect 127.0.0.1", "write 1", "disconnect"}));
}

TEST_F(ReadWriteTest, PeerCloseOffersBufferedBytesFirstAndDisconnectsOnce) {
    socket_->readDataToData(DispatchSocket::LFData(), -1, 1);
    socket_->readData(-1, 2);
    // Read 1 takes "line\n" and read 2 takes "tail", which leaves nothing for this one: it ends
    // with the close and has no callback.
    socket_->readDataToLength(5, -1, 3);
    peer_.send("line\ntail");
    peer_.close();
    ASSERT_TRUE(pumpUntil([&] { return delegate_.disconnects == 1; }));
    main_.pump();
    EXPECT_EQ(delegate_.events, (std::vector<std::string>{"connect 127.0.0.1", "read 1 line\n",
                                                          "read 2 tail", "disconnect 7"}));
    EXPECT_EQ(delegate_.lastError->description, "Socket closed by remote peer");
    EXPECT_TRUE(socket_->isDisconnected());
    socket_->disconnect();
    main_.pump();
    EXPECT_EQ(delegate_.disconnects, 1);
}

TEST_F(ReadWriteTest, HalfDuplexKeepsTheSocketWritableAfterThePeersEnd) {
    socket_->setAutoDisconnectOnClosedReadStream(false);
    socket_->readData(-1, 1);
    peer_.send("abc");
    // Ends only the peer's sending direction. It can still receive, which the write below depends
    // on.
    peer_.shutdownWrite();
    ASSERT_TRUE(pumpUntil([&] {
        return !delegate_.events.empty() && delegate_.events.back() == "read stream closed";
    }));
    EXPECT_EQ(delegate_.reads.size(), 1U);
    EXPECT_EQ(text(delegate_.reads[0]), "abc");
    socket_->writeData(bytes("still here"), -1, 2);
    EXPECT_EQ(peer_.receive(10), "still here");
    ASSERT_TRUE(pumpUntil([&] { return delegate_.writes.size() == 1; }));
    EXPECT_TRUE(socket_->isConnected());
    EXPECT_EQ(delegate_.disconnects, 0);
    EXPECT_EQ(std::count(delegate_.events.begin(), delegate_.events.end(), "read stream closed"),
              1);
}

TEST_F(ReadWriteTest, ReadTimeoutAsksTheDelegateAndClosesWithCode4WithoutAnExtension) {
    // The first timeout is granted 2.5 seconds. The list is then used up, so the second is
    // answered with 0 and the read fails.
    delegate_.extensions = {2.5};
    socket_->readData(5, 9);
    long tag = 0;
    // Once the read is current its timer runs on the fake clock.
    socket_->progressOfRead(&tag, nullptr, nullptr);
    ASSERT_EQ(tag, 9);
    clock_.advance(std::chrono::seconds(5));
    ASSERT_TRUE(pumpUntil([&] { return delegate_.timeoutElapsed.size() == 1; }));
    // The answer has gone back to the socket queue; the extension re-arms the timer from now.
    socket_->performBlock([] {});
    // The timer has to be armed again before the clock moves, or the advance would pass without it
    // and the new deadline would count from a later moment.
    ASSERT_EQ(clock_.pendingCount(), 1U);
    clock_.advance(std::chrono::milliseconds(2500));
    ASSERT_TRUE(pumpUntil([&] { return delegate_.disconnects == 1; }));
    // Elapsed time adds up over extensions: 5, then 5 + 2.5.
    EXPECT_EQ(delegate_.timeoutElapsed, (std::vector<double>{5, 7.5}));
    EXPECT_EQ(delegate_.lastError->code, 4);
    EXPECT_EQ(delegate_.lastError->description, "Read operation timed out");
}

TEST_F(ReadWriteTest, WriteTimeoutClosesWithCode5WithoutAnExtension) {
    // Far more than the peer, which reads nothing, can buffer: the write stays current.
    socket_->writeData(Bytes(32 * 1024 * 1024, 'x'), 3, 4);
    std::size_t total = 0;
    socket_->progressOfWrite(nullptr, nullptr, &total);
    // A total of the full 32 MiB shows that the write is current before the clock is moved.
    ASSERT_EQ(total, 32U * 1024 * 1024);
    clock_.advance(std::chrono::seconds(3));
    ASSERT_TRUE(pumpUntil([&] { return delegate_.disconnects == 1; }));
    EXPECT_EQ(delegate_.events,
              (std::vector<std::string>{"connect 127.0.0.1", "write timeout 4", "disconnect 5"}));
    EXPECT_EQ(delegate_.lastError->description, "Write operation timed out");
}

TEST_F(ReadWriteTest, DestroyedSocketDeliversNoLateCallbacks) {
    socket_->writeData(bytes("bye"), -1, 1);
    socket_->readData(-1, 2);
    peer_.send("data");
    // The write has reached the peer, so its callback may be waiting for the main queue, which has
    // not been pumped since.
    EXPECT_EQ(peer_.receive(3), "bye");
    const std::size_t before = delegate_.events.size();
    socket_.reset();
    main_.pump();
    EXPECT_EQ(delegate_.events.size(), before);
    // An empty result means that the stream ended without further bytes: destroying the socket
    // closed the connection.
    EXPECT_EQ(peer_.receiveAll(), "");
}

} // namespace
} // namespace sockettest
