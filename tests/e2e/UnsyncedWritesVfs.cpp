/*
 * Remembers what each SQLite file held at its last successful sync, so that a test can recreate
 * the files as if every later write had been lost. A VFS registered as the default forwards its
 * work to the system's "unix" one. Opening decides which files are followed, a sync hands the
 * whole content to the owner, and a deletion drops it. Rebuild then writes the remembered images
 * into another folder. The images and the sync counter are shared between connections under one
 * lock, and the object has to outlive the connections opened through it.
 */
#include "tests/e2e/UnsyncedWritesVfs.h"

#include "tests/support/PassThroughSqliteFile.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace connectiontest {

namespace {

// Reached from the C callbacks through pAppData, which the constructor points back at this struct.
struct Shim {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    UnsyncedWritesVfs* owner = nullptr;
};

// One open file: ours in front, the system's behind it in the same allocation.
struct File {
    // Has to stay the first member: SQLite knows only a sqlite3_file pointer, and fileOf casts it
    // straight to File.
    sqlite3_file base;
    Shim* shim;
    // Null for a file whose images are not kept (temporary files, the shared memory).
    std::string* path;
    // The system's file starts right after this struct, in the extra room that szOsFile asks for.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

Shim& shimOf(sqlite3_vfs* vfs) {
    return *static_cast<Shim*>(vfs->pAppData);
}

File& fileOf(sqlite3_file* file) {
    return *reinterpret_cast<File*>(file);
}

// What the file holds now, read through the system's VFS.
bool readAll(sqlite3_file* real, std::string& into) {
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || size < 0) {
        return false;
    }
    into.assign(static_cast<std::size_t>(size), '\0');
    // An empty file is a valid image and needs no read. A short read is an error code in SQLite,
    // so a partial image is refused.
    return size == 0 ||
           real->pMethods->xRead(real, into.data(), static_cast<int>(size), 0) == SQLITE_OK;
}

// Frees only the path. The image stays with the owner, so Rebuild still works after the connection
// is closed.
int xClose(sqlite3_file* file) {
    File& f = fileOf(file);
    const int result = f.real()->pMethods->xClose(f.real());
    delete f.path;
    f.path = nullptr;
    return result;
}
// The image is taken only after the real sync succeeded. If reading it back fails, the earlier
// image stays and SQLite still gets the result of the sync.
int xSync(sqlite3_file* file, int flags) {
    File& f = fileOf(file);
    const int result = f.real()->pMethods->xSync(f.real(), flags);
    if (result == SQLITE_OK && f.path != nullptr) {
        std::string image;
        if (readAll(f.real(), image)) {
            f.shim->owner->Synced(*f.path, std::move(image));
        }
    }
    return result;
}

const sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods methods = testsupport::PassThroughFile<File>::Methods();
    methods.xClose = xClose;
    methods.xSync = xSync;
    return methods;
}();

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    Shim& shim = shimOf(vfs);
    File& f = fileOf(file);
    // SQLite calls xClose after a failed open when pMethods is set, so it stays null until the
    // system's file is open. The memory comes from SQLite without a constructor having run, so
    // each field is assigned here.
    f.base.pMethods = nullptr;
    f.shim = &shim;
    f.path = nullptr;
    const int result = shim.real->xOpen(shim.real, name, f.real(), flags, outFlags);
    if (result != SQLITE_OK) {
        return result;
    }
    constexpr int kKept = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL;
    // A main database opened with SQLITE_OPEN_MAIN_DB matches the mask and gets a path; a
    // temporary journal matches none of the three bits, keeps null, and xSync skips its image.
    if (name != nullptr && (flags & kKept) != 0) {
        f.path = new std::string(name);
    }
    f.base.pMethods = &kMethods;
    return result;
}
int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    Shim& shim = shimOf(vfs);
    const int result = shim.real->xDelete(shim.real, name, syncDir);
    // A file that was already gone counts as deleted too, or Rebuild would bring back an old
    // journal. The image goes at once, whatever syncDir says.
    if (result == SQLITE_OK || result == SQLITE_IOERR_DELETE_NOENT) {
        shim.owner->Deleted(name);
    }
    return result;
}
// This and the callbacks below pass the real VFS as the first argument, not ours, since its
// functions expect their own structure.
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return shimOf(vfs).real->xAccess(shimOf(vfs).real, name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return shimOf(vfs).real->xFullPathname(shimOf(vfs).real, name, size, out);
}
void* xDlOpen(sqlite3_vfs* vfs, const char* name) {
    return shimOf(vfs).real->xDlOpen(shimOf(vfs).real, name);
}
void xDlError(sqlite3_vfs* vfs, int size, char* out) {
    shimOf(vfs).real->xDlError(shimOf(vfs).real, size, out);
}
void (*xDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return shimOf(vfs).real->xDlSym(shimOf(vfs).real, handle, symbol);
}
void xDlClose(sqlite3_vfs* vfs, void* handle) {
    shimOf(vfs).real->xDlClose(shimOf(vfs).real, handle);
}
int xRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return shimOf(vfs).real->xRandomness(shimOf(vfs).real, size, out);
}
int xSleep(sqlite3_vfs* vfs, int micros) {
    return shimOf(vfs).real->xSleep(shimOf(vfs).real, micros);
}
int xCurrentTime(sqlite3_vfs* vfs, double* out) {
    return shimOf(vfs).real->xCurrentTime(shimOf(vfs).real, out);
}
int xGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return shimOf(vfs).real->xGetLastError(shimOf(vfs).real, size, out);
}
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return shimOf(vfs).real->xCurrentTimeInt64(shimOf(vfs).real, out);
}

} // namespace

