#pragma once

// The calls of an SQLite VFS shim that stands in front of another VFS and passes on to it.
//
// The file half: a shim lays its own file out as
// `struct File { sqlite3_file base; ...; sqlite3_file* real(); }` with the file behind
// following it in the same allocation, takes PassThroughFile<File>::Methods(version) and
// replaces the calls it watches.
//
// The VFS half: a shim points pAppData at its own state, which holds the VFS behind as
// `sqlite3_vfs* real`, and takes PassThroughVfs<State>::Fill, which sets every call but xOpen.

#include <sqlite3.h>

namespace sql {

template <typename File>
struct PassThroughFile {
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real(); }

    static int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int xRead(sqlite3_file* f, void* into, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), into, amount, offset);
    }
    static int xWrite(sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xWrite(real(f), from, amount, offset);
    }
    static int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int xSync(sqlite3_file* f, int flags) {
        return real(f)->pMethods->xSync(real(f), flags);
    }
    static int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
    }
    static int xLock(sqlite3_file* f, int level) {
        return real(f)->pMethods->xLock(real(f), level);
    }
    static int xUnlock(sqlite3_file* f, int level) {
        return real(f)->pMethods->xUnlock(real(f), level);
    }
    static int xCheckReservedLock(sqlite3_file* f, int* out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int xFileControl(sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int xDeviceCharacteristics(sqlite3_file* f) {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    }
    static int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    }
    static int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int xShmUnmap(sqlite3_file* f, int deleteFlag) {
        return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
    }
    static int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    }
    static int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return real(f)->pMethods->xUnfetch(real(f), offset, page);
    }

    // The calls of the given version and no more: version 1 leaves shared memory out (a file
    // without it cannot hold a write-ahead log, and SQLite must see that); version 2 leaves
    // memory mapping out, so that every change of the file goes through xWrite.
    static sqlite3_io_methods Methods(int version = 3) {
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
};

template <typename State>
struct PassThroughVfs {
    static sqlite3_vfs* real(sqlite3_vfs* vfs) { return static_cast<State*>(vfs->pAppData)->real; }

    static int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
        return real(vfs)->xDelete(real(vfs), name, syncDir);
    }
    static int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
        return real(vfs)->xAccess(real(vfs), name, flags, out);
    }
    static int xFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
        return real(vfs)->xFullPathname(real(vfs), name, size, out);
    }
    static void* xDlOpen(sqlite3_vfs* vfs, const char* name) {
        return real(vfs)->xDlOpen(real(vfs), name);
    }
    static void xDlError(sqlite3_vfs* vfs, int size, char* out) {
        real(vfs)->xDlError(real(vfs), size, out);
    }
    static void (*xDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
        return real(vfs)->xDlSym(real(vfs), handle, symbol);
    }
    static void xDlClose(sqlite3_vfs* vfs, void* handle) { real(vfs)->xDlClose(real(vfs), handle); }
    static int xRandomness(sqlite3_vfs* vfs, int size, char* out) {
        return real(vfs)->xRandomness(real(vfs), size, out);
    }
    static int xSleep(sqlite3_vfs* vfs, int micros) { return real(vfs)->xSleep(real(vfs), micros); }
    static int xCurrentTime(sqlite3_vfs* vfs, double* out) {
        return real(vfs)->xCurrentTime(real(vfs), out);
    }
    static int xGetLastError(sqlite3_vfs* vfs, int size, char* out) {
        return real(vfs)->xGetLastError(real(vfs), size, out);
    }
    static int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
        sqlite3_vfs* const behind = real(vfs);
        if (behind->iVersion >= 2 && behind->xCurrentTimeInt64 != nullptr) {
            return behind->xCurrentTimeInt64(behind, out);
        }
        double days = 0;
        const int result = behind->xCurrentTime(behind, &days);
        *out = static_cast<sqlite3_int64>(days * 86400000.0);
        return result;
    }

    // A version 2 VFS named `name` in front of `behind`, for files of `fileSize` bytes ahead
    // of the file behind: every call but xOpen passes on.
    static void Fill(sqlite3_vfs& vfs, sqlite3_vfs* behind, State* state, const char* name,
                     int fileSize) {
        vfs.iVersion = 2;
        vfs.szOsFile = fileSize + behind->szOsFile;
        vfs.mxPathname = behind->mxPathname;
        vfs.zName = name;
        vfs.pAppData = state;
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
    }
};

} // namespace sql
