#include "core/quorvane/UnwrittenSpill.h"

#include "core/quorvane/TimeBlob.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

HistoryRow receivedRow() {
    HistoryRow row;
    row.conversation = "ab user 5";
    row.sender = "1";
    row.serverTime = EncodeTimeBlob({1, 2});
    row.localTime = EncodeTimeBlob({3, 4});
    row.type = "text/plain";
    row.data = "hi";
    row.unreadAdd = 1;
    return row;
}

HistoryRow ownEmptyRow() {
    HistoryRow row;
    row.conversation = "ab group 9";
    return row;
}

HistoryRow numbered(int n) {
    HistoryRow row = receivedRow();
    row.data = std::to_string(n);
    return row;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

TEST(UnwrittenSpillFormat, RowsAreFramedByteForByte) {
    const std::string expected =
        // Magic, version 1, generation 7, none written yet.
        "QVUNWRIT" + bytes({1, 0, 0, 0}) + bytes({7, 0, 0, 0, 0, 0, 0, 0}) +
        bytes({0, 0, 0, 0, 0, 0, 0, 0}) +
        // A received private message: length 66, CRC-32, then its fields.
        bytes({66, 0, 0, 0}) + bytes({0x5e, 0x2d, 0x49, 0x6f}) + bytes({9, 0}) + "ab user 5" +
        bytes({1, 1, 0}) + "1" + bytes({1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}) +
        bytes({3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}) + bytes({10, 0}) + "text/plain" +
        bytes({2, 0, 0, 0}) + "hi" + bytes({1}) +
        // The user's own empty message in a group: a NULL sender, empty type and data.
        bytes({52, 0, 0, 0}) + bytes({0x80, 0xed, 0x0c, 0xfa}) + bytes({10, 0}) + "ab group 9" +
        bytes({0}) + std::string(32, '\0') + bytes({0, 0, 0, 0, 0, 0, 0});
    const std::vector<HistoryRow> rows{receivedRow(), ownEmptyRow()};
    EXPECT_EQ(UnwrittenSpill::Encode(7, rows), expected);

    const std::optional<UnwrittenSpill::Contents> decoded = UnwrittenSpill::Decode(expected);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->generation, 7U);
    EXPECT_EQ(decoded->rows, rows);
    EXPECT_FALSE(decoded->damaged);
}

// A file cut or damaged in its last record (the machine stopped in the middle of a write)
// gives every row before that record; a file that is not ours gives nothing.
TEST(UnwrittenSpillFormat, ADamagedLastRecordIsDroppedAndTheRowsBeforeItAreRead) {
    const std::vector<HistoryRow> rows{numbered(0), numbered(1), numbered(2)};
    const std::string whole = UnwrittenSpill::Encode(3, rows);
    const std::size_t lastRecord = whole.size() - (8 + 66 - 1);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = whole;
    flipped[whole.size() - 3] ^= 0x20;
    std::string longer = whole;
    longer[lastRecord] = 100; // a length past the end of the file
    const std::vector<Case> cases{
        {"cut in the payload", whole.substr(0, whole.size() - 5)},
        {"cut in the frame", whole.substr(0, lastRecord + 3)},
        {"a changed byte", flipped},
        {"a length past the end", longer},
    };
    for (const Case& c : cases) {
        const std::optional<UnwrittenSpill::Contents> decoded = UnwrittenSpill::Decode(c.bytes);
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_TRUE(decoded->damaged) << c.what;
        EXPECT_EQ(decoded->rows, std::vector<HistoryRow>(rows.begin(), rows.begin() + 2)) << c.what;
    }
    std::string version = whole;
    version[8] = 2;
    // Rows that the history has already, counted in the header, are not read.
    std::string marked = whole;
    marked[20] = 2;
    const std::optional<UnwrittenSpill::Contents> rest = UnwrittenSpill::Decode(marked);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->rows, std::vector<HistoryRow>{numbered(2)});
    for (const std::string& foreign :
         {std::string("QVUNWRIT"), std::string("SQLite format 3") + std::string(20, '\0'),
          version}) {
        EXPECT_FALSE(UnwrittenSpill::Decode(foreign));
    }
}

