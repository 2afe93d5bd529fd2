#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/Subscriptions.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/VexilonClient.h"
#include "core/quorvane/ConversationDatabase.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/e2e/SignedInClient.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using connectiontest::ChatServerProcess;

// A payload that names its direction and index, so that a lost, doubled or mixed-up message
// shows in a set of them. Lengths vary from one block to three unless given.
std::string Payload(const char* direction, int index, std::size_t length = 0) {
    std::string payload = std::string(direction) + ":" + std::to_string(index) + ":";
    if (length == 0) {
        length = 20 + static_cast<std::size_t>(index) * 37 % 1400;
    }
    while (payload.size() < length) {
        payload += static_cast<char>('a' + (payload.size() + static_cast<std::size_t>(index)) % 26);
    }
    return payload;
}

// One row of a conversation table: the sender column (NULL for the user's own messages) and
// the payload.
struct StoredRow {
    bool own = false;
    std::string data;
};

// The client against the test chat server with the conversation store writing the history
// into a temporary folder, as the running program does; the client's timers on a fake clock.
class SessionSoakE2E : public connectiontest::SignedInClient {
protected:
    // The start-up order of the program: the history first, then the client and its queue.
    SessionSoakE2E()
        : SignedInClient({::session::CorePart::ConversationStore,
                          ::session::CorePart::ProtocolClient,
                          ::session::CorePart::OutgoingMessageQueue}) {
        waitLimit = std::chrono::seconds(30);
    }

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        ok(server.command("CONTACT alice bob"));
        ok(server.command("CONTACT bob alice"));
        // The client's acknowledgements then settle the session's count: no answering "P"
        // numbers a packet after them.
        ok(server.command("PINGS off"));
        complete_ = api::VX_SubscribeEvent(&OnComplete, "messages.new.complete", this, false);
    }
    void TearDown() override {
        api::VX_UnsubscribeEvent(complete_);
        // The queue keeps its own references until the session takes it down.
        for (Q::Message* message : sent_) {
            api::VX_ReleaseMessage(message);
        }
        SignedInClient::TearDown();
    }

    // Waits as long as the measure keeps moving within the usual limit: the history's writes
    // go to disk one by one, and a busy disk must not fail a long exchange.
    bool pumpWhileProgressing(const std::function<bool()>& done,
                              const std::function<std::size_t()>& measure) {
        for (;;) {
            const std::size_t before = measure();
            if (!pumpUntil([&] { return done() || measure() != before; })) {
                return false;
            }
            if (done()) {
                return true;
            }
        }
    }
    // For what only the server's state shows: no post to the main queue announces it, so
    // the queue's own wait would sleep to its limit. Polls instead, pumping in between.
    bool pollServer(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            main_.pump();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Every packet of the session acknowledged by the client.
    bool allAcknowledged() {
        return pollServer([this] {
            const std::vector<long> fields = session();
            return fields.size() == 5 && fields[1] == fields[2];
        });
    }
    // The server cuts the link; the reconnect delay passes on the fake clock.
    ::testing::AssertionResult cutAndWaitForReconnect() {
        ok(server.command("CUT alice"));
        return pumpUntilState(130);
    }

    Q::Message* sayToBob(const std::string& payload) {
        Q::Contact* const bob = VexilonClient::Instance()->GetContact(2002, true);
        Q::Message* message = nullptr;
        api::VX_SendMessage(bob, false, "text/plain", payload.data(), payload.size(), true,
                            &message);
        sent_.push_back(message);
        return message;
    }

    // "SESSION alice" as numbers: client id (-1 for none), seq, acked, has key, resumes.
    std::vector<long> session() {
        std::istringstream words(ok(server.command("SESSION alice")));
        std::vector<long> fields;
        std::string word;
        while (words >> word) {
            fields.push_back(word == "-" ? -1 : std::stol(word));
        }
        return fields;
    }

    // Every row of the one conversation table in the file, oldest first, read through a
    // connection of its own, so that only what reached the file counts.
    std::vector<StoredRow> storedRows(std::string* tableName = nullptr) const {
        std::vector<StoredRow> rows;
        const std::string path = folder() + "/" + ConversationDatabase::kFileName;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
            sqlite3_close(db);
            return rows;
        }
        std::vector<std::string> tables;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                           "('conversations', 'history')",
                           -1, &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        EXPECT_EQ(tables.size(), 1U) << ::testing::PrintToString(tables);
        if (tables.size() == 1) {
            if (tableName != nullptr) {
                *tableName = tables[0];
            }
            // The name passed the store's own check; quoting it is enough here.
            const std::string sql = "SELECT sender, data FROM `" + tables[0] + "` ORDER BY rowid";
            sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
            while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 1));
                rows.push_back(
                    {sqlite3_column_type(statement, 0) == SQLITE_NULL,
                     std::string(bytes != nullptr ? bytes : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, 1)))});
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }

    // The stored unread count of the conversation.
    long storedUnread(const std::string& tableName) const {
        const std::string path = folder() + "/" + ConversationDatabase::kFileName;
        sqlite3* db = nullptr;
        long count = -1;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT unread_count FROM `conversations` WHERE id = ?", -1,
                               &statement, nullptr);
            sqlite3_bind_text(statement, 1, tableName.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                count = static_cast<long>(sqlite3_column_int64(statement, 0));
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }

    static void OnComplete(void* context, void* argument) {
        auto* const message = static_cast<Q::Message*>(argument);
        static_cast<SessionSoakE2E*>(context)->completed.push_back(message->payload);
    }

    std::vector<std::string> completed;

