#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/ScopedSubscription.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationWriter.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using qvtest::at;
using ::testing::ElementsAre;

// Offsets past this fail to be written: the write-ahead log's first frame does not fit.
constexpr std::uint64_t kFullDisk = 1024;

// The history when the disk is full: what cannot be written is kept and written later, in
// the order of arrival, and the user hears of it.
class ConversationUnwrittenTest : public qvtest::ConversationFixture {
protected:
    ConversationUnwrittenTest() {
        failed_ = api::ScopedSubscription::Event(UnwrittenMessages::kFailedEvent,
                                                 [this] { ++failures_; });
    }

    ConversationStore& store() { return *ConversationStore::Instance(); }

    void received(Q::Contact* from, const std::string& text) {
        Q::Message* const message = receivedMessage(from, me(), "text/plain", text, at(1));
        store().WriteMessage(message);
        message->release();
    }

    std::string table(Q::Contactable* partner) {
        return myHash() + " user " + std::to_string(partner->id);
    }
    std::vector<std::string> rows(Q::Contactable* partner) {
        std::vector<std::string> payloads;
        for (const qvtest::Row& row :
             query("SELECT data FROM `" + table(partner) + "` ORDER BY rowid")) {
            payloads.push_back(row[0].value_or("NULL"));
        }
        return payloads;
    }
    std::string unread(Q::Contactable* partner) {
        return scalar("SELECT unread_count FROM conversations WHERE id = '" + table(partner) + "'")
            .value_or("none");
    }

    std::string spillPath() const { return databaseFolder() + "/" + UnwrittenSpill::kFileName; }
    // The data of the rows that the spill file lists once its worker is done; empty when
    // there is none.
    std::vector<std::string> spilled() {
        if (ConversationStore::HasInstance()) {
            store().Unwritten().Settle();
        }
        std::vector<std::string> payloads;
        if (const std::optional<UnwrittenSpill::Contents> contents =
                UnwrittenSpill::Decode(readFile(spillPath()))) {
            for (const HistoryRow& row : contents->rows) {
                payloads.push_back(row.data);
            }
        }
        return payloads;
    }

    static std::int64_t waiting() {
        return api::VX_GetVariableInt64(UnwrittenMessages::kCountVariable);
    }

    int failures_ = 0;

private:
    api::ScopedSubscription failed_;
};

TEST_F(ConversationUnwrittenTest, AFailedWriteIsKeptAndWrittenInOrderOnceThereIsRoom) {
    received(contact(7), "0");
    {
        qvtest::FileSizeLimit full(kFullDisk);
        ASSERT_TRUE(full.applied());
        received(contact(7), "1");
        EXPECT_EQ(waiting(), 1);
        EXPECT_EQ(failures_, 1);
        // Later messages wait behind it, for any conversation.
        received(contact(8), "2");
        received(contact(7), "3");
        EXPECT_EQ(waiting(), 3);

        // Still full: the retries change nothing and tell nothing new.
        timers_.advance(3 * UnwrittenMessages::kRetryMs);
        EXPECT_EQ(waiting(), 3);
        EXPECT_EQ(failures_, 1);

        full.lift();
        timers_.advance(UnwrittenMessages::kRetryMs);
    }
    EXPECT_EQ(waiting(), 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "3"));
    EXPECT_THAT(rows(contact(8)), ElementsAre("2"));
    // Counted unread as they are written, once each.
    EXPECT_EQ(unread(contact(7)), "3");
    EXPECT_EQ(unread(contact(8)), "1");

    // Writing on as usual; a new failure is told again.
    received(contact(7), "4");
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "3", "4"));
    {
        qvtest::FileSizeLimit full(kFullDisk);
        received(contact(7), "5");
    }
    EXPECT_EQ(failures_, 2);
    timers_.advance(UnwrittenMessages::kRetryMs);
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "3", "4", "5"));
}

// The messages of one receive share a transaction that commits before anything is sent: a
// commit that fails undoes all of them, and all of them are kept.
TEST_F(ConversationUnwrittenTest, AnUndoneBatchKeepsEveryMessageOfIt) {
    received(contact(7), "0");
    {
        qvtest::FileSizeLimit full(kFullDisk);
        ConversationDatabase::BeginBatchScope();
        received(contact(7), "1");
        received(contact(7), "2");
        ConversationDatabase::EndBatchScope();
        EXPECT_EQ(waiting(), 2);
        received(contact(7), "3");
        EXPECT_EQ(waiting(), 3);
    }
    // One that arrives when there is room again still waits its turn.
    ConversationDatabase::BeginBatchScope();
    received(contact(7), "4");
    ConversationDatabase::EndBatchScope();
    timers_.advance(UnwrittenMessages::kRetryMs);
    EXPECT_EQ(waiting(), 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "2", "3", "4"));
    EXPECT_EQ(unread(contact(7)), "5");
}

