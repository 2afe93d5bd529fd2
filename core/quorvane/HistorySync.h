#pragma once

#include "platform/dispatch/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sql {
class Connection;
} // namespace sql

class HistoryVfs;

// Puts the history's commits on the disk away from the main thread: the one way the history
// is synced. A sync is one data sync of the write-ahead log, through the log's own VFS file,
// on a worker of its own; the main thread's connection is never touched there, so a slow disk
// never holds up the windows.
//
// The worker also copies the log into the file (a checkpoint, on a connection of its own)
// once the main connection has committed kCheckpointFrames frames to it since the last copy,
// after it has answered the sync: the acknowledgement waits for the log's sync only. And it
// alone restarts the log, by emptying it in a checkpoint that syncs the empty file before
// anyone may write again (HistoryVfs): the main connection never syncs, so a restart of its
// own would lay new frames over the old log with nothing to order them, and a power cut could
// play old commits back over the file. The restart waits for a moment without commits, so that
// the main connection, which never waits for the disk, is not kept from writing while the
// worker syncs.
class HistorySync final {
public:
    // Frames (pages) of the log since the last copy: 4 MiB of pages of 4 KiB.
    static constexpr int kCheckpointFrames = 1024;
    // How long the main connection has not committed before the worker restarts the log.
    static constexpr int kQuietMs = 50;
    // How long the worker goes on trying to restart the log after a sync, while no other sync
    // waits for it.
    static constexpr int kRestartTryMs = 1000;

    // path: the history file, for the worker's own connection; checkpointFrames: the frames
    // after which it copies the log.
    explicit HistorySync(std::string path, int checkpointFrames = kCheckpointFrames);
    // Waits for the syncs under way.
    ~HistorySync();
    HistorySync(const HistorySync&) = delete;
    HistorySync& operator=(const HistorySync&) = delete;

    // Main thread: the connection just opened (its log is synced here; without one nothing
    // needs it, the file syncs at each commit), and its going before the connection closes;
    // Detach waits for a sync under way and closes the worker's connection.
    void Attach(sql::Connection& connection);
    void Detach();

    // Main thread: syncs on the worker and then calls done(synced) on the main thread. A sync
    // that fails, or throws, answers false.
    void SyncThen(std::function<void(bool synced)> done);
    // Main thread: the same, waiting for it (the quit).
    [[nodiscard]] bool SyncAndWait();
    // A sync that any thread may run where it is (the spill file's worker, before rows leave
    // the spill file), without the checkpoint.
    [[nodiscard]] std::function<bool()> OnAnyThread() const;

    // Copies of the log into the file, and restarts of the log, so far; any thread.
    [[nodiscard]] long Checkpoints() const;
    [[nodiscard]] long Restarts() const;

private:
    struct Shared;
    // On the worker: the sync, false when it failed or threw.
    bool SyncOnWorker();
    // On the worker, after a sync: the copy when the log is long, the restart when it is due.
    void CopyOnWorker();

    std::shared_ptr<Shared> shared_;
    int checkpointFrames_;
    // Used by the worker's tasks only: its connection, the VFS it opens it through, the
    // log's frames at the last copy, and whether the log was copied whole but not restarted.
    std::unique_ptr<HistoryVfs> copierVfs_;
    std::unique_ptr<sql::Connection> checkpoint_;
    int copiedFrames_ = 0;
    bool restartDue_ = false;
    // Last, so that it drains before the rest goes.
    std::unique_ptr<platform::SerialQueue> worker_;
};
