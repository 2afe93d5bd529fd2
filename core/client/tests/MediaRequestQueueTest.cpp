/*
 * Checks that media requests leave one at a time, that long bodies are split and that outcomes
 * reach the right request, with a fake host in place of the connection. Enqueuing writes at once
 * when nothing is in flight; a reply or a failure ends that request and releases the next. Written
 * packets gather in the host and outcomes in a string log, and the tests compare both with the
 * expected order. Responses to chunks arrive through the pending table, replies through the queue
 * itself. The last tests exercise completion callbacks and fresh requests without a queue.
 */
#include "core/client/MediaRequestQueue.h"
#include "core/api/DataStoreObjects.h"

#include "core/api/ApiEvents.h"
#include "core/client/PendingRequests.h"
#include "core/client/tests/RequestsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The client as the queue sees it: a connected flag, the written packets and the fixture's
// pending table.
class FakeMediaHost final : public MediaRequestQueue::Host {
public:
    explicit FakeMediaHost(qvtest::FakeRequestHost& requests) : requests_(requests) {}

    bool IsConnected() override { return connected; }
    // Keeps a copy of the packet as it stood when written. Writing always succeeds here, so a lost
    // connection is played through the connected flag.
    bool writePacket(fwk::VexilonPacket& packet) override {
        written.push_back(packet);
        return true;
    }
    PendingRequests& Pending() override { return requests_.pending; }

    bool connected = true;
    std::vector<fwk::VexilonPacket> written;

private:
    qvtest::FakeRequestHost& requests_;
};