UnsyncedWritesVfs::UnsyncedWritesVfs() {
    sqlite3_initialize();
    sqlite3_vfs* const real = sqlite3_vfs_find("unix");
    if (real == nullptr) {
        return;
    }
    auto* const shim = new Shim;
    shim->real = real;
    shim->owner = this;
    sqlite3_vfs& vfs = shim->vfs;
    // Version 2 includes xCurrentTimeInt64 and tells SQLite not to look at the system call members
    // of version 3, which stay null.
    vfs.iVersion = 2;
    // With a File of 24 bytes and a system file of 120, SQLite allocates 144 and the system's part
    // begins at byte 24.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "unsynced-writes";
    vfs.pAppData = shim;
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    vfs_ = &vfs;
    // The 1 makes it the default, so connections that name no VFS pass through it as well.
    installed_ = sqlite3_vfs_register(vfs_, 1) == SQLITE_OK;
}

UnsyncedWritesVfs::~UnsyncedWritesVfs() {
    if (vfs_ == nullptr) {
        return;
    }
    // Unregistering comes before the delete because the VFS structure lies inside the Shim. The
    // system's VFS is then made the default again explicitly.
    if (installed_) {
        sqlite3_vfs_unregister(vfs_);
        sqlite3_vfs_register(sqlite3_vfs_find("unix"), 1);
    }
    delete static_cast<Shim*>(vfs_->pAppData);
}

// Replaces the whole image and counts every call: two syncs of a database and one of its journal
// leave two images and a count of 3.
void UnsyncedWritesVfs::Synced(const std::string& path, std::string image) {
    const std::lock_guard<std::mutex> guard(lock_);
    images_[path] = std::move(image);
    ++syncs_;
}

void UnsyncedWritesVfs::Deleted(const std::string& path) {
    const std::lock_guard<std::mutex> guard(lock_);
    images_.erase(path);
}

long UnsyncedWritesVfs::syncs() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return syncs_;
}

// Returns how many files were written. The target is emptied first so that nothing from an earlier
// rebuild mixes in; it must therefore not be the live folder.
int UnsyncedWritesVfs::Rebuild(const std::string& folder, const std::string& into) const {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::remove_all(into, ignored);
    fs::create_directories(into, ignored);
    const fs::path from = fs::weakly_canonical(folder, ignored);
    int written = 0;
    // Held over the whole loop, so no sync or deletion can change the set of images halfway.
    const std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [path, image] : images_) {
        const fs::path file(path);
        // Both sides are made canonical, so a symbolic link in either path does not hide a match.
        // Only files directly in the folder count, not those in its subfolders.
        if (fs::weakly_canonical(file.parent_path(), ignored) != from) {
            continue;
        }
        std::ofstream out(fs::path(into) / file.filename(), std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
        written += out.good() ? 1 : 0;
    }
    return written;
}

} // namespace connectiontest
