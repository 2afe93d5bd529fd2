// The order of the start-up replay against a power cut: the history's writes and syncs pass
// through a recording SQLite file system, the spill file's removals and replacements through
// recording wrappers of unlinkat and renameat; whenever the spill file goes or is replaced,
// every write of the history must be synchronised already, or a power cut at that moment
// loses the rows that the file handed over.

#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationWriter.h"
#include "core/quorvane/SqlitePassThrough.h"
#include "core/quorvane/UnwrittenSpill.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/core/ConversationFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Recorder {
    std::mutex mutex;
    bool on = false;
    // History files with writes that no sync has covered yet.
    std::map<std::string, bool> unsynced;
    int spillChanges = 0;
    std::vector<std::string> unsafeChanges;
};

Recorder& recorder() {
    static Recorder instance;
    return instance;
}

bool isSpill(const char* path) {
    const std::string name = path != nullptr ? path : "";
    return name.find(".unwritten") != std::string::npos && name.find(".new") == std::string::npos;
}

void spillChanged(const char* path) {
    Recorder& r = recorder();
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.on || !isSpill(path)) {
        return;
    }
    ++r.spillChanges;
    for (const auto& [file, dirty] : r.unsynced) {
        if (dirty) {
            r.unsafeChanges.push_back(std::string(path) + " changed before " + file +
                                      " was synchronised");
        }
    }
}

// A file of the recording file system: the real one follows it in memory.
struct RecordedFile {
    sqlite3_file base;
    std::string* path;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_vfs* realVfs = nullptr;

void mark(RecordedFile* file, bool dirty) {
    Recorder& r = recorder();
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (r.on) {
        r.unsynced[*file->path] = dirty;
    }
}

RecordedFile* recorded(sqlite3_file* file) {
    return reinterpret_cast<RecordedFile*>(file);
}

int xClose(sqlite3_file* f) {
    RecordedFile* const file = recorded(f);
    const int rc = file->real()->pMethods != nullptr ? file->real()->pMethods->xClose(file->real())
                                                     : SQLITE_OK;
    delete file->path;
    return rc;
}
using PassThrough = sql::PassThroughFile<RecordedFile>;

int xWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
    mark(recorded(f), true);
    return PassThrough::xWrite(f, in, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    mark(recorded(f), true);
    return PassThrough::xTruncate(f, size);
}
int xSync(sqlite3_file* f, int flags) {
    const int rc = PassThrough::xSync(f, flags);
    if (rc == SQLITE_OK) {
        mark(recorded(f), false);
    }
    return rc;
}

// Version 2: no memory mapping, which would write around xWrite.
const sqlite3_io_methods kMethods = [] {
    sqlite3_io_methods methods = PassThrough::Methods(2);
    methods.xClose = xClose;
    methods.xWrite = xWrite;
    methods.xTruncate = xTruncate;
    methods.xSync = xSync;
    return methods;
}();

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    RecordedFile* const file = recorded(f);
    file->base.pMethods = nullptr;
    std::memset(file->real(), 0, static_cast<std::size_t>(realVfs->szOsFile));
    const int rc = realVfs->xOpen(realVfs, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        return rc;
    }
    file->path = new std::string(name != nullptr ? name : "");
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}

sqlite3_vfs recordingVfs() {
    realVfs = sqlite3_vfs_find(nullptr);
    sqlite3_vfs vfs = *realVfs;
    vfs.zName = "qv-recording";
    vfs.szOsFile = static_cast<int>(sizeof(RecordedFile)) + realVfs->szOsFile;
    vfs.xOpen = xOpen;
    return vfs;
}

} // namespace

// The wrappers: the spill file is removed and replaced through these (and the older
// calls, so that a run without the dir-relative ones is recorded too).
extern "C" int unlinkat(int folder, const char* path, int flags) noexcept {
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int)>(::dlsym(RTLD_NEXT, "unlinkat"));
    spillChanged(path);
    return real(folder, path, flags);
}

extern "C" int renameat(int from, const char* oldPath, int to, const char* newPath) noexcept {
    static const auto real = reinterpret_cast<int (*)(int, const char*, int, const char*)>(
        ::dlsym(RTLD_NEXT, "renameat"));
    spillChanged(newPath);
    return real(from, oldPath, to, newPath);
}

extern "C" int unlink(const char* path) noexcept {
    static const auto real = reinterpret_cast<int (*)(const char*)>(::dlsym(RTLD_NEXT, "unlink"));
    spillChanged(path);
    return real(path);
}

extern "C" int rename(const char* oldPath, const char* newPath) noexcept {
    static const auto real =
        reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    spillChanged(newPath);
    return real(oldPath, newPath);
}

namespace {

using ::testing::ElementsAre;

class ConversationSpillPowerCutTest : public qvtest::ConversationFixture {
protected:
    std::string table() { return myHash() + " user " + std::to_string(contact(7)->id); }
    std::string spillPath() const { return databaseFolder() + "/" + UnwrittenSpill::kFileName; }
    std::vector<std::string> rows() {
        std::vector<std::string> payloads;
        for (const qvtest::Row& row : query("SELECT data FROM `" + table() + "` ORDER BY rowid")) {
            payloads.push_back(row[0].value_or("NULL"));
        }
        return payloads;
    }
    void received(const std::string& text) {
        Q::Message* const message =
            receivedMessage(contact(7), me(), "text/plain", text, qvtest::at(1));
        ConversationStore::Instance()->WriteMessage(message);
        message->release();
    }
};

// A previous run left two messages in the spill file, and a third that the history has. The
// start writes the two, and removes the file only once the history holds them on the disk.
TEST_F(ConversationSpillPowerCutTest, TheReplaySynchronisesTheHistoryBeforeTheFileGoes) {
    received("0");
    const std::optional<ConversationName> name = ConversationName::FromText(table());
    ASSERT_TRUE(name);
    std::vector<HistoryRow> kept = ConversationWriter::NewestRows(*name, 1);
    ASSERT_EQ(kept.size(), 1U);
    kept[0].unreadAdd = 1;
    for (const char* const text : {"1", "2"}) {
        HistoryRow row = kept[0];
        row.data = text;
        kept.push_back(row);
    }
    endConversations();
    {
        std::ofstream file(spillPath(), std::ios::binary);
        file << UnwrittenSpill::Encode(3, kept);
    }
    ASSERT_EQ(::chmod(spillPath().c_str(), 0600), 0);

    static sqlite3_vfs vfs = recordingVfs();
    ASSERT_EQ(sqlite3_vfs_register(&vfs, 1), SQLITE_OK);
    {
        const std::lock_guard<std::mutex> lock(recorder().mutex);
        recorder().on = true;
    }
    startConversations();
    ConversationStore::Instance()->Unwritten().Settle();
    {
        const std::lock_guard<std::mutex> lock(recorder().mutex);
        recorder().on = false;
    }
    endConversations();
    sqlite3_vfs_unregister(&vfs);
    startConversations();

    EXPECT_NE(::access(spillPath().c_str(), F_OK), 0);
    EXPECT_THAT(rows(), ElementsAre("0", "1", "2"));
    const std::lock_guard<std::mutex> lock(recorder().mutex);
    EXPECT_GE(recorder().spillChanges, 1);
    EXPECT_THAT(recorder().unsafeChanges, ElementsAre());
}

} // namespace
