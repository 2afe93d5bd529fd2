/*
 * Tests the table of requests that wait for an answer. Send puts a request in the table and writes
 * its packet through the fixture's host; HandleResponse finds it by Mesg-Id, hands the code and
 * text to OnResponse, and lets it go when that returns true. The first tests drive this with
 * RecordingRequest, whose answers land in one vector of the fixture; the later ones use the
 * concrete request kinds and check what their answers change in contacts, groups and connection
 * state. Requests point into test objects, so the table must be empty before those objects end.
 */
#include "core/client/PendingRequests.h"
#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/client/InboundPayloads.h"
#include "core/client/PendingRequestKinds.h"
#include "core/client/tests/RequestsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using qvtest::EventLog;

// Keeps every answer; finished when told so.
class RecordingRequest final : public PendingRequests::PendingRequest {
public:
    // hasText keeps a null text apart from a given one, because OnResponse has to store some
    // string in both cases.
    struct Answer {
        long long code = 0;
        bool hasText = false;
        std::string text;
        // Whole vectors of answers are compared at once, so a difference in count, order or a
        // single field fails the test.
        bool operator==(const Answer&) const = default;
    };

    // The packet is a non-const reference because the base class writes a fresh Mesg-Id into it
    // when it has none. The vector is held by reference too, so it must outlive the request.
    RecordingRequest(fwk::VexilonPacket& packet, std::vector<Answer>& answers, bool finish = true)
        : PendingRequest(packet), answers_(answers), finish_(finish) {}

    // Records first and runs the hook afterwards, so a hook finds the answer already in the
    // vector. The return value tells the table whether the request is done: true ends it, false
    // keeps it for further answers.
    bool OnResponse(long long code, const char* text) override {
        answers_.push_back({code, text != nullptr, text != nullptr ? text : ""});
        if (onAnswer) {
            onAnswer();
        }
        // This reads a member after the hook has run, so the request must still be alive here even
        // when the hook cleared the table.
        return finish_;
    }

    // Optional hook that lets a test act on the table from inside an answer; while it is empty,
    // OnResponse skips it.
    std::function<void()> onAnswer;

private:
    std::vector<Answer>& answers_;
    bool finish_ = true;
};

fwk::VexilonPacket Packet(const char* command, long long mesgId = 0) {
    fwk::VexilonPacket packet(command);
    // Zero leaves the header out, and the request built from such a packet then draws a fresh id
    // of its own.
    if (mesgId != 0) {
        packet.SetHeaderInt64("Mesg-Id", static_cast<std::uint64_t>(mesgId));
    }
    return packet;
}

class PendingRequestsTest : public qvtest::RequestsFixture {
protected:
    // The requests answer into this fixture's members.
    ~PendingRequestsTest() override { host->pending.Clear(); }

    PendingRequests& table() { return host->pending; }

    // Makes a request with a known id but does not send it. The packet ends with this call, so the
    // request cannot lean on it later. Pass finish as false for a request that has to stay in the
    // table after an answer.
    counted_request Record(long long mesgId, bool finish = true) {
        fwk::VexilonPacket packet = Packet("CONTACT ADD", mesgId);
        return counted_request(new RecordingRequest(packet, answers, finish));
    }

    // Shared by the requests that Record makes, so its order is the order of answers across
    // requests. Googletest builds a new fixture for each test, so it starts empty.
    std::vector<RecordingRequest::Answer> answers;
};

using Answer = RecordingRequest::Answer;

// In state 0 Send still returns true, but the request has its answer, code 100 without text,
// before Send returns, and nothing is written.
TEST_F(PendingRequestsTest, OfflineARequestFailsBeforeSendReturnsAndIsNotKept) {
    SetConnectionState(0);
    const counted_request request = Record(7);
    EXPECT_TRUE(table().Send(request));
    EXPECT_EQ(answers, (std::vector<Answer>{{100, false, ""}}));
    EXPECT_TRUE(table().Requests().empty());
    EXPECT_TRUE(host->written.empty());
    // The one reference left is the test's own, which shows that the table kept none.
    EXPECT_EQ(request.use_count(), 1U);
}

