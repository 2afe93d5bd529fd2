#include "core/quorvane/UnwrittenSpill.h"

#include "core/quorvane/TimeBlob.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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
    const std::string runtime = root.path() + "/runtime";
    // A file where the history's folder should be: nothing can be written there.
    writeFile(history, "in the way");
    UnwrittenSpill spill({history, runtime});
    ASSERT_TRUE(spill.Save({numbered(0)}));
    EXPECT_EQ(spill.Holder(), runtime + "/");
    ASSERT_TRUE(exists(runtime + "/conversations.unwritten"));

    ASSERT_EQ(::unlink(history.c_str()), 0);
    ASSERT_TRUE(spill.Save({numbered(0), numbered(1)}));
    EXPECT_EQ(spill.Holder(), history + "/");
    EXPECT_FALSE(exists(runtime + "/conversations.unwritten"));
    EXPECT_FALSE(exists(history + "/conversations.unwritten.new"));

    // An older copy left behind in the other folder (a move cut short) is not read.
    writeFile(runtime + "/conversations.unwritten", UnwrittenSpill::Encode(1, {numbered(9)}));
    UnwrittenSpill later({history, runtime});
    const UnwrittenSpill::Contents loaded = later.Load();
    EXPECT_EQ(loaded.rows, (std::vector<HistoryRow>{numbered(0), numbered(1)}));
    // Where the file cannot be written anew, its first rows are marked written in place.
    {
        UnwrittenSpill marking({history});
        ASSERT_TRUE(marking.Save({numbered(0), numbered(1), numbered(2)}));
        ASSERT_TRUE(marking.MarkWritten(1));
        ASSERT_TRUE(marking.MarkWritten(1));
        EXPECT_EQ(UnwrittenSpill({history}).Load().rows, std::vector<HistoryRow>{numbered(2)});
    }

    // Nothing left to keep: no file anywhere.
    ASSERT_TRUE(later.Save({}));
    EXPECT_FALSE(exists(history + "/conversations.unwritten"));
    EXPECT_FALSE(exists(runtime + "/conversations.unwritten"));
}

// Without a runtime folder (a console or container session) the second place is the user's
// own folder in the temporary folder; one that another user could reach is not used.
TEST(UnwrittenSpillFolders, WithoutARuntimeFolderTheUsersPrivateTemporaryFolderIsTheSecond) {
    const qvtest::TempFolder root("qv-spill-tmp");
    const std::string runtime =
        std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", root.path().c_str(), 1);
    const std::string mine = root.path() + "/quorvane-" + std::to_string(::getuid()) + "/";

    EXPECT_EQ(UnwrittenSpill::FoldersFor("/history", true),
              (std::vector<std::string>{"/history/", mine}));
    struct stat status {};
    ASSERT_EQ(::lstat(mine.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Opened to others since: no longer a place for the user's messages.
    ASSERT_EQ(::chmod(mine.c_str(), 0777), 0);
    EXPECT_EQ(UnwrittenSpill::FoldersFor("/history", true), std::vector<std::string>{"/history/"});
    // Tests' own histories never reach past their folder.
    EXPECT_EQ(UnwrittenSpill::FoldersFor("/history", false), std::vector<std::string>{"/history/"});

    runtime.empty() ? ::unsetenv("XDG_RUNTIME_DIR")
                    : ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    tmpdir.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", tmpdir.c_str(), 1);
}

} // namespace