private:
    vexilon::Subscription* complete_ = nullptr;
    std::vector<Q::Message*> sent_;
};

TEST_F(SessionSoakE2E, AThreeBlockMessageIsStoredOnceAndCountedUnread) {
    ASSERT_TRUE(signIn());
    const std::string payload = Payload("in", 40, 1300);
    ok(server.command("SAY bob alice text/plain " + payload));
    ASSERT_TRUE(pumpUntil([&] { return !completed.empty(); }));
    // The acknowledgement goes out; nothing comes again after it.
    passSeconds(5);
    ASSERT_TRUE(allAcknowledged());
    main_.pump();

    EXPECT_EQ(completed, std::vector<std::string>{payload});
    std::string table;
    const std::vector<StoredRow> rows = storedRows(&table);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_FALSE(rows[0].own);
    EXPECT_EQ(rows[0].data, payload);
    EXPECT_NE(table.find(" user 2002"), std::string::npos) << table;
    EXPECT_EQ(storedUnread(table), 1);
    EXPECT_EQ(api::VX_GetVariableInt("messages.unread"), 1);
}

TEST_F(SessionSoakE2E, UnansweredBlocksOfAnEndedSessionAreSentAgainAfterTheNextSignIn) {
    ASSERT_TRUE(signIn());
    OutgoingMessageQueue* const queue = OutgoingMessageQueue::Instance();
    ok(server.command("HOLD alice 1"));
    const std::string payload = Payload("out", 40, 1300);
    Q::Message* const message = sayToBob(payload);
    // All three blocks reach the server, which answers none.
    ASSERT_TRUE(pollServer([&] { return ok(server.command("HELD alice")) == "3"; }))
        << "held " << server.command("HELD alice") << ", pending "
        << VexilonClient::Instance()->Pending().Requests().size();
    EXPECT_EQ(VexilonClient::Instance()->Pending().Requests().size(), 3U);
    EXPECT_EQ(message->size, 0U);
    EXPECT_TRUE(queue->Contains(message));

    // The session ends with the link, so the reconnect's resume is refused: the blocks
    // answer 100 and the message goes back into the queue.
    ok(server.command("HOLD alice 0"));
    ok(server.command("END alice"));
    ASSERT_TRUE(pumpUntilState(130));
    passSeconds(5);
    ASSERT_TRUE(pumpUntilState(100));
    EXPECT_TRUE(VexilonClient::Instance()->IsNewSession());

    ASSERT_TRUE(pumpUntil([&] { return !queue->Contains(message); }))
        << "acknowledged " << message->size;
    EXPECT_EQ(message->size, payload.size());
    EXPECT_FALSE(message->isFailed);
    EXPECT_EQ(ok(server.command("HEAR 5000 bob")), "alice bob text/plain " + payload);
    // Once: the held blocks were never relayed.
    EXPECT_EQ(server.command("HEAR 300 bob").substr(0, 3), "ERR");
    EXPECT_EQ(ok(server.command("HELD alice")), "3");
    // Written to the history once, when it was sent.
    const std::vector<StoredRow> rows = storedRows();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_TRUE(rows[0].own);
    EXPECT_EQ(rows[0].data, payload);
}

