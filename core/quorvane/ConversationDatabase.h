#pragma once

#include "core/libcommon/Singleton.h"
#include "core/quorvane/SqlConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The file "conversations.db3" that keeps the history of every conversation, and the one
// connection to it. Made and opened on first use and kept for the life of the process. The
// file is written ahead ("journal_mode" WAL, "synchronous" NORMAL): a commit is one append to
// the log, and a committed message survives the process being killed at any moment. A power
// cut keeps only what was synced: the log is synced (SyncCommittedThen, on a worker of its own,
// HistorySync) before every acknowledgement of received packets, once for all the commits
// since the last sync, so that the server never forgets a message that only the page cache
// held. The connection itself never syncs ("synchronous" OFF, no checkpoints and no restarts
// of the log of its own): the sync worker syncs, copies and restarts the log, so no commit
// waits for the disk on the main thread. A file that cannot hold a write-ahead log keeps its
// rollback journal and syncs at every commit ("synchronous" FULL).
//
// A file that cannot be opened or is not a database (corrupt, unreadable, a folder in its
// place) is logged as an error and left untouched: the connection stays closed, so every
// statement fails to prepare, nothing is stored and nothing is read, and the client keeps
// running. Only Reset (the user deleting all history) removes the file.
class ConversationWriter;
class HistorySync;
class HistoryVfs;

class ConversationDatabase final : public fwk::Singleton<ConversationDatabase> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    ConversationDatabase();
    static constexpr const char* kFileName = "conversations.db3";

    // Closes the connection.
    ~ConversationDatabase() override;

    // The folder (with or without a closing "/") of the database made next; an empty text
    // restores the default. Tests point it at a temporary folder before the file is made.
    static void SetFolder(std::string folder);
    // The application's folder in the user's data folder: "$XDG_DATA_HOME/quorvane/", or
    // "~/.local/share/quorvane/" when XDG_DATA_HOME is unset or not absolute.
    [[nodiscard]] static std::string DefaultFolder();
    // The frames the log takes between two copies into the file (HistorySync) for the database
    // made next; 0 restores the default. Tests make it small to cross many copies.
    static void SetCheckpointFrames(int frames);
    // Whether the database made next is the program's own (no folder set by a test).
    [[nodiscard]] static bool UsesDefaultFolder();

    // The folder, ending in "/", followed by kFileName.
    [[nodiscard]] const std::string& Path() const { return path_; }

    [[nodiscard]] sql::Connection& Connection() { return connection_; }
    [[nodiscard]] bool IsOpen() const { return connection_.IsOpen(); }

    // Opens the file (creating the folder, mode 0700, and the file when missing) and makes
    // the table `conversations`. Returns SQLite's result code; on failure the connection
    // stays closed and the reason is logged.
    int Open();

    // The history's own id (32 lower-case hexadecimal digits), kept in the file: it names the
    // spill file outside the history's folder, so that the name moves with the folder. A copy
    // of the file opened while its original is still where it was takes a new id. Empty when
    // none could be kept (the file cannot be written).
    [[nodiscard]] const std::string& HistoryId() const { return historyId_; }

    // Finalises every statement prepared on the connection (writers prepare theirs again
    // when next used), closes, deletes the file, and opens a new empty one.
    void Reset();

    // Finalises every statement and closes the connection.
    void Close();

    // Batches: messages that arrive together are written in one transaction. A batch scope
    // opens before the packets of one receive are handled and closes after them; the writes
    // made inside it join one transaction, begun by the first of them and committed when the
    // outermost scope closes, or earlier by CommitBatch, which the client calls before it sends
    // anything: the server never hears an acknowledgement of a message that is neither stored
    // nor kept to be written again (a batch that fails to commit hands its messages to the
    // batch listener, which keeps them). Outside a scope every write commits on its own. The three
    // act on the database only when it exists, so the client may call them whether or not the
    // history is in use.
    static void BeginBatchScope();
    static void EndBatchScope();
    static void CommitBatch();
    // Whether a batch scope is open (the client is handling a receive).
    [[nodiscard]] static bool InBatchScope() { return batchDepth_ > 0; }
    // Called by CommitBatch after the commit, whether or not a batch was under way: the last
    // moment before the client sends anything. One listener; empty to stop.
    static void SetBeforeSendListener(std::function<void()> listener);

    // The one way to put the history's commits on the disk (HistorySync): the history's sync
    // worker syncs the write-ahead log, and done(synced) follows on the main thread; at once
    // (true) when nothing was committed since the last sync. Never waits for the disk.
    void SyncCommittedThen(std::function<void(bool synced)> done);
    // The same, waiting for the disk: for the quit only. False when the sync failed (the
    // commits may not last); true when there was nothing to do.
    [[nodiscard]] bool SyncCommitted();
    // Copies of the log into the file, and restarts of the log, by the sync worker so far.
    [[nodiscard]] long LogCopies() const;
    [[nodiscard]] long LogRestarts() const;
    // The sync for another worker (the spill file's, before rows leave it): any thread may
    // run it; false when it failed.
    [[nodiscard]] std::function<bool()> SyncOnAnyThread() const;

    // Called by every write before it runs: inside a batch scope, begins the batch's
    // transaction unless it is under way.
    void JoinBatch();

    // After a write inside the batch failed: rolls the batch's transaction back (SQLite may
    // have done so already) with the counts waiting for it, so that nothing of it is half
    // kept. Nothing when no batch transaction was begun.
    void AbandonBatch();

    // Told how every batch transaction ends: committed, or undone (a failed commit, an
    // abandoned batch, the file closed under it). The conversation store keeps the messages
    // of an undone batch to write them again. One listener; empty to stop.
    static void SetBatchListener(std::function<void(bool committed)> listener);

    // Whether the connection's last failure was a busy log (the sync worker restarting it),
    // not a failure of the disk.
    [[nodiscard]] bool LastWriteWasBusy() const;

    // Whether the batch's transaction is under way on the open file.
    [[nodiscard]] bool InBatch() const;
    // Unread counts added inside a batch are written once per conversation, just before the
    // batch commits or anyone reads the counts; nobody else sees the file before the commit.
    void DeferCount(ConversationWriter* writer);
    void Undefer(ConversationWriter* writer);
    void WriteDeferredCounts();

    // Changes whenever rows may have gone without their writer knowing: the file closed,
    // opened or replaced, a conversation deleted, a transaction rolled back. Writers that
    // remember what is in the file remember it for one epoch.
    [[nodiscard]] std::uint64_t Epoch() const { return epoch_ + connection_.Generation(); }
    void ForgetRows() { ++epoch_; }

