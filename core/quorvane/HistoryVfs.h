#pragma once

#include <memory>

// The way the history's two connections reach the file system: an SQLite VFS in front of the
// default one (the one that is the default when it is made), which changes one call each.
//
// A restarted write-ahead log is written over the old one from its start. Without a sync
// between the two, a disk that keeps some of the new writes and loses others may leave the
// old log's header in front of its first frames, and the next open plays those old commits
// back over the file, which holds newer pages. So only the sync worker restarts the log: its
// checkpoint empties the file and syncs that before it lets go of the log (Checkpointer),
// while the main thread's connection, which never syncs, only ever appends (Writer).
class HistoryVfs final {
public:
    enum class Role {
        // Declines every restart of the log, so that a commit appends to it, however much of
        // it the worker has copied already.
        Writer,
        // Syncs a truncated log before the truncation returns, while the checkpoint still
        // holds the log's locks: nothing can be written over the old log until it is gone.
        Checkpointer,
    };

    explicit HistoryVfs(Role role);
    // Unregisters; every connection opened through it must be closed first.
    ~HistoryVfs();
    HistoryVfs(const HistoryVfs&) = delete;
    HistoryVfs& operator=(const HistoryVfs&) = delete;

    // The name to open a connection with; null when it could not be registered (the
    // connection then opens through the default VFS).
    [[nodiscard]] const char* Name() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