// A packet without an id gets the same new one in the caller's copy and in the request's, so the
// caller can match the answer later. An id already present, 4242 here, is kept.
TEST_F(PendingRequestsTest, ARequestKeepsItsMesgIdOrStampsAFreshOneIntoTheCallersPacket) {
    fwk::VexilonPacket stamped("TILE");
    stamped.body = "x";
    const counted_request fresh(new RecordingRequest(stamped, answers));
    ASSERT_NE(fresh->MesgId(), 0);
    EXPECT_EQ(stamped.GetHeaderInt64("Mesg-Id"), static_cast<std::uint64_t>(fresh->MesgId()));
    EXPECT_EQ(fresh->Packet().GetHeaderInt64("Mesg-Id"),
              static_cast<std::uint64_t>(fresh->MesgId()));
    // The next id of the counter follows the one taken.
    EXPECT_EQ(api::VX_GetNextMessageId(), static_cast<std::uint64_t>(fresh->MesgId()) + 1);

    fwk::VexilonPacket numbered = Packet("TILE", 4242);
    // These settings are checked one by one because the comparison of headers at the end would not
    // notice if the copy lost them.
    numbered.chunkable = false;
    numbered.encrypted = true;
    numbered.SetCRLF(true);
    const counted_request kept(new RecordingRequest(numbered, answers));
    EXPECT_EQ(kept->MesgId(), 4242);
    EXPECT_FALSE(kept->Packet().chunkable);
    EXPECT_TRUE(kept->Packet().encrypted);
    EXPECT_TRUE(kept->Packet().IsCRLF());
    EXPECT_EQ(kept->Packet().Headers(), numbered.Headers());
}

// Request 5 finishes on its first answer, while request 6 returns false each time and so takes two
// answers and is still in the table at the end.
TEST_F(PendingRequestsTest, AnAnswerEndsTheRequestUnlessItWantsMore) {
    const counted_request once = Record(5);
    const counted_request more = Record(6, false);
    EXPECT_TRUE(table().Send(once));
    EXPECT_TRUE(table().Send(more));
    ASSERT_EQ(host->written.size(), 2U);
    // The header name goes out in lower case although it was set as "Mesg-Id", and the blank line
    // closes the headers.
    EXPECT_EQ(host->written[0], "CONTACT ADD\nmesg-id: 5\n\n");
    EXPECT_EQ(table().Requests().size(), 2U);

    // An id that no request holds gives false and reaches nobody, so it adds no entry to answers.
    EXPECT_FALSE(table().HandleResponse(99, 0, nullptr));
    EXPECT_TRUE(table().HandleResponse(5, 0, "ok"));
    EXPECT_TRUE(table().HandleResponse(6, 0, nullptr));
    EXPECT_TRUE(table().HandleResponse(6, 8, nullptr));
    EXPECT_EQ(answers, (std::vector<Answer>{{0, true, "ok"}, {0, false, ""}, {8, false, ""}}));
    EXPECT_EQ(table().Requests().size(), 1U);
    EXPECT_EQ(table().Requests().count(6), 1U);
    EXPECT_EQ(once.use_count(), 1U);
}

