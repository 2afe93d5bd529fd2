#pragma once

// An SQLite VFS for power-cut tests, installed as the default while it lives, in front of the
// VFS that was the default. For each database, journal and write-ahead log file it remembers
// what the file held when it was last synced and every change made since (writes and
// truncations, in order). A disk that loses power keeps the synced images plus any part of
// the later changes, in any order: Rebuild writes such images into another folder (a file
// never synced and left out whole is missing there), where a new connection finds the history
// as the machine would find it after the cut.
//
// It also makes syncs fail on demand: FailSyncs(n) fails the next n syncs of those files
// without syncing; ThrowAtNextSync makes the next one throw, for code that calls the file's
// sync itself (the history's sync worker does): SQLite's own calls must never see one.
// Without shared memory (Options) a connection cannot switch to a write-ahead log.
//
// SQLite calls it on whatever thread runs the statement; its records are guarded.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3_vfs;

namespace testsupport {

class PowerCutVfs final {
public:
    struct Options {
        bool sharedMemory = true;
    };

    // What a cut keeps of the changes made since each file's last sync.
    struct Loss {
        enum class Kind {
            // Nothing: the synced images alone.
            SyncedOnly,
            // Every change but the writes that begin in a file's first `pages` pages.
            AllButFirstPages,
            // Each change or not, drawn with the seed.
            Random,
        };
        Kind kind = Kind::SyncedOnly;
        int pages = 2;
        std::uint32_t seed = 0;
    };

    PowerCutVfs();
    explicit PowerCutVfs(Options options);
    // Gives the default back to the VFS that had it.
    ~PowerCutVfs();
    PowerCutVfs(const PowerCutVfs&) = delete;
    PowerCutVfs& operator=(const PowerCutVfs&) = delete;

    [[nodiscard]] bool installed() const { return installed_; }

    // Writes what a cut now would leave of the files in `folder` into `into` (made when
    // missing, emptied when there), under their own names. The number of files written.
    int Rebuild(const std::string& folder, const std::string& into, const Loss& loss) const;
    // The synced images alone.
    int Rebuild(const std::string& folder, const std::string& into) const;

    // Syncs that succeeded so far, of the files whose names end in `suffix` (any file: "").
    [[nodiscard]] long Syncs(const std::string& suffix = {}) const;
    // Whether a file whose name ends in `suffix` has changes that no sync covers.
    [[nodiscard]] bool Unsynced(const std::string& suffix) const;

    // The next n syncs fail (SQLITE_IOERR_FSYNC) without syncing anything.
    void FailSyncs(int n);
    // The next sync throws std::bad_alloc.
    void ThrowAtNextSync();

    struct State;

private:
    std::unique_ptr<State> state_;
    bool installed_ = false;
};

} // namespace testsupport
