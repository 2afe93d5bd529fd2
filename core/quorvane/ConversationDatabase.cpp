#include "core/quorvane/ConversationDatabase.h"

#include "core/quorvane/ConversationName.h"
#include "core/quorvane/ConversationWriter.h"
#include "core/quorvane/HistorySync.h"
#include "core/quorvane/HistoryVfs.h"
#include "core/quorvane/SqlTransaction.h"
#include "platform/foundation/Paths.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kCreateConversations = "CREATE TABLE IF NOT EXISTS `conversations`\n"
                                             "(\n"
                                             "id Text PRIMARY KEY NOT NULL,\n"
                                             "unread_count Integer NOT NULL\n"
                                             ")";

// What the history keeps about itself: "id", the random id that names its spill file outside
// its folder (so that the name moves with the folder), and "path", the folder it was last
// opened in (so that a copy, whose original is still there, takes an id of its own).
constexpr const char* kCreateHistory = "CREATE TABLE IF NOT EXISTS `history`\n"
                                       "(\n"
                                       "key Text PRIMARY KEY NOT NULL,\n"
                                       "value Text NOT NULL\n"
                                       ")";
constexpr const char* kReadHistory = "SELECT value FROM `history` WHERE key = ?";
constexpr const char* kWriteHistory = "INSERT OR REPLACE INTO `history` (key, value) VALUES (?, ?)";
constexpr const char* kConversationIds = "SELECT id FROM conversations";
constexpr std::size_t kIdLength = 32;

bool validId(std::string_view id) {
    return id.size() == kIdLength && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string newId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string id;
    while (id.size() < kIdLength) {
        const unsigned int bits = random();
        for (int n = 0; n < 8 && id.size() < kIdLength; ++n) {
            id.push_back(kDigits[(bits >> (4 * n)) & 0xF]);
        }
    }
    return id;
}

std::string realFolder(const std::string& folder) {
    std::string path = folder;
    if (char* const real = ::realpath(folder.c_str(), nullptr); real != nullptr) {
        path = real;
        std::free(real);
    }
    return path;
}

// Reads the file's header and nothing else.
constexpr const char* kReadHeader = "PRAGMA schema_version";
constexpr const char* kWriteAhead = "PRAGMA journal_mode=WAL";
// The connection never syncs: the history's sync worker does (HistorySync), so that no commit
// waits for the disk on the main thread; nor does it copy the log into the file or restart the
// log (the worker does, with syncs; HistoryVfs).
constexpr const char* kNoSync = "PRAGMA synchronous=OFF";
constexpr const char* kNoCheckpoint = "PRAGMA wal_autocheckpoint=0";
// Before the connection closes: its last checkpoint syncs the file before the log goes.
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";
// A file that keeps its rollback journal syncs at each commit, and needs every one of those
// syncs to survive a power cut.
constexpr const char* kFullSync = "PRAGMA synchronous=FULL";

int& checkpointFramesOverride() {
    static int frames = 0;
    return frames;
}

std::string& folderOverride() {
    static std::string folder;
    return folder;
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

} // namespace

void ConversationDatabase::SetFolder(std::string folder) {
    folderOverride() = std::move(folder);
}

void ConversationDatabase::SetCheckpointFrames(int frames) {
    checkpointFramesOverride() = frames;
}

std::string ConversationDatabase::DefaultFolder() {
    // The same folder as the api layer's data folder (kind 0).
    return platform::Paths::Folder(platform::Paths::Kind::Data);
}

bool ConversationDatabase::UsesDefaultFolder() {
    return folderOverride().empty();
}

ConversationDatabase::ConversationDatabase() {
    const std::string& folder = folderOverride();
    path_ = (folder.empty() ? DefaultFolder() : withSlash(folder)) + kFileName;
    const int frames = checkpointFramesOverride();
    sync_ =
        std::make_unique<HistorySync>(path_, frames > 0 ? frames : HistorySync::kCheckpointFrames);
    Open();
}

ConversationDatabase::~ConversationDatabase() {
    alive_.reset();
    Close();
    sync_.reset();
}

