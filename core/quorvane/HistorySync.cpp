#include "core/quorvane/HistorySync.h"

#include "core/quorvane/SqlConnection.h"
#include "platform/dispatch/MainQueue.h"
#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <mutex>
#include <utility>

struct HistorySync::Shared {
    std::string path;
    // Held while the log is synced, and by the main thread while the log goes.
    std::mutex mutex;
    sqlite3_file* log = nullptr;
    bool attached = false;

    // Syncs the log under the lock; true when there is none (the file syncs at each commit).
    bool Sync(std::int64_t* size) {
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
        if (size != nullptr) {
            sqlite3_int64 bytes = 0;
            *size = log->pMethods->xFileSize(log, &bytes) == SQLITE_OK ? bytes : 0;
        }
        return true;
    }
};

HistorySync::HistorySync(std::string path)
    : shared_(std::make_shared<Shared>()), checkpoint_(std::make_unique<sql::Connection>()),
      worker_(std::make_unique<platform::SerialQueue>("history-sync")) {
    shared_->path = std::move(path);
}

HistorySync::~HistorySync() {
    Detach();
    worker_.reset();
}

void HistorySync::Attach(sqlite3_file* log) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->log = log;
    shared_->attached = true;
}

void HistorySync::Detach() {
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->log = nullptr;
        shared_->attached = false;
    }
    // The worker's connection holds the file open: it goes with the log.
    worker_->sync([this] { checkpoint_->Close(); });
}

bool HistorySync::SyncOnWorker() {
    std::int64_t size = 0;
    if (!shared_->Sync(&size)) {
        return false;
    }
    if (size > kCheckpointBytes) {
        sql::Connection& connection = *checkpoint_;
        if (!connection.IsOpen() && connection.Open(shared_->path) == SQLITE_OK) {
            // Its checkpoints sync the log before they copy it and the file after.
            connection.Execute("PRAGMA synchronous=NORMAL");
        }
        if (connection.IsOpen() &&
            connection.Execute("PRAGMA wal_checkpoint(PASSIVE)") != SQLITE_OK) {
            VX_LOG(logging::kLogWarning, "The conversation history's log was not copied: %s",
                   connection.ErrorMessage().c_str());
        }
    }
    return true;
}

void HistorySync::SyncThen(std::function<void(bool synced)> done) {
    worker_->async([this, done = std::move(done)]() mutable {
        const bool synced = SyncOnWorker();
        platform::postToMain([done = std::move(done), synced] { done(synced); });
    });
}

bool HistorySync::SyncAndWait() {
    bool synced = false;
    worker_->sync([this, &synced] { synced = SyncOnWorker(); });
    return synced;
}

std::function<bool()> HistorySync::OnAnyThread() const {
    return [shared = shared_] { return shared->Sync(nullptr); };
}
