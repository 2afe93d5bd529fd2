#include "core/quorvane/HistoryVfs.h"

#include "support/logging/VxLog.h"

#include <sqlite3.h>

#include <atomic>
#include <string>

namespace {

// The write-ahead log's locks, by their index in the shared memory: the readers' locks
// follow the writer's, the checkpointer's and the recovery's. A restart of the log takes every
// reader's lock but the first (which reads the file alone) at once.
constexpr int kFirstLogReader = 4;
constexpr int kLogReadersAfterFirst = 4;

} // namespace

struct HistoryVfs::Impl {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    Role role = Role::Writer;
    std::string name;
    bool registered = false;
};

namespace {

using Impl = HistoryVfs::Impl;

// One open file: ours in front, the one of the VFS behind in the same allocation.
struct File {
    sqlite3_file base;
    Impl* owner;
    bool log;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File& fileOf(sqlite3_file* file) {
    return *reinterpret_cast<File*>(file);
}
sqlite3_file* realOf(sqlite3_file* file) {
    return fileOf(file).real();
}
const sqlite3_io_methods& methodsOf(sqlite3_file* file) {
    return *realOf(file)->pMethods;
}

int xClose(sqlite3_file* f) {
    return methodsOf(f).xClose(realOf(f));
}
int xRead(sqlite3_file* f, void* into, int amount, sqlite3_int64 offset) {
    return methodsOf(f).xRead(realOf(f), into, amount, offset);
}
int xWrite(sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset) {
    return methodsOf(f).xWrite(realOf(f), from, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    const int result = methodsOf(f).xTruncate(realOf(f), size);
    const File& file = fileOf(f);
    if (result != SQLITE_OK || !file.log || file.owner->role != HistoryVfs::Role::Checkpointer) {
        return result;
    }
    // The emptied log is on the disk before anyone may write a new one over it.
    const int synced = methodsOf(f).xSync(realOf(f), SQLITE_SYNC_NORMAL);
    if (synced != SQLITE_OK) {
        VX_LOG(logging::kLogError, "The conversation history's emptied log was not synced (%d)",
               synced);
    }
    return synced;
}
int xSync(sqlite3_file* f, int flags) {
    return methodsOf(f).xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return methodsOf(f).xFileSize(realOf(f), size);
}
int xLock(sqlite3_file* f, int level) {
    return methodsOf(f).xLock(realOf(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
    return methodsOf(f).xUnlock(realOf(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return methodsOf(f).xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return methodsOf(f).xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return methodsOf(f).xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return methodsOf(f).xDeviceCharacteristics(realOf(f));
}
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return methodsOf(f).xShmMap(realOf(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    if (fileOf(f).owner->role == HistoryVfs::Role::Writer && offset == kFirstLogReader &&
        n == kLogReadersAfterFirst && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) {
        // As if a reader used the log: the commit appends instead of restarting it.
        return SQLITE_BUSY;
    }
    return methodsOf(f).xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    methodsOf(f).xShmBarrier(realOf(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    return methodsOf(f).xShmUnmap(realOf(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return methodsOf(f).xFetch(realOf(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return methodsOf(f).xUnfetch(realOf(f), offset, page);
}

// One table per version of the file behind, so that ours claims no more than it has (a file
// without shared memory cannot hold a write-ahead log, and SQLite must see that).
sqlite3_io_methods methodsOfVersion(int version) {
    return {version,
            xClose,
            xRead,
            xWrite,
            xTruncate,
            xSync,
            xFileSize,
            xLock,
            xUnlock,
            xCheckReservedLock,
            xFileControl,
            xSectorSize,
            xDeviceCharacteristics,
            version >= 2 ? xShmMap : nullptr,
            version >= 2 ? xShmLock : nullptr,
            version >= 2 ? xShmBarrier : nullptr,
            version >= 2 ? xShmUnmap : nullptr,
            version >= 3 ? xFetch : nullptr,
            version >= 3 ? xUnfetch : nullptr};
}
const sqlite3_io_methods kMethods[3] = {methodsOfVersion(1), methodsOfVersion(2),
                                        methodsOfVersion(3)};

Impl& implOf(sqlite3_vfs* vfs) {
    return *static_cast<Impl*>(vfs->pAppData);
}
sqlite3_vfs* realVfs(sqlite3_vfs* vfs) {
    return implOf(vfs).real;
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File& file = fileOf(f);
    file.base.pMethods = nullptr;
    file.owner = &implOf(vfs);
    file.log = (flags & SQLITE_OPEN_WAL) != 0;
    sqlite3_vfs* const real = realVfs(vfs);
    const int result = real->xOpen(real, name, file.real(), flags, outFlags);
    if (result != SQLITE_OK || file.real()->pMethods == nullptr) {
        // SQLite closes a file that failed to open only through the methods it was given.
        if (file.real()->pMethods != nullptr) {
            file.real()->pMethods->xClose(file.real());
        }
        return result != SQLITE_OK ? result : SQLITE_CANTOPEN;
    }
    const int version = file.real()->pMethods->iVersion;
    file.base.pMethods = &kMethods[version >= 3 ? 2 : version >= 2 ? 1 : 0];
    return result;
}
int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}
int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}
void* xDlOpen(sqlite3_vfs* vfs, const char* name) {
    return realVfs(vfs)->xDlOpen(realVfs(vfs), name);
}
void xDlError(sqlite3_vfs* vfs, int size, char* out) {
    realVfs(vfs)->xDlError(realVfs(vfs), size, out);
}
void (*xDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return realVfs(vfs)->xDlSym(realVfs(vfs), handle, symbol);
}
void xDlClose(sqlite3_vfs* vfs, void* handle) {
    realVfs(vfs)->xDlClose(realVfs(vfs), handle);
}
int xRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}
int xSleep(sqlite3_vfs* vfs, int micros) {
    return realVfs(vfs)->xSleep(realVfs(vfs), micros);
}
int xCurrentTime(sqlite3_vfs* vfs, double* out) {
    return realVfs(vfs)->xCurrentTime(realVfs(vfs), out);
}
int xGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return realVfs(vfs)->xGetLastError(realVfs(vfs), size, out);
}
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    sqlite3_vfs* const real = realVfs(vfs);
    if (real->iVersion >= 2 && real->xCurrentTimeInt64 != nullptr) {
        return real->xCurrentTimeInt64(real, out);
    }
    double days = 0;
    const int result = real->xCurrentTime(real, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return result;
}

std::atomic<unsigned> made{0};

} // namespace

HistoryVfs::HistoryVfs(Role role) : impl_(std::make_unique<Impl>()) {
    sqlite3_initialize();
    sqlite3_vfs* const real = sqlite3_vfs_find(nullptr);
    if (real == nullptr) {
        return;
    }
    Impl& impl = *impl_;
    impl.real = real;
    impl.role = role;
    impl.name = std::string(role == Role::Writer ? "qv-history-writer-" : "qv-history-copier-") +
                std::to_string(made.fetch_add(1));
    sqlite3_vfs& vfs = impl.vfs;
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = impl.name.c_str();
    vfs.pAppData = &impl;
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
    impl.registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
}

HistoryVfs::~HistoryVfs() {
    if (impl_->registered) {
        sqlite3_vfs_unregister(&impl_->vfs);
    }
}

const char* HistoryVfs::Name() const {
    return impl_->registered ? impl_->name.c_str() : nullptr;
}
