/*
 * Puts an SQLite VFS in front of the default one and keeps, for each file it follows, a model of
 * what the disk is sure to hold. xOpen starts a record through track, xWrite and xTruncate add a
 * change once the real call succeeds, xSync folds the changes it covers into the synced image, and
 * xDelete drops the record. Rebuild, Syncs and Unsynced only read what was gathered. Open files
 * reach the shared State through their own pointer, the VFS functions through pAppData, and its
 * mutex guards the records and the switches that make syncs fail.
 */
#include "tests/support/PowerCutVfs.h"

#include "core/quorvane/SqlitePassThrough.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <vector>

namespace testsupport {

namespace {

constexpr std::int64_t kPage = 4096;

// A write (bytes at offset) or, with no bytes, a truncation to offset.
struct Change {
    std::int64_t offset = 0;
    std::string bytes;
    bool truncation = false;
};

struct Record {
    // Empty: never synced (missing after a cut that keeps none of its changes).
    std::optional<std::string> synced;
    std::vector<Change> changes;
};

// Works as a file does: a write past the end fills the gap with zeros. Two bytes written at offset
// 5 of a 3-byte image make it 7 bytes long, with bytes 3 and 4 zero.
void applyChange(std::string& image, const Change& change) {
    const auto at = static_cast<std::size_t>(change.offset);
    if (change.truncation) {
        image.resize(at);
        return;
    }
    if (image.size() < at + change.bytes.size()) {
        image.resize(at + change.bytes.size(), '\0');
    }
    image.replace(at, change.bytes.size(), change.bytes);
}

} // namespace

// Lives on the heap behind state_, so its address holds for SQLite and the open files. real and
// options are set before the VFS is registered and only read afterwards, outside the lock.
struct PowerCutVfs::State {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    Options options;
    mutable std::mutex mutex;
    std::map<std::string, Record> files;
    std::map<std::string, long> syncs;
    int failSyncs = 0;
    bool throwAtSync = false;
};

namespace {

using State = PowerCutVfs::State;

// base must come first, since fileOf casts the sqlite3_file pointer SQLite hands back to File. The
// real VFS's own file begins right behind this struct.
struct File {
    sqlite3_file base;
    State* state;
    // Null for a file that is not kept (temporary files).
    std::string* path;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
using PassThrough = sql::PassThroughFile<File>;

File& fileOf(sqlite3_file* f) {
    return *reinterpret_cast<File*>(f);
}

// Frees the path but leaves the record in State, so a file closed before the cut is still rebuilt.
int xClose(sqlite3_file* f) {
    File& file = fileOf(f);
    const int result = PassThrough::xClose(f);
    delete file.path;
    file.path = nullptr;
    return result;
}
int xWrite(sqlite3_file* f, const void* from, int amount, sqlite3_int64 offset) {
    File& file = fileOf(f);
    if (file.path == nullptr) {
        return PassThrough::xWrite(f, from, amount, offset);
    }
    // Under the lock, so that a sync counts exactly the changes made before it began.
    const std::lock_guard<std::mutex> lock(file.state->mutex);
    const int result = PassThrough::xWrite(f, from, amount, offset);
    if (result == SQLITE_OK) {
        file.state->files[*file.path].changes.push_back(
            Change{offset, std::string(static_cast<const char*>(from), amount), false});
    }
    return result;
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    File& file = fileOf(f);
    if (file.path == nullptr) {
        return PassThrough::xTruncate(f, size);
    }
    const std::lock_guard<std::mutex> lock(file.state->mutex);
    const int result = PassThrough::xTruncate(f, size);
    if (result == SQLITE_OK) {
        file.state->files[*file.path].changes.push_back(Change{size, {}, true});
    }
    return result;
}
// Takes the lock twice and leaves it free during the real sync, so other threads can go on
// writing. Their changes land behind the covered ones: with 3 covered and 1 added meanwhile, the
// first 3 go into the image and the last stays unsynced.
int xSync(sqlite3_file* f, int flags) {
    File& file = fileOf(f);
    if (file.path == nullptr) {
        return PassThrough::xSync(f, flags);
    }
    State& state = *file.state;
    std::size_t covered = 0;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (state.throwAtSync) {
            // Cleared before the throw, so that it happens once; a FailSyncs count still due is
            // left for the syncs after it.
            state.throwAtSync = false;
            throw std::bad_alloc();
        }
        if (state.failSyncs > 0) {
            --state.failSyncs;
            return SQLITE_IOERR_FSYNC;
        }
        // What the sync covers for certain: the changes made before it began.
        covered = state.files[*file.path].changes.size();
    }
    const int result = PassThrough::xSync(f, flags);
    if (result != SQLITE_OK) {
        return result;
    }
    const std::lock_guard<std::mutex> lock(state.mutex);
    Record& record = state.files[*file.path];
    // A first sync without changes still leaves an empty image instead of none, so from then on
    // the file exists after a cut.
    std::string image = record.synced.value_or(std::string());
    for (std::size_t n = 0; n < covered; ++n) {
        applyChange(image, record.changes[n]);
    }
    record.synced = std::move(image);
    record.changes.erase(record.changes.begin(),
                         record.changes.begin() + static_cast<std::ptrdiff_t>(covered));
    ++state.syncs[*file.path];
    return result;
}

sqlite3_io_methods methodsOfVersion(int version) {
    sqlite3_io_methods methods = PassThrough::Methods(version);
    methods.xClose = xClose;
    methods.xWrite = xWrite;
    methods.xTruncate = xTruncate;
    methods.xSync = xSync;
    return methods;
}
// Version 2 at most: memory-mapped files would change around xWrite.
const sqlite3_io_methods kWithSharedMemory = methodsOfVersion(2);
const sqlite3_io_methods kWithout = methodsOfVersion(1);

State& stateOf(sqlite3_vfs* vfs) {
    return *static_cast<State*>(vfs->pAppData);
}

// What a file held when first seen counts as synced: it was there before.
void track(State& state, const std::string& path, sqlite3_file* real) {
    const std::lock_guard<std::mutex> lock(state.mutex);
    // A reopened file keeps its record; reading it afresh would count changes that no sync covers
    // as synced.
    if (state.files.count(path) != 0) {
        return;
    }
    Record& record = state.files[path];
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) == SQLITE_OK && size > 0) {
        std::string image(static_cast<std::size_t>(size), '\0');
        if (real->pMethods->xRead(real, image.data(), static_cast<int>(size), 0) == SQLITE_OK) {
            record.synced = std::move(image);
        }
    }
}

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    State& state = stateOf(vfs);
    File& file = fileOf(f);
    // SQLite calls xClose on a file whose pMethods is set even when its open failed. Null prevents
    // that, so a real file that did set its methods has to be closed below on failure.
    file.base.pMethods = nullptr;
    file.state = &state;
    file.path = nullptr;
    const int result = state.real->xOpen(state.real, name, file.real(), flags, outFlags);
    if (result != SQLITE_OK) {
        if (file.real()->pMethods != nullptr) {
            file.real()->pMethods->xClose(file.real());
        }
        return result;
    }
    constexpr int kKept = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL;
    if (name != nullptr && (flags & kKept) != 0) {
        file.path = new std::string(name);
        track(state, *file.path, file.real());
    }
    file.base.pMethods = state.options.sharedMemory ? &kWithSharedMemory : &kWithout;
    return result;
}
int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    State& state = stateOf(vfs);
    const int result = state.real->xDelete(state.real, name, syncDir);
    // A file already absent counts as deleted. The deletion is taken to survive a cut at once,
    // whatever syncDir says, so Rebuild does not bring a deleted journal back.
    if (result == SQLITE_OK || result == SQLITE_IOERR_DELETE_NOENT) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.files.erase(name);
    }
    return result;
}

} // namespace