// Runs a response through DecodeResponse and on into the table, as one chain. The request never
// finishes, so it can take all the cases in turn.
TEST_F(PendingRequestsTest, ResponsesAreDecodedAndRoutedByMesgId) {
    const counted_request request = Record(77, false);
    table().Send(request);
    struct Case {
        std::string body;
        const char* type;
        const char* timestamp;
        Answer expected;
    };
    // Bodies of 4 and 8 bytes are big-endian numbers: ff ff ff fe in 4 bytes is read unsigned as
    // 4294967294, while 8 bytes ending in 9c are read signed, giving 0x9c - 256 = -100. A
    // timestamp header becomes the text, and Type 1 makes the body the text with code 0. Six bytes
    // fit neither number size and give 0. The explicit lengths are needed because a plain literal
    // would stop at its first zero byte.
    const std::vector<Case> cases = {
        {std::string("\0\0\0\0\0\0\0\x08", 8), nullptr, nullptr, {8, false, ""}},
        {std::string("\0\0\0\x04", 4), nullptr, "1.5", {4, true, "1.5"}},
        {std::string("\xff\xff\xff\xfe", 4), nullptr, nullptr, {4294967294LL, false, ""}},
        {std::string("\xff\xff\xff\xff\xff\xff\xff\x9c", 8), nullptr, nullptr, {-100, false, ""}},
        {"ok", "1", nullptr, {0, true, "ok"}},
        {std::string(6, '\0'), nullptr, nullptr, {0, false, ""}},
    };
    for (const Case& c : cases) {
        fwk::VexilonPacket response = Packet("RESPONSE", 77);
        response.body = c.body;
        if (c.type != nullptr) {
            response.SetHeader("Type", c.type);
        }
        if (c.timestamp != nullptr) {
            response.SetHeader("timestamp", c.timestamp);
        }
        // An absent text has to go on as a null pointer, since the expected answers tell that
        // apart from a text that was given.
        const vexilon::ResponseFields fields = vexilon::DecodeResponse(response);
        EXPECT_TRUE(table().HandleResponse(static_cast<long long>(fields.mesgId), fields.code,
                                           fields.text ? fields.text->c_str() : nullptr));
    }
    std::vector<Answer> expected;
    for (const Case& c : cases) {
        expected.push_back(c.expected);
    }
    EXPECT_EQ(answers, expected);
}

// The connection cuts a long packet and leaves its last chunk in the packet it was given.
void cutLikeTheConnection(fwk::VexilonPacket& packet) {
    if (packet.body.size() > 512) {
        // Leaves the remainder: 1300 bytes lose 1024 and keep 276. A length that is a multiple of
        // 512 leaves nothing.
        packet.body.erase(0, packet.body.size() - packet.body.size() % 512);
    }
}

// The table must write a copy of each request, not the packet it keeps: the hook cuts what it is
// given, so a kept packet that had been handed out would go out the second time with 276 bytes
// instead of 1300.
TEST_F(PendingRequestsTest, AResumedSessionResendsEveryKeptRequestWhole) {
    host->onWrite = &cutLikeTheConnection;
    fwk::VexilonPacket longOne = Packet("GROUP CREATE", 30);
    longOne.body = std::string(1300, 'g');
    table().Send(counted_request(new RecordingRequest(longOne, answers)));
    table().Send(Record(20));
    table().Send(Record(10));
    // Forget the first sends, so that the counts and positions below belong to the resend alone.
    host->written.clear();
    host->writtenPackets.clear();

    // The requests were sent as 30, 20, 10 and go out again in rising order of id.
    table().ResendAll(0);
    ASSERT_EQ(host->writtenPackets.size(), 3U);
    EXPECT_EQ(host->writtenPackets[0].GetHeaderInt64("Mesg-Id"), 10U);
    EXPECT_EQ(host->writtenPackets[1].GetHeaderInt64("Mesg-Id"), 20U);
    EXPECT_EQ(host->writtenPackets[2].GetHeaderInt64("Mesg-Id"), 30U);
    EXPECT_EQ(host->writtenPackets[2].body, std::string(1300, 'g'));
    EXPECT_EQ(table().Requests().size(), 3U);

    host->written.clear();
    // The argument is a lower bound on the id: with 15, request 10 is left out and 20 and 30 are
    // written.
    table().ResendAll(15);
    EXPECT_EQ(host->written.size(), 2U);
    EXPECT_TRUE(answers.empty());
}