int ConversationDatabase::Open() {
    const std::string folder = path_.substr(0, path_.rfind('/'));
    if (!platform::Paths::MakeFolder(folder)) {
        VX_LOG(logging::kLogError, "Cannot create the folder %s: %s", folder.c_str(),
               std::strerror(errno));
    }
    connection_.Close();
    // Made for each open, so that it stands in front of the VFS in use then.
    writerVfs_ = std::make_unique<HistoryVfs>(HistoryVfs::Role::Writer);
    int result = connection_.Open(path_, writerVfs_->Name());
    if (result == SQLITE_OK) {
        // The first statement is the first read of the file, and writes nothing: a file that
        // is not a database shows here.
        result = connection_.Execute(kReadHeader);
        const bool readOnly = result == SQLITE_OK && connection_.IsReadOnly();
        if (result == SQLITE_OK && !readOnly) {
            // Both are settings of the connection (the mode is also kept in the file); a file
            // that refuses them is still written, in its own journal mode. Set before the
            // first write, so that creating the table of a new file is written ahead too
            // instead of costing a journal file and its disk syncs.
            bool writtenAhead = false;
            {
                sql::Statement mode = connection_.Prepare(kWriteAhead);
                writtenAhead = mode.IsPrepared() && mode.Step() == SQLITE_ROW &&
                               mode.ColumnText(0) == std::string_view("wal");
            }
            if (!writtenAhead) {
                VX_LOG(logging::kLogWarning,
                       "The conversation history %s keeps its journal mode: %s", path_.c_str(),
                       connection_.ErrorMessage().c_str());
            }
            // Only a log that the sync worker syncs may go unsynced here.
            connection_.Execute(writtenAhead ? kNoSync : kFullSync);
            connection_.Execute(kNoCheckpoint);
        }
        if (result == SQLITE_OK) {
            result = connection_.Execute(kCreateConversations);
        }
        if (result != SQLITE_OK) {
            VX_LOG(logging::kLogError,
                   "The conversation history %s cannot be used (%s); conversations are not "
                   "stored or shown until the file is repaired or removed",
                   path_.c_str(), connection_.ErrorMessage().c_str());
            connection_.Close();
            writerVfs_.reset();
            return result;
        }
        sync_->Attach(connection_);
        syncedGeneration_ = connection_.Generation();
        syncedChanges_ = connection_.TotalChanges();
        if (readOnly) {
            VX_LOG(logging::kLogError,
                   "The conversation history %s can only be read; new messages are not stored",
                   path_.c_str());
        } else {
            IndexConversations();
            KeepId();
        }
        return SQLITE_OK;
    }
    VX_LOG(logging::kLogError,
           "The conversation history %s cannot be opened (%s); conversations are not stored "
           "or shown",
           path_.c_str(), connection_.ErrorMessage().c_str());
    writerVfs_.reset();
    return result;
}

void ConversationDatabase::IndexConversations() {
    std::vector<ConversationName> names;
    {
        sql::Statement ids = connection_.Prepare(kConversationIds);
        while (ids.Step() == SQLITE_ROW) {
            if (std::optional<ConversationName> name =
                    ConversationName::FromText(ids.ColumnText(0))) {
                names.push_back(std::move(*name));
            }
        }
    }
    // A file of an older version has no index: each is made once, in one transaction, and
    // costs nothing once made.
    sql::Transaction transaction(connection_);
    for (const ConversationName& name : names) {
        if (!ConversationWriter::MakeIndex(connection_, name)) {
            VX_LOG(logging::kLogWarning,
                   "The conversation history cannot index its conversations yet: %s",
                   connection_.ErrorMessage().c_str());
            return;
        }
    }
    transaction.Commit();
}

void ConversationDatabase::KeepId() {
    historyId_.clear();
    if (connection_.Execute(kCreateHistory) != SQLITE_OK) {
        return;
    }
    const auto read = [this](const char* key) {
        sql::Statement value = connection_.Prepare(kReadHistory);
        value.BindText(1, key);
        return value.Step() == SQLITE_ROW ? std::string(value.ColumnText(0)) : std::string();
    };
    std::string id = read("id");
    const std::string was = read("path");
    const std::string folder = path_.substr(0, path_.rfind('/'));
    const std::string here = realFolder(folder);
    bool copied = false;
    if (!was.empty() && was != here) {
        // Moved, the original is gone; copied, it is still there and keeps the id.
        struct stat original {};
        struct stat mine {};
        const std::string there = was + "/" + kFileName;
        copied = ::stat(there.c_str(), &original) == 0 && ::stat(path_.c_str(), &mine) == 0 &&
                 (original.st_dev != mine.st_dev || original.st_ino != mine.st_ino);
    }
    const bool fresh = !validId(id) || copied;
    if (fresh) {
        id = newId();
    }
    if (fresh || was != here) {
        sql::Transaction transaction(connection_);
        for (const auto& [key, value] :
             {std::pair<const char*, const std::string&>{"id", id}, {"path", here}}) {
            sql::Statement write = connection_.Prepare(kWriteHistory);
            write.BindText(1, key);
            write.BindText(2, value);
            write.Step();
        }
        if (transaction.Commit() != SQLITE_OK && fresh) {
            // Not kept: the spill file is named after the folder's path for now.
            return;
        }
    }
    historyId_ = id;
}

void ConversationDatabase::Reset() {
    Close();
    // A journal left behind must not be played back into the new file.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string file = path_ + suffix;
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            VX_LOG(logging::kLogError, "Cannot delete %s: %s", file.c_str(), std::strerror(errno));
        }
    }
    Open();
}

void ConversationDatabase::Close() {
    CommitOpenBatch();
    if (connection_.IsOpen() && connection_.LogFile() != nullptr) {
        connection_.Execute(kSynchronous);
    }
    sync_->Detach();
    connection_.Close();
    // Only once nothing is open through it.
    writerVfs_.reset();
    batchGeneration_ = 0;
}

