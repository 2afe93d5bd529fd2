#pragma once

// An SQLite VFS for power-cut tests: it passes every call on to the system's own VFS and
// remembers, for each database, journal and write-ahead log file, what the file held when it
// was last synced. A power cut keeps exactly that: Rebuild writes those images into another
// folder (a file never synced is missing there), where a new connection finds the history as
// the machine would find it after the cut. Installed as the default VFS while it lives.
// SQLite calls it on whatever thread runs the statement; the images are guarded.

#include <map>
#include <mutex>
#include <string>

struct sqlite3_vfs;

namespace connectiontest {

class UnsyncedWritesVfs final {
public:
    UnsyncedWritesVfs();
    // Gives the default back to the system's VFS.
    ~UnsyncedWritesVfs();
    UnsyncedWritesVfs(const UnsyncedWritesVfs&) = delete;
    UnsyncedWritesVfs& operator=(const UnsyncedWritesVfs&) = delete;

    [[nodiscard]] bool installed() const { return installed_; }

    // Writes the synced images of the files in `folder` into `into` (made when missing),
    // under their own names. The number of files written.
    int Rebuild(const std::string& folder, const std::string& into) const;

    // Syncs seen so far, of any file.
    [[nodiscard]] long syncs() const;

    // For the VFS's own calls.
    void Synced(const std::string& path, std::string image);
    void Deleted(const std::string& path);

private:
    sqlite3_vfs* vfs_ = nullptr;
    bool installed_ = false;
    mutable std::mutex lock_;
    std::map<std::string, std::string> images_;
    long syncs_ = 0;
};

} // namespace connectiontest