// A failed write in the middle of a batch undoes the batch's earlier rows with it (SQLite
// may have rolled it back already): they wait together, nothing is stored twice.
TEST_F(ConversationUnwrittenTest, AWriteThatFailsInsideABatchTakesTheBatchAlong) {
    sql::Connection& db = ConversationDatabase::Instance()->Connection();
    // A conversation whose table cannot be made fails its write.
    const std::string view = "`" + table(contact(8)) + "`";
    ASSERT_EQ(db.Execute(("CREATE VIEW " + view + " AS SELECT 1").c_str()), SQLITE_OK);
    ConversationDatabase::BeginBatchScope();
    received(contact(7), "1");
    received(contact(8), "2");
    received(contact(7), "3");
    ConversationDatabase::EndBatchScope();
    EXPECT_EQ(waiting(), 3);

    ASSERT_EQ(db.Execute(("DROP VIEW " + view).c_str()), SQLITE_OK);
    timers_.advance(UnwrittenMessages::kRetryMs);
    EXPECT_EQ(waiting(), 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("1", "3"));
    EXPECT_THAT(rows(contact(8)), ElementsAre("2"));
}

TEST_F(ConversationUnwrittenTest, DeletingAConversationLetsGoOfItsWaitingMessages) {
    received(contact(8), "0");
    {
        qvtest::FileSizeLimit full(kFullDisk);
        received(contact(7), "1");
        received(contact(8), "2");
    }
    store().DeleteConversation(contact(7));
    EXPECT_EQ(waiting(), 1);
    timers_.advance(UnwrittenMessages::kRetryMs);
    EXPECT_EQ(waiting(), 0);
    EXPECT_THAT(rows(contact(8)), ElementsAre("0", "2"));
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = '" + table(contact(7)) + "'"),
              "0");
}

} // namespace

// The messages that still wait when the program ends are kept on the disk beside the history
// and written first, in order and once, when the history is opened again. Within a receive
// they are on the disk before the client may send anything (its acknowledgement).
TEST_F(ConversationUnwrittenTest, MessagesWaitingAtTheEndAreWrittenAtTheNextStart) {
    received(contact(7), "0");
    {
        qvtest::FileSizeLimit full(kFullDisk);
        ASSERT_TRUE(full.applied());
        ConversationDatabase::BeginBatchScope();
        received(contact(7), "1");
        received(contact(8), "2");
        ConversationDatabase::CommitBatch();
        EXPECT_THAT(spilled(), ElementsAre("1", "2"));
        received(contact(7), "3");
        ConversationDatabase::EndBatchScope();
        EXPECT_THAT(spilled(), ElementsAre("1", "2", "3"));
        EXPECT_EQ(api::VX_GetVariableInt64(UnwrittenMessages::kKeptVariable), 1);
        // The program ends while the disk is still full.
        endConversations();
    }
    EXPECT_THAT(rows(contact(7)), ElementsAre("0"));
    startConversations();
    EXPECT_EQ(waiting(), 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "3"));
    EXPECT_THAT(rows(contact(8)), ElementsAre("2"));
    EXPECT_EQ(unread(contact(7)), "3");
    EXPECT_EQ(unread(contact(8)), "1");
    EXPECT_THAT(spilled(), ElementsAre());
    EXPECT_NE(::access(spillPath().c_str(), F_OK), 0);

    // Written once: a second start finds nothing to write.
    restartConversations();
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "3"));
}

// A run that ended after writing some kept messages to the history but before taking them off
// the file: the next start writes only the rest.
TEST_F(ConversationUnwrittenTest, KeptMessagesThatTheHistoryHasAreNotWrittenAgain) {
    received(contact(7), "0");
    received(contact(7), "1");
    const std::optional<ConversationName> name = ConversationName::FromText(table(contact(7)));
    ASSERT_TRUE(name);
    std::vector<HistoryRow> kept = ConversationWriter::NewestRows(*name, 2);
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept[0].data, "0");
    // "1" is in the history already, "2" is not; "0" is older than the file.
    HistoryRow next = kept[1];
    next.data = "2";
    next.unreadAdd = 1;
    kept = {kept[1], next};
    kept[0].unreadAdd = 1;
    endConversations();
    {
        std::ofstream file(spillPath(), std::ios::binary);
        file << UnwrittenSpill::Encode(4, kept);
    }
    ASSERT_EQ(::chmod(spillPath().c_str(), 0600), 0);
    startConversations();
    store().Unwritten().Settle();
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "2"));
    EXPECT_EQ(unread(contact(7)), "3");
    EXPECT_NE(::access(spillPath().c_str(), F_OK), 0);
}

