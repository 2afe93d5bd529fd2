#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationWriter.h"
#include "core/quorvane/SqlStatement.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using qvtest::at;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConversationBatchTest : public qvtest::ConversationFixture {
protected:
    ~ConversationBatchTest() override {
        while (depth_ > 0) {
            end();
        }
    }

    ConversationStore& store() { return *ConversationStore::Instance(); }

    void begin() {
        ConversationDatabase::BeginBatchScope();
        ++depth_;
    }
    void end() {
        ConversationDatabase::EndBatchScope();
        --depth_;
    }

    void received(const std::string& text) {
        Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", text, at(1));
        store().WriteMessage(message);
        message->release();
    }

    // What another reader of the file sees: committed rows only.
    std::vector<std::string> committed() {
        std::vector<std::string> payloads;
        const std::string table = myHash() + " user 7";
        for (const qvtest::Row& row : query("SELECT data FROM `" + table + "` ORDER BY rowid")) {
            payloads.push_back(row[0].value_or("NULL"));
        }
        return payloads;
    }

private:
    int depth_ = 0;
};

// The main thread's connection never waits for the disk: it neither syncs nor copies the log
// into the file; the history's sync worker does both (HistorySync).
TEST_F(ConversationBatchTest, TheFileIsWrittenAheadAndTheMainConnectionNeverSyncs) {
    received("a");
    EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
    sql::Connection& connection = ConversationDatabase::Instance()->Connection();
    sql::Statement synchronous = connection.Prepare("PRAGMA synchronous");
    ASSERT_EQ(synchronous.Step(), SQLITE_ROW);
    EXPECT_EQ(synchronous.ColumnInt64(0), 0); // OFF
    sql::Statement checkpoints = connection.Prepare("PRAGMA wal_autocheckpoint");
    ASSERT_EQ(checkpoints.Step(), SQLITE_ROW);
    EXPECT_EQ(checkpoints.ColumnInt64(0), 0);
    // Still an ordinary database: a conversation's table, `conversations` and `history`.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "3");
}

// Outside a batch each message commits on its own; inside one, the messages of one receive
// share a transaction, which the other readers of the file see only once it is committed.
TEST_F(ConversationBatchTest, MessagesOfOneReceiveShareOneCommit) {
    received("alone");
    const std::size_t afterFirst = commitsInLog();
    received("also alone");
    EXPECT_EQ(commitsInLog(), afterFirst + 1);

    begin();
    begin(); // scopes nest: the outermost one commits
    for (const char* text : {"b1", "b2", "b3"}) {
        received(text);
    }
    end();
    EXPECT_THAT(committed(), ElementsAre("alone", "also alone"));
    EXPECT_EQ(commitsInLog(), afterFirst + 1);
    end();
    EXPECT_THAT(committed(), ElementsAre("alone", "also alone", "b1", "b2", "b3"));
    EXPECT_EQ(commitsInLog(), afterFirst + 2);
    EXPECT_EQ(scalar("SELECT unread_count FROM conversations"), "5");
}

// Before the client sends anything (an acknowledgement among it) the batch so far is
// committed; what arrives after goes into a new transaction of the same batch.
TEST_F(ConversationBatchTest, CommitBeforeSendingKeepsTheBatchGoing) {
    begin();
    received("acknowledged");
    ConversationDatabase::CommitBatch();
    EXPECT_THAT(committed(), ElementsAre("acknowledged"));
    received("later");
    EXPECT_THAT(committed(), ElementsAre("acknowledged"));
    end();
    EXPECT_THAT(committed(), ElementsAre("acknowledged", "later"));

    // Nothing to commit: nothing happens, with or without a database.
    const std::size_t commits = commitsInLog();
    ConversationDatabase::CommitBatch();
    EXPECT_EQ(commitsInLog(), commits);
    endConversations();
    begin();
    ConversationDatabase::CommitBatch();
    end();
    EXPECT_FALSE(ConversationDatabase::HasInstance());
}

// A batch under way when the history is deleted or the store ends: what was written is
// committed first (the end of the process) or goes with the file (deleting it all).
TEST_F(ConversationBatchTest, BatchesEndWithTheFile) {
    begin();
    received("kept");
    endConversations();
    EXPECT_THAT(committed(), ElementsAre("kept"));
    startConversations();
    received("written after");
    store().DeleteAll();
    received("into the new file");
    end();
    EXPECT_THAT(committed(), ElementsAre("into the new file"));
    EXPECT_THAT(errors(), IsEmpty());
}

// Sending into a conversation that has its row leaves `conversations` alone; a row deleted
// behind a writer's back (the conversation deleted while another holder kept the writer) is
// made again by the next count.
TEST_F(ConversationBatchTest, AConversationsRowIsTakenForGrantedOnlyWhileItSurelyExists) {
    const counted_ptr<ConversationWriter> held = store().GetWriter(contact(9));
    Q::Message* const own = ownMessage(contact(9), "text/plain", "hello", at(1));
    EXPECT_TRUE(held->WriteMessage(own));
    own->release();
    const std::string id = "'" + myHash() + " user 9'";
    EXPECT_EQ(scalar("SELECT unread_count FROM conversations WHERE id = " + id), "0");

    store().DeleteConversation(contact(9));
    EXPECT_EQ(scalar("SELECT count(*) FROM conversations"), "0");
    held->UnreadCountAdd(0);
    EXPECT_EQ(scalar("SELECT unread_count FROM conversations WHERE id = " + id), "0");
}

// Inside a batch the unread counts of a conversation add up and are written once; whoever
// reads them meanwhile through the store, marks the conversation read or deletes it, sees
// the same as if each had been written at once.
TEST_F(ConversationBatchTest, CountsOfABatchAreWrittenOnceAndReadAsTheyWillBe) {
    received("first"); // the conversation's row exists from here on
    begin();
    received("second");
    received("third");
    std::vector<ConversationListEntry> list = store().LoadConversationList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].unreadCount, 3);
    for (const ConversationListEntry& entry : list) {
        entry.message->release();
    }
    received("fourth");
    store().MarkRead(contact(7));
    received("fifth");
    end();
    EXPECT_EQ(scalar("SELECT unread_count FROM conversations"), "1");

    begin();
    received("sixth");
    store().DeleteConversation(contact(7));
    end();
    EXPECT_EQ(scalar("SELECT count(*) FROM conversations"), "0");
    received("afresh");
    EXPECT_EQ(scalar("SELECT unread_count FROM conversations"), "1");
    EXPECT_THAT(errors(), IsEmpty());
}

} // namespace