TEST_F(SessionSoakE2E, TwoHundredMessagesEachWayAcrossThreeCutLinks) {
    constexpr int kMessages = 200;
    // Where the server cuts the link; the exchange goes on for a few messages while the link
    // is down, then the reconnect delay passes.
    const std::set<int> cuts{50, 110, 170};
    constexpr int kDownFor = 3;
    ASSERT_TRUE(signIn());

    std::set<std::string> sentOut;
    std::set<std::string> sentIn;
    int reconnectAt = -1;
    long unacknowledgedAtCuts = 0;
    std::size_t pendingAtCuts = 0;
    for (int i = 0; i < kMessages; ++i) {
        sentOut.insert(Payload("out", i));
        sayToBob(Payload("out", i));
        sentIn.insert(Payload("in", i));
        ok(server.command("SAY bob alice text/plain " + Payload("in", i)));
        if (cuts.count(i) != 0) {
            // The cut comes before the client has taken any news since these two messages, so
            // both are in flight for certain: the server's not yet acknowledged, the client's
            // blocks not yet answered. Whether they crossed the link before it went differs
            // from run to run; either way nothing may be lost or doubled.
            const std::vector<long> fields = session();
            ASSERT_EQ(fields.size(), 5U);
            unacknowledgedAtCuts += fields[1] - fields[2];
            pendingAtCuts += VexilonClient::Instance()->Pending().Requests().size();
            ASSERT_TRUE(cutAndWaitForReconnect()) << "at message " << i;
            reconnectAt = i + kDownFor;
        } else {
            main_.pump();
        }
        if (i == reconnectAt) {
            passSeconds(5);
            ASSERT_TRUE(pumpUntilState(100)) << "at message " << i;
            ASSERT_FALSE(VexilonClient::Instance()->IsNewSession()) << "at message " << i;
        }
    }

    // The resumes had something to send again.
    EXPECT_GT(unacknowledgedAtCuts, 0);
    EXPECT_GT(pendingAtCuts, 0U);

    OutgoingMessageQueue* const queue = OutgoingMessageQueue::Instance();
    ASSERT_TRUE(pumpWhileProgressing(
        [&] {
            return queue->Size() == 0 && completed.size() >= static_cast<std::size_t>(kMessages);
        },
        [&] { return completed.size() * 1000 + queue->Size(); }))
        << "queued " << queue->Size() << ", received " << completed.size();
    // The last acknowledgement goes out.
    passSeconds(5);
    ASSERT_TRUE(allAcknowledged());
    main_.pump();

    // The server: every message of the client relayed once, the three links resumed, nothing
    // left over for a later session.
    std::set<std::string> heard;
    for (int i = 0; i < kMessages; ++i) {
        const std::string reply = ok(server.command("HEAR 5000 bob"));
        const std::string prefix = "alice bob text/plain ";
        ASSERT_EQ(reply.substr(0, prefix.size()), prefix) << reply;
        EXPECT_TRUE(heard.insert(reply.substr(prefix.size())).second) << "relayed twice: " << reply;
    }
    EXPECT_EQ(server.command("HEAR 300 bob").substr(0, 3), "ERR");
    EXPECT_EQ(heard, sentOut);
    EXPECT_EQ(session()[4], 3);
    EXPECT_EQ(ok(server.command("STORED alice")), "0");

    // The client: every message of bob announced complete once, and each message of either
    // side one row of the conversation.
    EXPECT_EQ(completed.size(), static_cast<std::size_t>(kMessages));
    EXPECT_EQ(std::set<std::string>(completed.begin(), completed.end()), sentIn);
    std::string table;
    const std::vector<StoredRow> rows = storedRows(&table);
    std::multiset<std::string> own;
    std::multiset<std::string> received;
    for (const StoredRow& row : rows) {
        (row.own ? own : received).insert(row.data);
    }
    EXPECT_EQ(own, std::multiset<std::string>(sentOut.begin(), sentOut.end()));
    EXPECT_EQ(received, std::multiset<std::string>(sentIn.begin(), sentIn.end()));
    EXPECT_EQ(storedUnread(table), kMessages);
    EXPECT_EQ(api::VX_GetVariableInt("messages.unread"), kMessages);
}

} // namespace
