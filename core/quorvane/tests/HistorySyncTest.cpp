// The history's syncs, copies and restarts of its write-ahead log, through a VFS that keeps
// what was synced and any part of what was not (a power cut as a disk really loses data), and
// that fails or throws at a sync on demand; and the workers' failures seen where their owners
// look.

#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/SqlConnection.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "tests/support/PowerCutVfs.h"
#include "tests/support/TaskFailures.h"
#include "tests/support/core/ConversationFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvtest::at;
using Loss = testsupport::PowerCutVfs::Loss;

// The numbers at the start of every stored message's data, and what the integrity check
// says, of the history in `path`, read through the system's own VFS.
struct Read {
    std::set<long> numbers;
    std::string integrity;
};
Read readHistory(const std::string& path) {
    Read read;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
        read.integrity = std::string("cannot open: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        return read;
    }
    const auto each = [db](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            row(statement);
        }
        sqlite3_finalize(statement);
    };
    // The cut's copy need not last: its recovery and last checkpoint skip their syncs.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    each("PRAGMA integrity_check", [&read](sqlite3_stmt* s) {
        read.integrity += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    });
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
         "('conversations', 'history')",
         [&tables](sqlite3_stmt* s) {
             tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
         });
    for (const std::string& table : tables) {
        each("SELECT data FROM `" + table + "`", [&read](sqlite3_stmt* s) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(s, 0));
            const std::string text(data != nullptr ? data : "",
                                   static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
            read.numbers.insert(std::strtol(text.c_str(), nullptr, 10));
        });
    }
    sqlite3_close(db);
    return read;
}

class HistorySyncTest : public qvtest::ConversationFixture {
protected:
    explicit HistorySyncTest(int checkpointFrames = 0) : checkpointFrames_(checkpointFrames) {}

    // The history opened again, through the power-cut VFS.
    void SetUp() override {
        ASSERT_TRUE(vfs_.installed());
        endConversations();
        ConversationDatabase::SetCheckpointFrames(checkpointFrames_);
        startConversations();
    }
    void TearDown() override {
        endConversations();
        ConversationDatabase::SetCheckpointFrames(0);
    }

    static ConversationDatabase& database() { return *ConversationDatabase::Instance(); }
    static ConversationStore& store() { return *ConversationStore::Instance(); }

    // Message number n, from one of three contacts, its data "n" and some more.
    void receive(long n) {
        Q::Message* const message =
            receivedMessage(contact(7 + n % 3), me(), "text/plain",
                            std::to_string(n) + " " + std::string(300, 'x'), at(1000 + n));
        store().WriteMessage(message);
        message->release();
    }