// The file goes to the first folder that takes it; a later write in a better folder takes
// the copy out of the other, and of two copies the newer is read.
TEST(UnwrittenSpillFolders, TheFirstFolderThatTakesTheFileHoldsItAlone) {
    const qvtest::TempFolder root("qv-spill");
    const std::string history = root.path() + "/history";
    const std::string state = root.path() + "/state";
    // A file where the history's folder should be: nothing can be written there.
    writeFile(history, "in the way");
    UnwrittenSpill spill({history, state});
    ASSERT_TRUE(spill.Save({numbered(0)}));
    EXPECT_EQ(spill.Holder(), state + "/");
    ASSERT_TRUE(exists(state + "/conversations.unwritten"));

    ASSERT_EQ(::unlink(history.c_str()), 0);
    ASSERT_TRUE(spill.Save({numbered(0), numbered(1)}));
    EXPECT_EQ(spill.Holder(), history + "/");
    EXPECT_FALSE(exists(state + "/conversations.unwritten"));
    EXPECT_FALSE(exists(history + "/conversations.unwritten.new"));

    // An older copy left behind in the other folder (a move cut short) is not read.
    ASSERT_EQ(::mkdir(state.c_str(), 0700) == 0 || errno == EEXIST, true);
    writeFile(state + "/conversations.unwritten", UnwrittenSpill::Encode(1, {numbered(9)}));
    ASSERT_EQ(::chmod((state + "/conversations.unwritten").c_str(), 0600), 0);
    UnwrittenSpill later({history, state});
    const UnwrittenSpill::Contents loaded = later.Load();
    EXPECT_EQ(loaded.rows, (std::vector<HistoryRow>{numbered(0), numbered(1)}));
    // The first rows are marked written in place, in a file of this run or of an earlier one.
    {
        UnwrittenSpill marking({history});
        ASSERT_TRUE(marking.Save({numbered(0), numbered(1), numbered(2)}));
        ASSERT_TRUE(marking.MarkWritten(1));
        UnwrittenSpill again({history});
        EXPECT_EQ(again.Load().rows, (std::vector<HistoryRow>{numbered(1), numbered(2)}));
        ASSERT_TRUE(again.MarkWritten(1));
        EXPECT_EQ(UnwrittenSpill({history}).Load().rows, std::vector<HistoryRow>{numbered(2)});
    }

    // Nothing left to keep: no file anywhere.
    ASSERT_TRUE(later.Save({}));
    EXPECT_FALSE(exists(history + "/conversations.unwritten"));
    EXPECT_FALSE(exists(state + "/conversations.unwritten"));
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A new waiting row is added at the end of the file that is there, the rows before it left
// as they are, whether this run wrote the file or an earlier run (an earlier version) did; a
// record cut short by a crash in the middle of an append is written over by the next.
TEST(UnwrittenSpillAppend, RowsAreAddedToTheFileInPlace) {
    const qvtest::TempFolder root("qv-spill-append");
    const std::string path = root.path() + "/conversations.unwritten";
    // As an earlier version left it, with its first row marked written.
    const std::string earlier = UnwrittenSpill::Encode(5, {numbered(0), numbered(1)}, 1);
    writeFile(path, earlier);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const ino_t inode = inodeOf(path);

    UnwrittenSpill spill({root.path()});
    EXPECT_EQ(spill.Load().rows, std::vector<HistoryRow>{numbered(1)});
    ASSERT_TRUE(spill.Append({numbered(2)}));
    ASSERT_TRUE(spill.Append({numbered(3), numbered(4)}));
    EXPECT_EQ(inodeOf(path), inode) << "the file was replaced";
    const std::string now = readFile(path);
    EXPECT_EQ(now, earlier + UnwrittenSpill::EncodeRecords({numbered(2)}) +
                       UnwrittenSpill::EncodeRecords({numbered(3), numbered(4)}));

    // A crash in the middle of the next append.
    writeFile(path, now + UnwrittenSpill::EncodeRecords({numbered(5)}).substr(0, 20));
    UnwrittenSpill after({root.path()});
    const UnwrittenSpill::Contents cut = after.Load();
    EXPECT_TRUE(cut.damaged);
    EXPECT_EQ(cut.rows.size(), 4U);
    ASSERT_TRUE(after.Append({numbered(6)}));
    const std::optional<UnwrittenSpill::Contents> whole = UnwrittenSpill::Decode(readFile(path));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->damaged);
    EXPECT_EQ(whole->rows, (std::vector<HistoryRow>{numbered(1), numbered(2), numbered(3),
                                                    numbered(4), numbered(6)}));
    EXPECT_EQ(inodeOf(path), inode);

    // Without a file the first rows make one.
    UnwrittenSpill fresh({root.path() + "/new"});
    ASSERT_TRUE(fresh.Append({numbered(7)}));
    EXPECT_EQ(UnwrittenSpill({root.path() + "/new"}).Load().rows,
              std::vector<HistoryRow>{numbered(7)});
}