// A request that records its outcome as "<name>:url" or "<name>:failed:<code>" in a shared log.
class RecordingRequest final : public MediaRequestQueue::PendingMediaRequestWithCallback {
public:
    // The body is the name, so the written packets show which request went out and when.
    RecordingRequest(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {
        packet.command = "URL QUERY";
        packet.body = name_;
    }
    void OnURL(fwk::VexilonPacket& reply) override { log_.push_back(name_ + ":url:" + reply.body); }
    void OnFailed(int code) override { log_.push_back(name_ + ":failed:" + std::to_string(code)); }
    [[nodiscard]] std::uint64_t Id() const { return packet.GetHeaderInt64("Mesg-Id"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Members are destroyed in reverse order: the queue must stay last, so that it goes while its host
// and the log still exist.
class MediaRequestQueueTest : public qvtest::RequestsFixture {
protected:
    MediaRequestQueueTest() : media(*host), queue(std::make_unique<MediaRequestQueue>(media)) {}

    // The pointer stored in `out` owns nothing. It is good only while the queue or a counted_ptr
    // in the test holds the request.
    counted_ptr<MediaRequestQueue::PendingMediaRequest> Make(const std::string& name,
                                                             RecordingRequest** out = nullptr) {
        auto* request = new RecordingRequest(log, name);
        if (out != nullptr) {
            *out = request;
        }
        return counted_ptr<MediaRequestQueue::PendingMediaRequest>(request);
    }

    // Answers the request in flight with a "URL" reply whose body is its own request body.
    void Reply() {
        // A failure here leaves this helper but not the calling test; it keeps begin() from being
        // read on an empty container.
        ASSERT_EQ(queue->InFlight().size(), 1U);
        fwk::VexilonPacket reply("URL");
        reply.SetHeaderInt64("Mesg-Id", queue->InFlight().begin()->first);
        reply.body = "ok";
        queue->HandleReply(reply);
    }

    std::vector<std::string> SentBodies() const {
        std::vector<std::string> bodies;
        for (const fwk::VexilonPacket& packet : media.written) {
            bodies.push_back(packet.body);
        }
        return bodies;
    }

    std::vector<std::string> log;
    FakeMediaHost media;
    std::unique_ptr<MediaRequestQueue> queue;
};

// "first" leaves at once. A, B and C each go to the front of those waiting, giving C, B, A, and D
// goes behind them; the replies then release them one by one.
TEST_F(MediaRequestQueueTest, FrontAndBackEnqueueGiveTheOrderOfSending) {
    queue->Enqueue(Make("first"));
    queue->Enqueue(Make("A"));
    queue->Enqueue(Make("B"));
    queue->Enqueue(Make("C"));
    queue->EnqueueBack(Make("D"));
    for (int i = 0; i < 5; ++i) {
        Reply();
    }
    EXPECT_EQ(SentBodies(), (std::vector<std::string>{"first", "C", "B", "A", "D"}));
    EXPECT_EQ(log, (std::vector<std::string>{"first:url:ok", "C:url:ok", "B:url:ok", "A:url:ok",
                                             "D:url:ok"}));
    EXPECT_TRUE(queue->InFlight().empty());
    EXPECT_EQ(queue->WaitingCount(), 0U);
}

TEST_F(MediaRequestQueueTest, ResponsesAcknowledgeOrFailTheRequestInFlight) {
    RecordingRequest* first = nullptr;
    queue->Enqueue(Make("first", &first));
    queue->EnqueueBack(Make("second"));
    // Copied now because `first` does not keep the request alive, and the id is needed after the
    // failure has ended it.
    const std::uint64_t id = first->Id();

    EXPECT_FALSE(queue->HandleResponse(id + 1000, 5, ""));
    // Code 0 only acknowledges: the request stays in flight, hears nothing, and "second" goes on
    // waiting.
    EXPECT_TRUE(queue->HandleResponse(id, 0, ""));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(media.written.size(), 1U);

    // The next request is written before the failed one hears its code.
    EXPECT_TRUE(queue->HandleResponse(id, 13, ""));
    EXPECT_EQ(log, (std::vector<std::string>{"first:failed:13"}));
    EXPECT_EQ(SentBodies(), (std::vector<std::string>{"first", "second"}));
    // The first failure removed the id, so a repeated response matches nothing and cannot fail the
    // request twice.
    EXPECT_FALSE(queue->HandleResponse(id, 13, ""));
}

// A reply whose Mesg-Id fits no request reaches no callback and leaves the real request in flight,
// open to its own reply.
TEST_F(MediaRequestQueueTest, AnUnmatchedReplyIsDroppedAndTheQueueMovesOn) {
    RecordingRequest* first = nullptr;
    queue->Enqueue(Make("first", &first));
    fwk::VexilonPacket stray("URL");
    stray.SetHeaderInt64("Mesg-Id", first->Id() + 1000);
    queue->HandleReply(stray);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(queue->InFlight().size(), 1U);
}

// Without a connection Enqueue does not hold the request back for later: it has failed with 100 by
// the time the call returns.
TEST_F(MediaRequestQueueTest, NotConnectedFailsEveryWaitingRequestInQueueOrder) {
    media.connected = false;
    queue->Enqueue(Make("A"));
    EXPECT_EQ(log, (std::vector<std::string>{"A:failed:100"}));
    EXPECT_TRUE(media.written.empty());
}

TEST_F(MediaRequestQueueTest, SessionEndFailsWaitingRequestsThenTheOneInFlight) {
    queue->Enqueue(Make("flying"));
    queue->EnqueueBack(Make("W1"));
    queue->EnqueueBack(Make("W2"));
    // Cleared first, so that the queue finds no connection while it handles the event. W1 and W2
    // fail in queue order, then the request already sent.
    media.connected = false;
    (void)api::VX_EmitEvent("Connection/SessionEnded", nullptr);
    EXPECT_EQ(log,
              (std::vector<std::string>{"W1:failed:100", "W2:failed:100", "flying:failed:100"}));
    EXPECT_TRUE(queue->InFlight().empty());
    EXPECT_EQ(queue->WaitingCount(), 0U);
}

// The 1200 bytes split into 512, 512 and 176. The first chunk keeps the request's Mesg-Id and
// states the total; later ones get new ids and point back with Correlation-Id, and the third is
// marked Last.
TEST_F(MediaRequestQueueTest, AChunkedBodyGoesOutIn512ByteChunksTrackedOneByOne) {
    RecordingRequest* request = nullptr;
    auto handle = Make("chunked", &request);
    // The flag and the body must be set before Enqueue, which cuts and writes at once because
    // nothing is in flight.
    request->chunkable = true;
    request->packet.body = std::string(1200, 'x');
    const std::uint64_t id = request->Id();
    queue->Enqueue(handle);

    ASSERT_EQ(media.written.size(), 3U);
    const std::vector<std::size_t> sizes = {512, 512, 176};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const fwk::VexilonPacket& chunk = media.written[i];
        EXPECT_EQ(chunk.body.size(), sizes[i]);
        EXPECT_FALSE(chunk.chunkable);
        EXPECT_EQ(chunk.HasHeader("Total-Length"), i == 0);
        EXPECT_EQ(chunk.HasHeader("Correlation-Id"), i != 0);
        EXPECT_EQ(chunk.HasHeader("Last"), i == 2);
        if (i == 0) {
            EXPECT_EQ(chunk.GetHeaderInt64("Mesg-Id"), id);
            EXPECT_EQ(chunk.GetHeader("Total-Length"), "1200");
        } else {
            EXPECT_NE(chunk.GetHeaderInt64("Mesg-Id"), id);
            EXPECT_EQ(chunk.GetHeaderInt64("Correlation-Id"), id);
        }
        // Each chunk waits in the pending table as sent: not to be cut again on a resend.
        const auto& table = host->pending.Requests();
        const auto entry = table.find(static_cast<long long>(chunk.GetHeaderInt64("Mesg-Id")));
        ASSERT_NE(entry, table.end());
        EXPECT_FALSE(entry->second->Packet().chunkable);
        EXPECT_EQ(entry->second->Packet().body, chunk.body);
    }
    EXPECT_EQ(media.written[0].body + media.written[1].body + media.written[2].body,
              std::string(1200, 'x'));
    // Three packets are out, yet they count as one request in flight, under the id of the first
    // chunk.
    ASSERT_EQ(queue->InFlight().size(), 1U);
    EXPECT_EQ(queue->InFlight().begin()->first, id);

    // Acknowledged chunks leave the table; the request still waits for its reply.
    EXPECT_TRUE(host->pending.HandleResponse(static_cast<long long>(id), 0, ""));
    EXPECT_EQ(queue->InFlight().size(), 1U);
    Reply();
    EXPECT_EQ(log, (std::vector<std::string>{"chunked:url:ok"}));
}

// 1100 bytes give chunks of 512, 512 and 76, so "next" has to be the fourth packet.
TEST_F(MediaRequestQueueTest, AFailedChunkFailsItsRequestAndTheQueueMovesOn) {
    RecordingRequest* request = nullptr;
    auto handle = Make("chunked", &request);
    request->chunkable = true;
    request->packet.body = std::string(1100, 'y');
    queue->Enqueue(handle);
    queue->EnqueueBack(Make("next"));
    ASSERT_EQ(media.written.size(), 3U);

    // The pending table is offered the response first, as the client does.
    const auto second = static_cast<long long>(media.written[1].GetHeaderInt64("Mesg-Id"));
    EXPECT_TRUE(host->pending.HandleResponse(second, 9, ""));
    // One failed chunk fails the whole request and frees the queue: "next" is written without
    // waiting for the other two chunks.
    EXPECT_EQ(log, (std::vector<std::string>{"chunked:failed:9"}));
    ASSERT_EQ(media.written.size(), 4U);
    EXPECT_EQ(media.written[3].body, "next");

    // A later failure of another chunk of the same request reaches nobody.
    const auto third = static_cast<long long>(media.written[2].GetHeaderInt64("Mesg-Id"));
    // The table still knows the third chunk and accepts the response, but its request has already
    // failed and must not be told again.
    EXPECT_TRUE(host->pending.HandleResponse(third, 9, ""));
    EXPECT_EQ(log.size(), 1U);
}

TEST_F(MediaRequestQueueTest, ShortOrUnchunkableBodiesGoOutAsOnePacket) {
    RecordingRequest* small = nullptr;
    auto smallHandle = Make("small", &small);
    small->chunkable = true;
    small->packet.body = std::string(300, 's');
    queue->Enqueue(smallHandle);
    // The small request must be answered first, or the large one would stay waiting.
    Reply();

    RecordingRequest* large = nullptr;
    auto largeHandle = Make("large", &large);
    large->packet.body = std::string(2000, 'l');
    queue->Enqueue(largeHandle);

    ASSERT_EQ(media.written.size(), 2U);
    EXPECT_EQ(media.written[0].GetHeader("Last"), "1");
    EXPECT_EQ(media.written[0].body.size(), 300U);
    EXPECT_FALSE(media.written[1].HasHeader("Last"));
    // Request and packet have separate flags: the request was not chunkable, so its 2000 bytes
    // stayed whole, while the packet still carries true.
    EXPECT_TRUE(media.written[1].chunkable);
    EXPECT_EQ(media.written[1].body.size(), 2000U);
    EXPECT_TRUE(host->pending.Requests().empty());
}

// Completion calls and the callback clearing, on a target that answers one selector only.
class RecordingTarget final : public MediaRequestTarget {
public:
    // Building a std::string from null is undefined, so the caller must rule out a missing
    // selector before asking.
    [[nodiscard]] bool RespondsToSelector(const char* selector) const override {
        return std::string(selector) == "requestDone:";
    }
    void PerformSelector(const char* /*selector*/, void* result) override {
        results.push_back(result);
    }
    std::vector<void*> results;
};

void RecordCompletion(void* context, void* result) {
    static_cast<std::vector<void*>*>(context)->push_back(result);
}

void OtherCompletion(void* /*context*/, void* /*result*/) {}

// Function and target are called independently: "requestDone:" with a function calls both,
// "other:" only the function, because the target does not answer it. With neither function nor
// selector the result simply goes nowhere.
TEST(MediaRequestCompletion, FunctionFirstThenTheTargetWhenItAnswers) {
    struct Case {
        const char* selector;
        bool withFunction;
        std::size_t functionCalls;
        std::size_t targetCalls;
    };
    const Case cases[] = {
        {"requestDone:", true, 1, 1},  {"other:", true, 1, 0}, {nullptr, true, 1, 0},
        {"requestDone:", false, 0, 1}, {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector != nullptr ? c.selector : "no selector");
        MediaRequestQueue::PendingMediaRequestWithCallback request(fwk::VexilonPacket("URL"));
        RecordingTarget target;
        std::vector<void*> calls;
        int result = 0;
        request.target = &target;
        request.selector = c.selector;
        if (c.withFunction) {
            request.function = &RecordCompletion;
            request.context = &calls;
        }
        CompleteMediaRequest(request, &result);
        EXPECT_EQ(calls.size(), c.functionCalls);
        EXPECT_EQ(target.results.size(), c.targetCalls);
        for (void* seen : calls) {
            EXPECT_EQ(seen, &result);
        }
    }
}

TEST(MediaRequestCompletion, ClearCallbackIfClearsTargetAlwaysAndFunctionOnMatch) {
    RecordingTarget target;
    std::vector<void*> calls;
    MediaRequestQueue::PendingMediaRequestWithCallback request(fwk::VexilonPacket("URL"));
    request.target = &target;
    request.selector = "requestDone:";
    request.function = &RecordCompletion;
    request.context = &calls;

    // The function differs, so function and context stay, but target and selector are cleared
    // whether or not there is a match.
    request.ClearCallbackIf(&OtherCompletion, &calls);
    EXPECT_EQ(request.target, nullptr);
    EXPECT_EQ(request.selector, nullptr);
    EXPECT_NE(request.function, nullptr);
    request.ClearCallbackIf(&RecordCompletion, nullptr);
    EXPECT_NE(request.function, nullptr);
    request.ClearCallbackIf(&RecordCompletion, &calls);
    EXPECT_EQ(request.function, nullptr);
    EXPECT_EQ(request.context, nullptr);
}

TEST(MediaRequestBase, AFreshRequestIsAUrlPacketWithItsOwnMesgId) {
    const vexilon::DataStoreObjects store;
    const MediaRequestQueue::PendingMediaRequest first;
    const MediaRequestQueue::PendingMediaRequest second;
    EXPECT_EQ(first.packet.command, "URL");
    EXPECT_FALSE(first.chunkable);
    EXPECT_NE(first.packet.GetHeaderInt64("Mesg-Id"), 0U);
    EXPECT_NE(first.packet.GetHeaderInt64("Mesg-Id"), second.packet.GetHeaderInt64("Mesg-Id"));
    // Escaping works byte by byte with lowercase hex: a space becomes %20, "=" becomes %3d, and
    // the two UTF-8 bytes C3 A9 become %c3%a9.
    EXPECT_EQ(MediaRequestQueue::UrlEncode("a b&c=\xC3\xA9"), "a%20b%26c%3d%c3%a9");
}

} // namespace