PowerCutVfs::PowerCutVfs(Options options) : state_(std::make_unique<State>()) {
    sqlite3_initialize();
    sqlite3_vfs* const real = sqlite3_vfs_find(nullptr);
    if (real == nullptr) {
        return;
    }
    State& state = *state_;
    state.real = real;
    state.options = options;
    sqlite3_vfs& vfs = state.vfs;
    sql::PassThroughVfs<State>::Fill(vfs, real, &state, "power-cut",
                                     static_cast<int>(sizeof(File)));
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    installed_ = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

PowerCutVfs::PowerCutVfs() : PowerCutVfs(Options{}) {}

// Connections opened through this VFS must be closed by now, since their files point to the State
// that goes away with it.
PowerCutVfs::~PowerCutVfs() {
    if (installed_) {
        sqlite3_vfs_unregister(&state_->vfs);
        sqlite3_vfs_register(state_->real, 1);
    }
}

// Holds the lock while it goes through the records, so all files show the same moment, and changes
// only copies, so one state can be rebuilt again with other losses.
int PowerCutVfs::Rebuild(const std::string& folder, const std::string& into,
                         const Loss& loss) const {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::remove_all(into, ignored);
    fs::create_directories(into, ignored);
    // Both folders are put in canonical form, so that one reached through a link still matches the
    // path SQLite opened.
    const fs::path from = fs::weakly_canonical(folder, ignored);
    // Random draws once per change, in the map's path order, so the same seed over the same
    // records keeps the same changes.
    std::mt19937 draw(loss.seed);
    int written = 0;
    const std::lock_guard<std::mutex> lock(state_->mutex);
    for (const auto& [path, record] : state_->files) {
        const fs::path file(path);
        if (fs::weakly_canonical(file.parent_path(), ignored) != from) {
            continue;
        }
        std::optional<std::string> image = record.synced;
        for (const Change& change : record.changes) {
            bool kept = false;
            switch (loss.kind) {
            case Loss::Kind::SyncedOnly:
                break;
            case Loss::Kind::AllButFirstPages:
                // Goes by where the write begins: with pages at 2, a write at 4096 is lost and one
                // at 8192 is kept.
                kept = change.truncation || change.offset >= loss.pages * kPage;
                break;
            case Loss::Kind::Random:
                kept = (draw() & 1U) != 0;
                break;
            }
            if (kept) {
                if (!image) {
                    image.emplace();
                }
                applyChange(*image, change);
            }
        }
        if (!image) {
            continue;
        }
        std::ofstream out(fs::path(into) / file.filename(), std::ios::binary | std::ios::trunc);
        out.write(image->data(), static_cast<std::streamsize>(image->size()));
        written += out.good() ? 1 : 0;
    }
    return written;
}

int PowerCutVfs::Rebuild(const std::string& folder, const std::string& into) const {
    return Rebuild(folder, into, Loss{});
}

// The counts outlive the records that xDelete drops, so the syncs of a deleted journal are still
// included.
long PowerCutVfs::Syncs(const std::string& suffix) const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    long count = 0;
    for (const auto& [path, syncs] : state_->syncs) {
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            count += syncs;
        }
    }
    return count;
}

bool PowerCutVfs::Unsynced(const std::string& suffix) const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    for (const auto& [path, record] : state_->files) {
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            !record.changes.empty()) {
            return true;
        }
    }
    return false;
}

// Sets the count rather than adding to it, so 0 calls off the failures still due.
void PowerCutVfs::FailSyncs(int n) {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->failSyncs = n;
}

void PowerCutVfs::ThrowAtNextSync() {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->throwAtSync = true;
}

} // namespace testsupport