    // Asks for a sync of what was committed and pumps until it answers; empty when it never
    // does. A write that met the worker's restart of the log waits in memory: it is made again
    // first.
    std::optional<bool> sync() {
        for (int tries = 0; store().Unwritten().Waiting() && tries < 1000; ++tries) {
            ++writtenAgain_;
            timers_.advance(UnwrittenMessages::kRetryMs);
            if (store().Unwritten().Waiting()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        EXPECT_FALSE(store().Unwritten().Waiting());
        std::optional<bool> answer;
        database().SyncCommittedThen([&answer](bool synced) { answer = synced; });
        main_.pumpUntil([&answer] { return answer.has_value(); });
        return answer;
    }

    int checkpointFrames_;
    int writtenAgain_ = 0;
    testsupport::PowerCutVfs vfs_;
};

// The answer of a sync says whether the log reached the disk: a failed sync is no success, the
// next one syncs again though nothing was committed since, and one that answers "synced" has
// synced every commit before it.
TEST_F(HistorySyncTest, ASyncAnswersOnlyForWhatReachedTheDisk) {
    receive(1);
    receive(2);
    ASSERT_TRUE(vfs_.Unsynced("-wal"));
    vfs_.FailSyncs(1);
    EXPECT_EQ(sync(), false);
    EXPECT_TRUE(vfs_.Unsynced("-wal"));

    // Nothing new committed: still the log needs its sync.
    EXPECT_EQ(sync(), true);
    EXPECT_FALSE(vfs_.Unsynced("-wal"));

    receive(3);
    const long before = vfs_.Syncs("-wal");
    EXPECT_EQ(sync(), true);
    EXPECT_GT(vfs_.Syncs("-wal"), before);
    EXPECT_FALSE(vfs_.Unsynced("-wal"));
}

// A sync that throws (no memory) answers "not synced", and the worker goes on with the next.
TEST_F(HistorySyncTest, ASyncThatThrowsAnswersNotSyncedAndTheWorkerGoesOn) {
    const testsupport::TaskFailures failures;
    receive(1);
    vfs_.ThrowAtNextSync();
    EXPECT_EQ(sync(), false);
    EXPECT_EQ(failures.reports().size(), 1U);
    EXPECT_TRUE(vfs_.Unsynced("-wal"));
    receive(2);
    EXPECT_EQ(sync(), true);
    EXPECT_FALSE(vfs_.Unsynced("-wal"));
}

// A history on a file system that cannot hold a write-ahead log keeps its rollback journal and
// syncs at every commit, fully.
TEST_F(HistorySyncTest, AHistoryWithoutAWriteAheadLogSyncsEveryCommit) {
    endConversations();
    // A new file: one in write-ahead mode cannot be opened there at all.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(databasePath() + suffix);
    }
    {
        testsupport::PowerCutVfs noSharedMemory({.sharedMemory = false});
        ASSERT_TRUE(noSharedMemory.installed());
        startConversations();
        sql::Statement mode = database().Connection().Prepare("PRAGMA journal_mode");
        ASSERT_EQ(mode.Step(), SQLITE_ROW);
        EXPECT_NE(mode.ColumnText(0), "wal");
        mode.Reset();
        sql::Statement synchronous = database().Connection().Prepare("PRAGMA synchronous");
        ASSERT_EQ(synchronous.Step(), SQLITE_ROW);
        EXPECT_EQ(synchronous.ColumnInt64(0), 2) << "synchronous is not FULL";
        synchronous.Reset();

        receive(1);
        EXPECT_FALSE(noSharedMemory.Unsynced(ConversationDatabase::kFileName));
        EXPECT_EQ(sync(), true);
        const Read read = readHistory(databasePath());
        EXPECT_EQ(read.numbers, std::set<long>{1});
        endConversations();
    }
}

// The main connection, which never syncs, never restarts the log itself: a log copied whole
// by another connection (as the worker copies it), then written again, keeps its header and
// first frames, so no cut can leave the old header in front of new frames and play an old
// commit back over the file.
TEST_F(HistorySyncTest, TheWritingConnectionAppendsToALogCopiedWholeElsewhere) {
    long n = 0;
    for (; n < 8; ++n) {
        receive(n);
    }
    ASSERT_EQ(sync(), true);
    sqlite3* copier = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &copier), SQLITE_OK);
    sqlite3_exec(copier, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    int log = 0;
    int copied = 0;
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(copier, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied),
              SQLITE_OK);
    ASSERT_EQ(copied, log);
    for (; n < 12; ++n) {
        receive(n);
    }
    std::vector<Loss> losses;
    for (int pages = 1; pages <= 8; ++pages) {
        losses.push_back({Loss::Kind::AllButFirstPages, pages});
    }
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        losses.push_back({Loss::Kind::Random, 0, seed});
    }
    const std::string cut = databaseFolder() + "/after-power-cut";
    for (const Loss& loss : losses) {
        vfs_.Rebuild(databaseFolder(), cut, loss);
        const Read read = readHistory(cut + "/" + ConversationDatabase::kFileName);
        std::vector<long> lost;
        for (long k = 0; k < 8; ++k) {
            if (read.numbers.count(k) == 0) {
                lost.push_back(k);
            }
        }
        EXPECT_EQ(read.integrity, "ok")
            << "cut " << static_cast<int>(loss.kind) << "/" << loss.pages << "/" << loss.seed;
        EXPECT_TRUE(lost.empty()) << "cut " << static_cast<int>(loss.kind) << "/" << loss.pages
                                  << "/" << loss.seed << ": " << lost.size()
                                  << " synced messages lost";
    }
    sqlite3_close(copier);
}

