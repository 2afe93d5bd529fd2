#pragma once

// The open-file half of an SQLite VFS shim that stands in front of another VFS: every call of
// the file passes on to the file of the VFS behind. A shim lays its own file out as
// `struct File { sqlite3_file base; ...; sqlite3_file* real(); }` with the file behind
// following it in the same allocation, takes PassThroughFile<File>::Methods() and replaces the
// calls it watches.

#include <sqlite3.h>

namespace testsupport {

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

    // Version 3 passes memory mapping on too; version 2 leaves it out, so that every change
    // of the file goes through xWrite.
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
                xShmMap,
                xShmLock,
                xShmBarrier,
                xShmUnmap,
                version >= 3 ? xFetch : nullptr,
                version >= 3 ? xUnfetch : nullptr};
    }
};

} // namespace testsupport