// The ids go in as 3, 1, 2 and are answered as 1, 2, 3. The requests ask to be kept by returning
// false, yet the end of the session removes them all the same.
TEST_F(PendingRequestsTest, TheSessionEndFailsEveryRequestWith100InOrder) {
    std::vector<long long> order;
    for (long long id : {3, 1, 2}) {
        const counted_request request = Record(id, false);
        static_cast<RecordingRequest*>(request.get())->onAnswer = [&order, id] {
            order.push_back(id);
        };
        table().Send(request);
    }
    table().Clear();
    EXPECT_EQ(order, (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(answers, std::vector<Answer>(3, Answer{100, false, ""}));
    EXPECT_TRUE(table().Requests().empty());
}

TEST_F(PendingRequestsTest, AnAnswerMaySendAgainOrClearTheTableUnderItself) {
    // Sending again from the session end's answer: the new request is tracked, and the
    // clearing ends.
    const counted_request resending = Record(1);
    static_cast<RecordingRequest*>(resending.get())->onAnswer = [this] {
        // The table is already empty when Clear gives its answer, so entries are taken out before
        // they are answered. That is why request 2, sent from here, survives the Clear that is
        // still running.
        if (table().Requests().empty()) {
            table().Send(Record(2));
        }
    };
    table().Send(resending);
    table().Clear();
    EXPECT_EQ(table().Requests().size(), 1U);
    EXPECT_EQ(table().Requests().count(2), 1U);

    // Clearing from inside an answer: the answering request stays alive until it returns.
    const counted_request clearing = Record(3, false);
    static_cast<RecordingRequest*>(clearing.get())->onAnswer = [this] { table().Clear(); };
    table().Send(clearing);
    // The hook's Clear also ends request 2. Request 3 returned false, so it is in the table once
    // the call is over, even though the table was cleared in between.
    EXPECT_TRUE(table().HandleResponse(3, 0, nullptr));
    EXPECT_EQ(table().Requests().count(3), 1U);
    EXPECT_EQ(table().Requests().count(2), 0U);
    // The fixture's destructor clears the table and so answers request 3 once more; without this
    // reset that answer would call Clear again from inside Clear.
    static_cast<RecordingRequest*>(clearing.get())->onAnswer = nullptr;
}

struct CallbackLog {
    std::vector<long long> codes;
    // Any negative value means "leave the code alone", so that 0 can still be used as a
    // replacement.
    long long replaceWith = -1;
};

// The code is passed by pointer so that a callback can change it. It is logged before the change,
// so codes holds what the request was given.
void logCode(void* context, long long* code) {
    auto* log = static_cast<CallbackLog*>(context);
    log->codes.push_back(*code);
    if (log->replaceWith >= 0) {
        *code = log->replaceWith;
    }
}

// Serves only as a function address that differs from logCode.
void otherCallback(void* /*context*/, long long* /*code*/) {}

// Cancelling needs both the function and the context to match. The two calls that match on one
// alone leave the callbacks in place, so request 2 still logs its 0.
TEST_F(PendingRequestsTest, CallbackRequestsReportEveryCodeUntilCancelled) {
    CallbackLog log;
    fwk::VexilonPacket first = Packet("CONTACT ADD", 1);
    fwk::VexilonPacket second = Packet("TILE", 2);
    fwk::VexilonPacket third = Packet("GROUP SUBSCRIBE", 3);
    table().Send(
        counted_request(new PendingRequests::PendingRequestWithCallback(first, &logCode, &log)));
    table().Send(
        counted_request(new PendingRequests::PendingRequestWithCallback(second, &logCode, &log)));
    table().Send(
        counted_request(new PendingRequests::PendingRequestWithCallback(third, &logCode, &log)));

    EXPECT_TRUE(table().HandleResponse(1, 13, nullptr));
    table().CancelCallbacks(&otherCallback, &log);
    table().CancelCallbacks(&logCode, nullptr);
    EXPECT_TRUE(table().HandleResponse(2, 0, nullptr));
    table().CancelCallbacks(&logCode, &log);
    // A cancelled request stays in the table and still takes its response; just the callback is
    // left out, so the log ends at 13 and 0.
    EXPECT_TRUE(table().HandleResponse(3, 0, nullptr));
    EXPECT_EQ(log.codes, (std::vector<long long>{13, 0}));
    EXPECT_TRUE(table().Requests().empty());
}

// The first code 0 registers the request and its peer with the host as the target of the history,
// a second 0 changes nothing, and 8 takes the registration back and ends the request.
TEST_F(PendingRequestsTest, MessageHistoryStaysThroughItsStartAndEndsOnCode8) {
    CallbackLog log;
    fwk::VexilonPacket packet = Packet("MESG HIST", 40);
    // With this header Source-Id counts as the peer; the group packet further down lacks it and
    // reports source 0.
    packet.SetHeader("From-Private", "1");
    packet.SetHeaderInt64("Source-Id", 555);
    const counted_request request(
        new PendingRequests::PendingRequest_MesgHist(packet, &logCode, &log));
    EXPECT_EQ(static_cast<PendingRequests::PendingRequest_MesgHist*>(request.get())->SourceId(),
              555U);
    table().Send(request);

    EXPECT_TRUE(table().HandleResponse(40, 0, nullptr));
    EXPECT_EQ(host->historyTarget, request.get());
    EXPECT_EQ(host->historyPeerId, 555U);
    EXPECT_TRUE(table().HandleResponse(40, 0, nullptr));
    EXPECT_EQ(table().Requests().count(40), 1U);
    EXPECT_TRUE(table().HandleResponse(40, 8, nullptr));
    EXPECT_EQ(log.codes, (std::vector<long long>{0, 0, 8}));
    EXPECT_EQ(host->historyTarget, nullptr);
    EXPECT_EQ(host->historyPeerId, 0U);
    EXPECT_TRUE(table().Requests().empty());

    // A group history has no source; the callback may turn the start into an end.
    fwk::VexilonPacket group = Packet("MESG HIST", 41);
    group.SetHeaderInt64("Source-Id", 555);
    // The callback turns the starting 0 into 8, and the request acts on the changed code: it ends
    // on its first answer and leaves no target behind.
    log.replaceWith = 8;
    const counted_request groupRequest(
        new PendingRequests::PendingRequest_MesgHist(group, &logCode, &log));
    EXPECT_EQ(
        static_cast<PendingRequests::PendingRequest_MesgHist*>(groupRequest.get())->SourceId(), 0U);
    table().Send(groupRequest);
    EXPECT_TRUE(table().HandleResponse(41, 0, nullptr));
    EXPECT_TRUE(table().Requests().empty());
    EXPECT_EQ(host->historyTarget, nullptr);
}

// Code 0 keeps the request waiting; 8 and also 1 end it. The step to state 100 is taken from state
// 70 alone, so a late answer in state 100 or 40 cannot move the connection.
TEST_F(PendingRequestsTest, StoredMessagesEndTheLoginsSynchronisationOnly) {
    struct Case {
        int state;
        long long code;
        std::vector<int> statesSet;
    };
    const std::vector<Case> cases = {
        {70, 8, {100}},
        {70, 1, {100}},
        {100, 8, {}},
        {40, 8, {}},
    };
    for (const Case& c : cases) {
        host->statesSet.clear();
        SetConnectionState(c.state);
        // No id is given, so each round draws a fresh one, which is read back through MesgId for
        // the response.
        fwk::VexilonPacket packet = Packet("MESG STORED");
        const counted_request request(new PendingRequests::PendingRequest_MesgStored(packet));
        table().Send(request);
        EXPECT_TRUE(table().HandleResponse(request->MesgId(), 0, nullptr));
        EXPECT_EQ(table().Requests().size(), 1U);
        EXPECT_TRUE(host->statesSet.empty());
        EXPECT_TRUE(table().HandleResponse(request->MesgId(), c.code, nullptr));
        EXPECT_TRUE(table().Requests().empty());
        EXPECT_EQ(host->statesSet, c.statesSet) << "state " << c.state << " code " << c.code;
    }
}

// Follows contact 31 through its flags: setting 1 gives 1, setting 3 gives 3, removing 1 leaves 2,
// removing 2 leaves 0. The id stays in the blocked set for as long as any flag is left.
TEST_F(PendingRequestsTest, BlockingSetsAndClearsFlagsAndTheBlockedSet) {
    std::vector<std::string> log;
    EventLog events(log);
    events.Listen("contacts.blocked.changed");
    const auto block = [this](std::int32_t mask, bool remove, long long code) {
        fwk::VexilonPacket packet = Packet("IGNORE");
        const counted_request request(
            new PendingRequests::PendingRequest_ContactBlock(packet, 31, mask, remove));
        table().Send(request);
        EXPECT_TRUE(table().HandleResponse(request->MesgId(), code, nullptr));
    };

    block(0x1, false, 0);
    // The lookup does not create the contact, so a result here means that the answer to the block
    // request did.
    Q::Contact* const contact = host->GetContact(31, false);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->blockFlags, 0x1);
    EXPECT_EQ(host->blockedIds, std::set<std::uint64_t>{31});

    block(0x3, false, 0);
    EXPECT_EQ(contact->blockFlags, 0x3);
    block(0x1, true, 0);
    EXPECT_EQ(contact->blockFlags, 0x2);
    EXPECT_EQ(host->blockedIds, std::set<std::uint64_t>{31});
    // A refused unblock changes nothing.
    block(0x2, true, 1);
    EXPECT_EQ(contact->blockFlags, 0x2);
    // Three of the four calls so far were accepted, and the refused one raised no event.
    EXPECT_EQ(log.size(), 3U);

    block(0x2, true, 0);
    EXPECT_EQ(contact->blockFlags, 0);
    EXPECT_TRUE(host->blockedIds.empty());
    EXPECT_EQ(log,
              std::vector<std::string>(4, EventLog::Entry("contacts.blocked.changed", nullptr)));
}

TEST_F(PendingRequestsTest, DeletingAContactTakesItOffTheContactList) {
    Q::Group* const contactList = MakeGroup(0);
    Q::Contact* const anna = MakeContact(11, "anna");
    api::VX_AddGroupMember(contactList, anna);
    // The refused deletion comes first because the accepted one takes the contact off the list for
    // good.
    for (long long code : {1LL, 0LL}) {
        fwk::VexilonPacket packet = Packet("CONTACT UPDATE");
        packet.SetHeader("Remove", "1");
        const counted_request request(
            new PendingRequests::PendingRequest_ContactDelete(packet, anna));
        table().Send(request);
        EXPECT_TRUE(table().HandleResponse(request->MesgId(), code, nullptr));
        EXPECT_EQ(api::VX_IsGroupMember(contactList, anna), code != 0);
    }
    // Leaving the list and ending both requests must have given back every extra reference to the
    // contact.
    EXPECT_EQ(anna->refCount(), 1);
}

// Code 3 refuses the leave, so the group returns to state 0 and stays joined; code 0 confirms it,
// and the group ends in state 2, no longer joined.
TEST_F(PendingRequestsTest, LeavingAGroupDeletesItOrPutsItBack) {
    Q::Group* const staying = MakeGroup(60);
    Q::Group* const leaving = MakeGroup(61);
    for (auto [group, code] : {std::pair{staying, 3LL}, std::pair{leaving, 0LL}}) {
        VX_GROUPDATA record;
        // The flags say which fields of the record apply, so the other fields can stay unset.
        record.uFlags = VX_GROUPDATA::kState;
        record.nState = 1;
        api::VX_UpdateGroup(group, &record);
        fwk::VexilonPacket packet = Packet("GROUP UNSUB");
        const counted_request request(
            new PendingRequests::PendingRequest_GroupUnsub(packet, group));
        table().Send(request);
        EXPECT_TRUE(table().HandleResponse(request->MesgId(), code, nullptr));
    }
    EXPECT_EQ(staying->state, 0);
    EXPECT_TRUE(api::VX_IsMemberOfGroup(staying));
    EXPECT_EQ(leaving->state, 2);
    EXPECT_FALSE(api::VX_IsMemberOfGroup(leaving));
}

// Request 11 is answered with 2 and goes on waiting; 12 is answered with 0 and is dropped. The
// request finds the waiting entry by the Source-Id of its own packet.
TEST_F(PendingRequestsTest, AnAcceptedAnswerToAContactRequestEndsItsWait) {
    host->awaiting.Add(11, "hi", MakeContact(11));
    host->awaiting.Add(12, "hi", MakeContact(12));
    for (auto [id, code] : {std::pair{11, 2LL}, std::pair{12, 0LL}}) {
        fwk::VexilonPacket packet = Packet("CONTACT ADD RESP");
        packet.SetHeaderInt64("Source-Id", static_cast<std::uint64_t>(id));
        const counted_request request(new PendingRequests::PendingRequest_AddContactResp(packet));
        table().Send(request);
        EXPECT_TRUE(table().HandleResponse(request->MesgId(), code, nullptr));
    }
    EXPECT_EQ(host->awaiting.requests().count(11), 1U);
    EXPECT_EQ(host->awaiting.requests().count(12), 0U);
    // The variable has to follow the size of the waiting set, which is down from 2 to 1.
    EXPECT_EQ(api::VX_GetVariableInt("Connection/AwaitingContacts"), 1);
}

} // namespace
