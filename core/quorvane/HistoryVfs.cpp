#include "core/quorvane/HistoryVfs.h"

#include "core/quorvane/SqlitePassThrough.h"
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

using PassThrough = sql::PassThroughFile<File>;

File& fileOf(sqlite3_file* file) {
    return *reinterpret_cast<File*>(file);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    const int result = PassThrough::xTruncate(f, size);
    const File& file = fileOf(f);
    if (result != SQLITE_OK || !file.log || file.owner->role != HistoryVfs::Role::Checkpointer) {
        return result;
    }
    // The emptied log is on the disk before anyone may write a new one over it.
    const int synced = PassThrough::xSync(f, SQLITE_SYNC_NORMAL);
    if (synced != SQLITE_OK) {
        VX_LOG(logging::kLogError, "The conversation history's emptied log was not synced (%d)",
               synced);
    }
    return synced;
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    if (fileOf(f).owner->role == HistoryVfs::Role::Writer && offset == kFirstLogReader &&
        n == kLogReadersAfterFirst && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) {
        // As if a reader used the log: the commit appends instead of restarting it.
        return SQLITE_BUSY;
    }
    return PassThrough::xShmLock(f, offset, n, flags);
}

// One table per version of the file behind, so that ours claims no more than it has.
sqlite3_io_methods methodsOfVersion(int version) {
    sqlite3_io_methods methods = PassThrough::Methods(version);
    methods.xTruncate = xTruncate;
    if (version >= 2) {
        methods.xShmLock = xShmLock;
    }
    return methods;
}
const sqlite3_io_methods kMethods[3] = {methodsOfVersion(1), methodsOfVersion(2),
                                        methodsOfVersion(3)};

Impl& implOf(sqlite3_vfs* vfs) {
    return *static_cast<Impl*>(vfs->pAppData);
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File& file = fileOf(f);
    file.base.pMethods = nullptr;
    file.owner = &implOf(vfs);
    file.log = (flags & SQLITE_OPEN_WAL) != 0;
    sqlite3_vfs* const real = implOf(vfs).real;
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
    sql::PassThroughVfs<Impl>::Fill(vfs, real, &impl, impl.name.c_str(),
                                    static_cast<int>(sizeof(File)));
    vfs.xOpen = xOpen;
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
