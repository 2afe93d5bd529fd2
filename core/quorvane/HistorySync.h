#pragma once

#include "platform/dispatch/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct sqlite3_file;

namespace sql {
class Connection;
} // namespace sql

// Puts the history's commits on the disk away from the main thread: the one way the history
// is synced. A sync is one data sync of the write-ahead log, through the log's own VFS file,
// on a worker of its own; the main thread's connection is never touched there, so a slow disk
// never holds up the windows. The worker also copies the log into the file (a checkpoint on
// a connection of its own) once it has grown past kCheckpointBytes: the main connection does
// not checkpoint, so neither its commits nor the log's restarts wait for the disk.
class HistorySync final {
public:
    static constexpr std::int64_t kCheckpointBytes = std::int64_t{4} * 1024 * 1024;

    // path: the history file, for the worker's own connection.
    explicit HistorySync(std::string path);
    // Waits for the syncs under way.
    ~HistorySync();
    HistorySync(const HistorySync&) = delete;
    HistorySync& operator=(const HistorySync&) = delete;

    // Main thread: the log of the connection just opened (null: nothing to sync, the file
    // syncs at each commit), and its going before the connection closes; Detach waits for a
    // sync under way and closes the worker's connection.
    void Attach(sqlite3_file* log);
    void Detach();

    // Main thread: syncs on the worker and then calls done(synced) on the main thread.
    void SyncThen(std::function<void(bool synced)> done);
    // Main thread: the same, waiting for it (the quit).
    [[nodiscard]] bool SyncAndWait();
    // A sync that any thread may run where it is (the spill file's worker, before rows leave
    // the spill file), without the checkpoint.
    [[nodiscard]] std::function<bool()> OnAnyThread() const;

private:
    struct Shared;
    // On the worker: the sync, then the checkpoint when the log is long.
    bool SyncOnWorker();

    std::shared_ptr<Shared> shared_;
    // For checkpoints; used by the worker's tasks only.
    std::unique_ptr<sql::Connection> checkpoint_;
    // Last, so that it drains before the rest goes.
    std::unique_ptr<platform::SerialQueue> worker_;
};