private:
    // Indexes the conversations of a file of an older version by server time.
    void IndexConversations();
    // Reads the history's id, making one when it has none or is a copy.
    void KeepId();
    // Commits the batch's transaction, if one is under way on the open file.
    void CommitOpenBatch();
    static void TellBatchEnded(bool committed);

    std::string path_;
    std::string historyId_;
    sql::Connection connection_;
    // The connection's generation when the batch's transaction began; 0: none under way.
    std::uint64_t batchGeneration_ = 0;
    std::uint64_t epoch_ = 0;
    std::vector<ConversationWriter*> deferred_;
    // Whether anything was committed since the last sync asked for; moves the marks on.
    bool ChangedSinceLastSync();
    // The connection's generation and change count when the last sync was asked for, the
    // syncs under way, and whether the last one failed.
    std::uint64_t syncedGeneration_ = 0;
    std::int64_t syncedChanges_ = 0;
    int syncsUnderWay_ = 0;
    bool lastSyncFailed_ = false;
    std::unique_ptr<HistorySync> sync_;
    // The connection's way to the file; outlives it.
    std::unique_ptr<HistoryVfs> writerVfs_;
    // Dropped first: syncs that end after the database ignore it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // Open batch scopes; kept apart from the instance, which may be made inside a scope.
    static inline int batchDepth_ = 0;
    static inline std::function<void(bool)> batchListener_;
    static inline std::function<void()> beforeSendListener_;
};