// With copies every few frames, so that a test crosses many.
class HistoryLogCopyTest : public HistorySyncTest {
protected:
    static constexpr int kFrames = 24;
    HistoryLogCopyTest() : HistorySyncTest(kFrames) {}

    std::uintmax_t logSize() const {
        std::error_code ignored;
        const std::uintmax_t size = std::filesystem::file_size(databasePath() + "-wal", ignored);
        return ignored ? 0 : size;
    }

    // Every cut now keeps the messages below `synced` and leaves an intact file.
    void expectEveryCutKeeps(long synced, const std::string& when) {
        std::vector<Loss> losses{{Loss::Kind::SyncedOnly}};
        for (int pages = 1; pages <= 3; ++pages) {
            losses.push_back({Loss::Kind::AllButFirstPages, pages});
        }
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            losses.push_back({Loss::Kind::Random, 0, seed + static_cast<std::uint32_t>(synced)});
        }
        const std::string cut = databaseFolder() + "/after-power-cut";
        for (const Loss& loss : losses) {
            vfs_.Rebuild(databaseFolder(), cut, loss);
            const Read read = readHistory(cut + "/" + ConversationDatabase::kFileName);
            std::vector<long> lost;
            for (long n = 0; n < synced; ++n) {
                if (read.numbers.count(n) == 0) {
                    lost.push_back(n);
                }
            }
            ++cuts_;
            EXPECT_EQ(read.integrity, "ok") << when << ", cut " << static_cast<int>(loss.kind)
                                            << "/" << loss.pages << "/" << loss.seed;
            EXPECT_TRUE(lost.empty())
                << when << ", cut " << static_cast<int>(loss.kind) << "/" << loss.pages << "/"
                << loss.seed << ": " << lost.size() << " of " << synced
                << " synced messages lost, the first " << lost.front();
            if (HasFailure()) {
                return;
            }
        }
    }

    int cuts_ = 0;
};

// The log is copied by how much it holds since the last copy and restarted by the worker, so
// it stays short however long the history grows; a sync with little in the log copies nothing.
TEST_F(HistoryLogCopyTest, TheLogIsCopiedByWhatItHoldsAndStaysShort) {
    long n = 0;
    std::uintmax_t longest = 0;
    for (int round = 0; round < 12; ++round) {
        const long restarts = database().LogRestarts();
        for (int k = 0; k < 20; ++k) {
            receive(n++);
        }
        ASSERT_EQ(sync(), true);
        longest = std::max(longest, logSize());
        // The worker restarts the log once the main connection is quiet.
        ASSERT_TRUE(main_.pumpUntil([&] { return database().LogRestarts() > restarts; }))
            << "round " << round << ": the log was not restarted";
    }
    EXPECT_GE(database().LogCopies(), 12);
    // 20 messages take a few dozen frames: a log that grows without end would hold hundreds.
    EXPECT_LT(longest, std::uintmax_t{200} * (4096 + 24));

    // Little in the log: a sync copies nothing.
    const long copies = database().LogCopies();
    receive(n++);
    ASSERT_EQ(sync(), true);
    receive(n++);
    ASSERT_EQ(sync(), true);
    EXPECT_EQ(database().LogCopies(), copies);
    EXPECT_EQ(readHistory(databasePath()).numbers.size(), static_cast<std::size_t>(n));
}