// Kept messages that the history still cannot take at the next start keep waiting, ahead of
// the new ones, and stay on the disk with them until a start that can write them.
TEST_F(ConversationUnwrittenTest, KeptMessagesWaitAheadOfNewOnesWhileTheDiskIsStillFull) {
    {
        qvtest::FileSizeLimit full(kFullDisk);
        received(contact(7), "0");
        restartConversations();
        EXPECT_EQ(waiting(), 1);
        received(contact(7), "1");
        EXPECT_EQ(waiting(), 2);
        EXPECT_THAT(spilled(), ElementsAre("0", "1"));
        endConversations();
    }
    startConversations();
    EXPECT_EQ(waiting(), 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1"));
    EXPECT_EQ(unread(contact(7)), "2");
    EXPECT_THAT(spilled(), ElementsAre());
}

// A file whose rows the history has, all of them (a run that wrote them and was stopped before
// it removed the file), goes at the next start; later starts do not write its rows again.
TEST_F(ConversationUnwrittenTest, AFileWhoseRowsAreAllInTheHistoryIsRemovedAtOnce) {
    received(contact(7), "0");
    received(contact(7), "1");
    const std::optional<ConversationName> name = ConversationName::FromText(table(contact(7)));
    ASSERT_TRUE(name);
    std::vector<HistoryRow> kept = ConversationWriter::NewestRows(*name, 2);
    ASSERT_EQ(kept.size(), 2U);
    for (HistoryRow& row : kept) {
        row.unreadAdd = 1;
    }
    endConversations();
    {
        std::ofstream file(spillPath(), std::ios::binary);
        file << UnwrittenSpill::Encode(4, kept);
    }
    ASSERT_EQ(::chmod(spillPath().c_str(), 0600), 0);
    startConversations();
    store().Unwritten().Settle();
    EXPECT_NE(::access(spillPath().c_str(), F_OK), 0) << "the file is still there";
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1"));

    // New messages, then new starts: the old rows are not written again.
    received(contact(7), "2");
    restartConversations();
    restartConversations();
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "2"));
    EXPECT_EQ(unread(contact(7)), "3");

    // One whose header counts every row as written goes as well.
    endConversations();
    {
        std::ofstream file(spillPath(), std::ios::binary);
        file << UnwrittenSpill::Encode(5, kept, kept.size());
    }
    ASSERT_EQ(::chmod(spillPath().c_str(), 0600), 0);
    startConversations();
    store().Unwritten().Settle();
    EXPECT_NE(::access(spillPath().c_str(), F_OK), 0) << "the file is still there";
    EXPECT_THAT(rows(contact(7)), ElementsAre("0", "1", "2"));
}

// While messages wait, a new one is added at the end of the file: the file is not written
// anew (which costs the whole list on every message).
TEST_F(ConversationUnwrittenTest, ANewWaitingMessageIsAddedToTheFile) {
    qvtest::FileSizeLimit full(kFullDisk);
    ASSERT_TRUE(full.applied());
    received(contact(7), "1");
    ASSERT_THAT(spilled(), ElementsAre("1"));
    // The file as it is now, held open: it stays the file.
    const int held = ::open(spillPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    received(contact(8), "2");
    received(contact(7), "3");
    EXPECT_THAT(spilled(), ElementsAre("1", "2", "3"));
    EXPECT_TRUE(store().Unwritten().Kept());
    struct stat after {};
    ASSERT_EQ(::fstat(held, &after), 0);
    ::close(held);
    EXPECT_EQ(after.st_nlink, 1U) << "the file was written anew";

    // Room again: the rows leave the file as the history takes them, and the file goes.
    full.lift();
    timers_.advance(UnwrittenMessages::kRetryMs);
    store().Unwritten().Settle();
    EXPECT_EQ(waiting(), 0);
    EXPECT_NE(::access(spillPath().c_str(), F_OK), 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("1", "3"));
}

namespace {

// The log busy for a moment (held here by another connection, as the sync worker holds it
// while it restarts the log): the messages wait and are written at a quick later try, and
// nobody is told of a failure, also when the worker takes the log again at the first tries;
// a log that stays busy for every quick try is a failure, told once.
TEST_F(ConversationUnwrittenTest, AMomentsBusyLogIsWrittenAgainSoonWithoutAFailure) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other), SQLITE_OK);
    const auto hold = [other] {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    const auto release = [other] {
        ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    received(contact(7), "1");
    hold();
    received(contact(7), "2");
    received(contact(8), "3");
    EXPECT_EQ(waiting(), 2);
    EXPECT_EQ(failures_, 0);
    release();
    timers_.advance(UnwrittenMessages::kBusyRetryMs);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(failures_, 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("1", "2"));
    EXPECT_THAT(rows(contact(8)), ElementsAre("3"));

    // Busy again at the next tries (the worker restarting the log while messages stream
    // in): still no failure, and no 5 s wait either.
    hold();
    received(contact(7), "4");
    timers_.advance(UnwrittenMessages::kBusyRetryMs);
    timers_.advance(UnwrittenMessages::kBusyRetryMs);
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(failures_, 0);
    release();
    timers_.advance(UnwrittenMessages::kBusyRetryMs);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(failures_, 0);
    EXPECT_THAT(rows(contact(7)), ElementsAre("1", "2", "4"));

    // Busy at every quick try: told, and tried again as after any failure.
    hold();
    received(contact(7), "5");
    for (int n = 0; n < UnwrittenMessages::kBusyTries; ++n) {
        timers_.advance(UnwrittenMessages::kBusyRetryMs);
    }
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(failures_, 1);
    release();
    timers_.advance(UnwrittenMessages::kRetryMs);
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(failures_, 1);
    EXPECT_THAT(rows(contact(7)), ElementsAre("1", "2", "4", "5"));
    sqlite3_close(other);
}

} // namespace