void ConversationDatabase::BeginBatchScope() {
    ++batchDepth_;
}

void ConversationDatabase::EndBatchScope() {
    if (batchDepth_ > 0 && --batchDepth_ == 0) {
        CommitBatch();
    }
}

void ConversationDatabase::CommitBatch() {
    if (HasInstance()) {
        Instance()->CommitOpenBatch();
    }
    if (beforeSendListener_) {
        beforeSendListener_();
    }
}

bool ConversationDatabase::ChangedSinceLastSync() {
    const std::int64_t changes = connection_.TotalChanges();
    if (syncedGeneration_ == connection_.Generation() && syncedChanges_ == changes &&
        !lastSyncFailed_) {
        return false;
    }
    syncedGeneration_ = connection_.Generation();
    syncedChanges_ = changes;
    return true;
}

void ConversationDatabase::SyncCommittedThen(std::function<void(bool synced)> done) {
    if (!connection_.IsOpen()) {
        done(true);
        return;
    }
    // A sync under way may not have taken the latest commits: another follows it.
    if (!ChangedSinceLastSync() && syncsUnderWay_ == 0) {
        done(true);
        return;
    }
    ++syncsUnderWay_;
    sync_->SyncThen(
        [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](bool synced) {
            if (alive.expired()) {
                return;
            }
            --syncsUnderWay_;
            lastSyncFailed_ = !synced;
            done(synced);
        });
}

long ConversationDatabase::LogCopies() const {
    return sync_->Checkpoints();
}

long ConversationDatabase::LogRestarts() const {
    return sync_->Restarts();
}

bool ConversationDatabase::SyncCommitted() {
    if (!connection_.IsOpen()) {
        return true;
    }
    if (!ChangedSinceLastSync() && syncsUnderWay_ == 0) {
        return true;
    }
    const bool synced = sync_->SyncAndWait();
    lastSyncFailed_ = !synced;
    return synced;
}

std::function<bool()> ConversationDatabase::SyncOnAnyThread() const {
    return sync_->OnAnyThread();
}

void ConversationDatabase::JoinBatch() {
    if (batchDepth_ == 0 || !connection_.IsOpen()) {
        return;
    }
    if (InBatch()) {
        return;
    }
    batchGeneration_ = 0;
    if (connection_.InTransaction()) {
        return; // someone else's transaction: the write joins that one
    }
    if (connection_.Begin() == SQLITE_OK) {
        batchGeneration_ = connection_.Generation();
    }
}

bool ConversationDatabase::LastWriteWasBusy() const {
    return connection_.IsOpen() && (connection_.LastFailure() & 0xFF) == SQLITE_BUSY;
}

bool ConversationDatabase::InBatch() const {
    return batchGeneration_ != 0 && batchGeneration_ == connection_.Generation() &&
           connection_.InTransaction();
}

void ConversationDatabase::DeferCount(ConversationWriter* writer) {
    deferred_.push_back(writer);
}

void ConversationDatabase::Undefer(ConversationWriter* writer) {
    deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), writer), deferred_.end());
}

void ConversationDatabase::WriteDeferredCounts() {
    const std::vector<ConversationWriter*> writers = std::exchange(deferred_, {});
    for (ConversationWriter* const writer : writers) {
        writer->WriteDeferredCount();
    }
}

void ConversationDatabase::AbandonBatch() {
    if (batchGeneration_ == 0) {
        return;
    }
    const bool ours = InBatch();
    batchGeneration_ = 0;
    // The counts belong to writes that are undone with the batch.
    for (ConversationWriter* const writer : std::exchange(deferred_, {})) {
        writer->DropDeferredCount();
    }
    if (ours) {
        connection_.Rollback();
    }
    ForgetRows();
    TellBatchEnded(false);
}

void ConversationDatabase::SetBeforeSendListener(std::function<void()> listener) {
    beforeSendListener_ = std::move(listener);
}

void ConversationDatabase::SetBatchListener(std::function<void(bool committed)> listener) {
    batchListener_ = std::move(listener);
}

void ConversationDatabase::TellBatchEnded(bool committed) {
    if (batchListener_) {
        batchListener_(committed);
    }
}

void ConversationDatabase::CommitOpenBatch() {
    if (batchGeneration_ == 0) {
        return;
    }
    const bool ours = InBatch();
    if (ours) {
        WriteDeferredCounts();
    }
    batchGeneration_ = 0;
    if (!ours) {
        // The file was closed or replaced, and its transaction with it.
        TellBatchEnded(false);
        return;
    }
    if (connection_.Commit() != SQLITE_OK) {
        VX_LOG(logging::kLogError, "The conversation history could not commit its batch: %s",
               connection_.ErrorMessage().c_str());
        connection_.Rollback();
        ForgetRows();
        TellBatchEnded(false);
        return;
    }
    TellBatchEnded(true);
}