// The file is read up to a bound and never grown past it.
TEST(UnwrittenSpillAppend, TheFileIsReadAndGrownUpToItsBoundOnly) {
    const qvtest::TempFolder root("qv-spill-bound");
    const std::string path = root.path() + "/conversations.unwritten";
    const std::string header = UnwrittenSpill::Encode(1, {});
    const std::size_t record = UnwrittenSpill::EncodeRecords({numbered(0)}).size();
    const std::uint64_t bound = header.size() + 3 * record;
    UnwrittenSpill writer({root.path()}, bound + record);
    ASSERT_TRUE(writer.Save({numbered(0), numbered(1), numbered(2), numbered(3)}));
    EXPECT_FALSE(writer.Append({numbered(4)}));

    UnwrittenSpill reader({root.path()}, bound);
    const UnwrittenSpill::Contents read = reader.Load();
    EXPECT_EQ(read.rows, (std::vector<HistoryRow>{numbered(0), numbered(1), numbered(2)}));
    EXPECT_TRUE(read.damaged);
}

// Each open of the folder or of the file (not the first one only) refuses what someone else
// could have put there or could read: the file is neither read, nor written through, nor
// made readable to another user.
TEST(UnwrittenSpillSafety, UnsafeFilesAndFoldersAreRefusedAtEveryOpen) {
    const qvtest::TempFolder root("qv-spill-unsafe");
    const std::string victim = root.path() + "/victim";
    const std::string nobody = root.path() + "/nobody";
    writeFile(victim, "keep me");
    writeFile(nobody, UnwrittenSpill::Encode(1, {numbered(8)}));
    ASSERT_EQ(::chmod(nobody.c_str(), 0600), 0);
    const uid_t other = 65534;
    const bool canChown = ::chown(nobody.c_str(), other, other) == 0;
    const std::string ours = UnwrittenSpill::Encode(1, {numbered(9)});

    struct Case {
        const char* what;
        // Puts something in the file's place in `folder`.
        std::function<void(const std::string& folder)> make;
    };
    const auto file = [](const std::string& folder) { return folder + "/conversations.unwritten"; };
    std::vector<Case> cases{
        {"a link to another file",
         [&](const std::string& folder) {
             ASSERT_EQ(::symlink(victim.c_str(), file(folder).c_str()), 0);
         }},
        {"a link to /dev/zero",
         [&](const std::string& folder) {
             ASSERT_EQ(::symlink("/dev/zero", file(folder).c_str()), 0);
         }},
        {"a pipe",
         [&](const std::string& folder) { ASSERT_EQ(::mkfifo(file(folder).c_str(), 0600), 0); }},
        {"a file others may read and write",
         [&](const std::string& folder) {
             writeFile(file(folder), ours);
             ASSERT_EQ(::chmod(file(folder).c_str(), 0666), 0);
         }},
        {"a second name of another file",
         [&](const std::string& folder) {
             const std::string twin = folder + "/twin";
             writeFile(twin, ours);
             ASSERT_EQ(::chmod(twin.c_str(), 0600), 0);
             ASSERT_EQ(::link(twin.c_str(), file(folder).c_str()), 0);
         }},
    };
    if (canChown) {
        cases.push_back({"a file of another user", [&](const std::string& folder) {
                             ASSERT_EQ(::rename(nobody.c_str(), file(folder).c_str()), 0);
                         }});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = root.path() + "/case" + std::to_string(n++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // A file of this run's first, replaced between two opens.
        UnwrittenSpill spill({folder});
        ASSERT_TRUE(spill.Save({numbered(0)}));
        ASSERT_EQ(::unlink(file(folder).c_str()), 0);
        c.make(folder);
        EXPECT_FALSE(spill.Append({numbered(1)}));
        EXPECT_FALSE(spill.MarkWritten(1));
        // A later start reads nothing from it, and does not wait on it.
        UnwrittenSpill later({folder});
        EXPECT_TRUE(later.Load().rows.empty());
        EXPECT_EQ(later.Holder(), "");
        EXPECT_EQ(readFile(victim), "keep me");
        // A new file takes its place; what it pointed at is untouched.
        ASSERT_TRUE(later.Save({numbered(2)}));
        EXPECT_EQ(UnwrittenSpill({folder}).Load().rows, std::vector<HistoryRow>{numbered(2)});
        struct stat info {};
        ASSERT_EQ(::lstat(file(folder).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0U);
        EXPECT_EQ(readFile(victim), "keep me");
    }

    // Folders: a link to a folder, one open to others, one of another user.
    const std::string real = root.path() + "/real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    writeFile(real + "/conversations.unwritten", ours);
    ASSERT_EQ(::chmod((real + "/conversations.unwritten").c_str(), 0600), 0);
    const std::string linked = root.path() + "/linked";
    ASSERT_EQ(::symlink(real.c_str(), linked.c_str()), 0);
    const std::string open = root.path() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    writeFile(open + "/conversations.unwritten", ours);
    ASSERT_EQ(::chmod((open + "/conversations.unwritten").c_str(), 0600), 0);
    std::vector<std::string> folders{linked, open};
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    if (canChown) {
        const std::string theirs = root.path() + "/theirs";
        ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
        writeFile(theirs + "/conversations.unwritten", ours);
        ASSERT_EQ(::chmod((theirs + "/conversations.unwritten").c_str(), 0600), 0);
        ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
        folders.push_back(theirs);
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        UnwrittenSpill spill({folder});
        EXPECT_TRUE(spill.Load().rows.empty());
        EXPECT_FALSE(spill.Save({numbered(3)}));
        EXPECT_FALSE(spill.Append({numbered(3)}));
    }
    EXPECT_EQ(readFile(real + "/conversations.unwritten"), ours);
}

// The second place is the user's state (or cache) folder, only where it is on another file
// system than the history's and not one in memory, under a name made of the history's id (or,
// without one, of its path): a history elsewhere (another configuration) neither reads nor
// removes that file, and a history that moves keeps it.
TEST(UnwrittenSpillFolders, TheSecondPlaceLastsAndBelongsToOneHistory) {
    struct stat shm {};
    struct stat disk {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/var/tmp", &disk) != 0 ||
        shm.st_dev == disk.st_dev) {
        GTEST_SKIP() << "needs /dev/shm and /var/tmp on two file systems";
    }
    // The histories where the disk is full: in memory here, which only this test does.
    const qvtest::TempFolder histories("qv-spill-histories");
    const std::string memory = "/dev/shm/qv-spill-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(memory.c_str(), 0700), 0);
    const std::string a = memory + "/a";
    const std::string b = memory + "/b";
    char lasting[] = "/var/tmp/qv-spill-root-XXXXXX";
    ASSERT_NE(::mkdtemp(lasting), nullptr);
    platform::Paths::SetRootOverride(lasting);
    const std::string state = platform::Paths::Folder(platform::Paths::Kind::State);

    const std::vector<UnwrittenSpill::Place> placesA = UnwrittenSpill::PlacesFor(a, true);
    const std::vector<UnwrittenSpill::Place> placesB = UnwrittenSpill::PlacesFor(b, true);
    ASSERT_EQ(placesA.size(), 2U);
    EXPECT_EQ(placesA[0], UnwrittenSpill::Place(a + "/"));
    EXPECT_EQ(placesA[1].folder, state);
    ASSERT_EQ(placesB.size(), 2U);
    EXPECT_NE(placesA[1].name, placesB[1].name);
    EXPECT_EQ(UnwrittenSpill::PlacesFor(a, false), std::vector<UnwrittenSpill::Place>{a + "/"});

    // A's history folder cannot take the file: it goes to the state folder, for A alone.
    writeFile(a, "in the way");
    UnwrittenSpill spillA(placesA);
    ASSERT_TRUE(spillA.Save({numbered(0)}));
    EXPECT_EQ(spillA.Holder(), state);
    UnwrittenSpill spillB(placesB);
    EXPECT_TRUE(spillB.Load().rows.empty());
    ASSERT_TRUE(spillB.Save({}));
    EXPECT_EQ(UnwrittenSpill(placesA).Load().rows, std::vector<HistoryRow>{numbered(0)});

    // Named by the history's id, the file no longer depends on the folder's path; one that
    // an earlier version named after the path is read, and goes once the file is written.
    const std::string id(32, 'a');
    const std::vector<UnwrittenSpill::Place> byId = UnwrittenSpill::PlacesFor(a, true, id);
    ASSERT_EQ(byId.size(), 3U);
    EXPECT_EQ(byId[1], UnwrittenSpill::Place(state, UnwrittenSpill::NameForId(id)));
    EXPECT_EQ(byId[2], placesA[1]);
    EXPECT_EQ(UnwrittenSpill::PlacesFor(b, true, id)[1], byId[1]);
    UnwrittenSpill named(byId);
    EXPECT_EQ(named.Load().rows, std::vector<HistoryRow>{numbered(0)});
    ASSERT_TRUE(named.Save({numbered(0), numbered(1)}));
    EXPECT_TRUE(UnwrittenSpill(placesA).Load().rows.empty());
    EXPECT_EQ(UnwrittenSpill(UnwrittenSpill::PlacesFor(b, true, id)).Load().rows,
              (std::vector<HistoryRow>{numbered(0), numbered(1)}));

    // A state folder in memory, or on the history's own file system, is no second place.
    platform::Paths::SetRootOverride(memory + "/root");
    EXPECT_EQ(UnwrittenSpill::PlacesFor(a, true).size(), 1U);
    platform::Paths::SetRootOverride(lasting);
    EXPECT_EQ(UnwrittenSpill::PlacesFor(std::string(lasting) + "/history", true).size(), 1U);
    platform::Paths::SetRootOverride({});
    std::filesystem::remove_all(memory);
    std::filesystem::remove_all(lasting);
}

} // namespace
