#include "core/quorvane/HistorySync.h"

#include "core/quorvane/HistoryVfs.h"
#include "core/quorvane/SqlConnection.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/TaskGuard.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct HistorySync::Shared {
    std::string path;
    // Held while the log is synced, and by the main thread while the log goes.
    std::mutex mutex;
    sqlite3_file* log = nullptr;
    sqlite3* db = nullptr;
    bool attached = false;

    // The log's frames after the main connection's last commit, and when that was.
    std::atomic<int> frames{0};
    std::atomic<std::int64_t> lastCommitMs{0};
    // Syncs handed to the worker and not begun yet.
    std::atomic<int> queued{0};
    std::atomic<long> checkpoints{0};
    std::atomic<long> restarts{0};

    // Syncs the log under the lock; true when there is none (the file syncs at each commit).
    bool Sync() {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!attached) {
            // Closed under the sync's feet: what it held is no longer there to keep.
            return false;
        }
        if (log == nullptr) {
            return true;
        }
        const int result = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL | SQLITE_SYNC_DATAONLY);
        if (result != SQLITE_OK) {
            VX_LOG(logging::kLogError, "The conversation history could not be synced to disk (%d)",
                   result);
            return false;
        }
        return true;
    }

    static int Committed(void* shared, sqlite3* /*db*/, const char* /*name*/, int frames) {
        auto* const self = static_cast<Shared*>(shared);
        self->frames.store(frames);
        self->lastCommitMs.store(nowMs());
        return SQLITE_OK;
    }
};

HistorySync::HistorySync(std::string path, int checkpointFrames)
    : shared_(std::make_shared<Shared>()), checkpointFrames_(std::max(1, checkpointFrames)),
      checkpoint_(std::make_unique<sql::Connection>()),
      worker_(std::make_unique<platform::SerialQueue>("history-sync")) {
    shared_->path = std::move(path);
}

HistorySync::~HistorySync() {
    Detach();
    worker_.reset();
}

void HistorySync::Attach(sql::Connection& connection) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->log = connection.LogFile();
    shared_->db = connection.Handle();
    shared_->attached = true;
    shared_->frames.store(0);
    if (shared_->db != nullptr && shared_->log != nullptr) {
        // Counts what the log holds after each commit (it also stops SQLite's own checkpoints
        // on that connection: only the worker copies the log).
        sqlite3_wal_hook(shared_->db, &Shared::Committed, shared_.get());
    }
}

void HistorySync::Detach() {
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->db != nullptr) {
            sqlite3_wal_hook(shared_->db, nullptr, nullptr);
        }
        shared_->db = nullptr;
        shared_->log = nullptr;
        shared_->attached = false;
    }
    // The worker's connection holds the file open: it goes with the log.
    worker_->sync([this] {
        checkpoint_->Close();
        copierVfs_.reset();
        copiedFrames_ = 0;
        restartDue_ = false;
    });
}

bool HistorySync::SyncOnWorker() {
    try {
        return shared_->Sync();
    } catch (...) {
        // Never taken for a sync: the acknowledgement stays where it was.
        platform::reportTaskFailure("syncing the conversation history");
        return false;
    }
}

void HistorySync::CopyOnWorker() {
    const int frames = shared_->frames.load();
    if (frames < copiedFrames_) {
        copiedFrames_ = 0;
    }
    const bool copy = frames - copiedFrames_ >= checkpointFrames_;
    if (!copy && !restartDue_) {
        return;
    }
    sql::Connection& connection = *checkpoint_;
    if (!connection.IsOpen()) {
        // Made here, so that it stands in front of the VFS in use when the history is used.
        copierVfs_ = std::make_unique<HistoryVfs>(HistoryVfs::Role::Checkpointer);
        if (connection.Open(shared_->path, copierVfs_->Name()) != SQLITE_OK ||
            copierVfs_->Name() == nullptr) {
            // Without its VFS it could not restart the log safely: it does not copy it either.
            VX_LOG(logging::kLogWarning, "The conversation history's log cannot be copied: %s",
                   connection.ErrorMessage().c_str());
            connection.Close();
            return;
        }
        // Its checkpoints sync the log before they copy it and the file after.
        connection.Execute("PRAGMA synchronous=NORMAL");
    }
    if (copy) {
        // Copies what no reader still needs, without keeping the main connection from
        // writing meanwhile.
        int log = 0;
        int copied = 0;
        const int result = sqlite3_wal_checkpoint_v2(connection.Handle(), nullptr,
                                                     SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        if (result != SQLITE_OK) {
            VX_LOG(logging::kLogWarning, "The conversation history's log was not copied: %s",
                   connection.ErrorMessage().c_str());
            return;
        }
        shared_->checkpoints.fetch_add(1);
        copiedFrames_ = std::max(copied, 0);
        restartDue_ = copied > 0;
    }
    if (!restartDue_) {
        return;
    }
    // The restart holds the log's writer lock while it syncs the emptied log: a moment
    // without commits makes it unlikely that the main connection wants to write then (it
    // never waits for it; a write it could not make waits in memory and is made again). The
    // worker waits for one, and tries again when the main connection was busy with the log,
    // while no sync is queued behind it and for a while at most; otherwise the next sync tries.
    const std::int64_t started = nowMs();
    while (shared_->queued.load() == 0 && nowMs() - started <= kRestartTryMs) {
        const std::int64_t quiet = nowMs() - shared_->lastCommitMs.load();
        if (quiet < kQuietMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs - quiet));
            continue;
        }
        const int seen = shared_->frames.load();
        int log = 0;
        int copied = 0;
        // Copies what is left and empties the log; busy while the main connection writes or
        // reads the log.
        if (sqlite3_wal_checkpoint_v2(connection.Handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                      &log, &copied) == SQLITE_OK) {
            shared_->restarts.fetch_add(1);
            restartDue_ = false;
            copiedFrames_ = 0;
            int expected = seen;
            shared_->frames.compare_exchange_strong(expected, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    }
}

void HistorySync::SyncThen(std::function<void(bool synced)> done) {
    shared_->queued.fetch_add(1);
    worker_->async([this, done = std::move(done)]() mutable {
        shared_->queued.fetch_sub(1);
        const bool synced = SyncOnWorker();
        // The acknowledgement waits for the sync, not for the copy.
        platform::postToMain([done = std::move(done), synced] { done(synced); });
        if (synced) {
            platform::runGuarded([this] { CopyOnWorker(); },
                                 "copying the conversation history's log");
        }
    });
}

bool HistorySync::SyncAndWait() {
    bool synced = false;
    worker_->sync([this, &synced] { synced = SyncOnWorker(); });
    return synced;
}

std::function<bool()> HistorySync::OnAnyThread() const {
    return [shared = shared_] { return shared->Sync(); };
}

long HistorySync::Checkpoints() const {
    return shared_->checkpoints.load();
}

long HistorySync::Restarts() const {
    return shared_->restarts.load();
}