// Power cuts at every moment of a history that crosses many copies and restarts of its log,
// each keeping the synced images plus some of the later writes (all but a file's first pages,
// random parts): every message that a sync answered for is there, and the file is intact.
TEST_F(HistoryLogCopyTest, WhatWasSyncedOutlivesPowerCutsThatKeepAnyPartOfTheRest) {
    long n = 0;
    long synced = 0;
    for (int round = 0; round < 12; ++round) {
        // Enough in odd rounds that the sync is followed by a copy, and so by a restart.
        for (int k = 0; k < (round % 2 == 1 ? 12 : 6); ++k) {
            receive(n++);
        }
        expectEveryCutKeeps(synced, "before the sync of round " + std::to_string(round));
        ASSERT_FALSE(HasFailure());
        const long restarts = database().LogRestarts();
        ASSERT_EQ(sync(), true);
        synced = n;
        // Commits right after the sync, while the worker copies the log.
        receive(n++);
        receive(n++);
        expectEveryCutKeeps(synced, "after the sync of round " + std::to_string(round));
        ASSERT_FALSE(HasFailure());
        if (round % 2 == 1) {
            // A quiet moment: the worker restarts the log, and new commits follow it.
            // (It may also come at the next sync, when the main connection was using the log.)
            (void)main_.pumpUntil([&] { return database().LogRestarts() > restarts; },
                                  std::chrono::seconds(3));
            for (int k = 0; k < 3; ++k) {
                receive(n++);
                expectEveryCutKeeps(synced, "after the restart of round " + std::to_string(round));
                ASSERT_FALSE(HasFailure());
            }
        }
    }
    EXPECT_GE(database().LogRestarts(), 3);
    EXPECT_GE(cuts_, 300);
    RecordProperty("written again after meeting a restart", writtenAgain_);
}

// The spill file's worker: a task that throws failed; nothing is counted as kept until the file
// is written anew, and the worker goes on.
TEST_F(HistorySyncTest, ASpillTaskThatThrowsLeavesNothingCountedAsKept) {
    const testsupport::TaskFailures failures;
    std::atomic<bool> throwing{true};
    UnwrittenMessages unwritten([](Q::Message*) { return false; });
    unwritten.UseSpill(
        std::make_unique<UnwrittenSpill>(
            std::vector<UnwrittenSpill::Place>{UnwrittenSpill::Place(folder() + "/spill/")}),
        [](Q::Message* message) {
            HistoryRow row;
            row.conversation = "c";
            row.data = message->payload;
            return std::optional<HistoryRow>(std::move(row));
        },
        [](const HistoryRow&) { return false; },
        [&throwing] {
            if (throwing) {
                throw std::bad_alloc();
            }
            return true;
        });
    // One row of an earlier run's file is in the history already: the file is written anew,
    // after the history's sync, which throws.
    HistoryRow earlier;
    earlier.conversation = "c";
    earlier.data = "earlier";
    unwritten.Carry({earlier}, 2);
    Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", "new", at(5));
    unwritten.Keep(message);
    message->release();
    std::optional<bool> kept;
    unwritten.WhenHandedOver([&kept](bool answer) { kept = answer; });
    ASSERT_TRUE(main_.pumpUntil([&kept] { return kept.has_value(); }));
    EXPECT_EQ(kept, false);
    EXPECT_FALSE(unwritten.Kept());
    EXPECT_GE(failures.reports().size(), 1U);

    throwing = false;
    timers_.advance(UnwrittenMessages::kRetryMs);
    unwritten.Settle();
    EXPECT_TRUE(unwritten.Kept());
}

// A message whose row cannot be made (no memory) is not counted as kept in the file.
TEST_F(HistorySyncTest, AMessageWhoseRowCannotBeMadeIsNotCountedAsKept) {
    bool throwing = true;
    UnwrittenMessages unwritten([](Q::Message*) { return false; });
    unwritten.UseSpill(
        std::make_unique<UnwrittenSpill>(
            std::vector<UnwrittenSpill::Place>{UnwrittenSpill::Place(folder() + "/spill/")}),
        [&throwing](Q::Message* message) {
            if (throwing) {
                throw std::bad_alloc();
            }
            HistoryRow row;
            row.conversation = "c";
            row.data = message->payload;
            return std::optional<HistoryRow>(std::move(row));
        },
        [](const HistoryRow&) { return false; }, [] { return true; });
    Q::Message* const message = receivedMessage(contact(7), me(), "text/plain", "new", at(5));
    EXPECT_THROW(unwritten.Keep(message), std::bad_alloc);
    message->release();
    EXPECT_FALSE(unwritten.Kept());
    throwing = false;
    unwritten.Settle();
    EXPECT_TRUE(unwritten.Kept());
}

} // namespace
