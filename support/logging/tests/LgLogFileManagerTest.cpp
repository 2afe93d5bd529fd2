/*
 * Checks which files the manager takes for log files, where it keeps them, how it orders them and
 * which it deletes, and how a file carries its archived mark. The manager recognizes files by
 * name, sorts them by age and deletes from the old end, sparing a file in use. Its limit takes
 * effect on the logging queue, so the tests pass an empty block through that queue before they
 * look at the folder. The mark is an extended attribute, or part of the file name where attributes
 * are refused.
 */
#include "LoggingTestSupport.h"

#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogFileInfo.h"
#include "support/logging/LgLogFileManagerDefault.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace {

using ::testing::ElementsAre;

TEST(LgLogFileManagerDefault, TellsLogFilesByTheirNames) {
    struct Case {
        const char* name;
        bool expected;
    };
    // "log-" and six upper-case hexadecimal digits are required, and what follows them is free.
    // That keeps files recognizable once ".archived" has been put into the name. The refused names
    // have lower-case digits, a "g", five digits, or a wrong beginning.
    const Case cases[] = {
        {"log-0A1B2C.txt", true},  {"log-FFFFFF", true},      {"log-ABCDEF.archived.txt", true},
        {"log-abcdef.txt", false}, {"log-ABCDEg.txt", false}, {"log-ABCDE", false},
        {"Log-ABCDEF.txt", false}, {"xlog-ABCDEF", false},    {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LgLogFileManagerDefault::isLogFile(c.name), c.expected) << c.name;
    }
    // The identifier is generated, so one sample would prove little; fifty are tried.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(std::regex_match(LgLogFileManagerDefault::generateShortUUID(),
                                     std::regex("[0-9A-F]{6}")));
    }
}

TEST(LgLogFileManagerDefault, DefaultFolderIsTheApplicationsStateFolder) {
    const qvtest::ScopedEnvironmentVariable state("XDG_STATE_HOME");
    const qvtest::ScopedEnvironmentVariable home("HOME");
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(LgLogFileManagerDefault::defaultLogsDirectory(), "/var/state/quorvane/log");
    setenv("XDG_STATE_HOME", "relative/state", 1); // not absolute: ignored
    EXPECT_EQ(LgLogFileManagerDefault::defaultLogsDirectory(),
              "/home/someone/.local/state/quorvane/log");
    // An unset variable leads to the same folder under HOME as a relative one.
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(LgLogFileManagerDefault::defaultLogsDirectory(),
              "/home/someone/.local/state/quorvane/log");
}

TEST(LgLogFileManagerDefault, CreatesItsFolderAndListsNewestFirst) {
    const logtest::TempFolder folder;
    const std::string logs = folder.path() + "/deep/er/logs";
    auto manager = std::make_shared<LgLogFileManagerDefault>(logs);
    EXPECT_EQ(manager->logsDirectory(), logs);
    // The order of creation differs from the order of the names, so the expected 2, 1, 3 can come
    // from the age alone and not from sorting by name.
    for (const char* name : {"log-000003.txt", "log-000001.txt", "log-000002.txt"}) {
        logtest::createFileAfterPrevious(logs + "/" + name);
    }
    // The newest file of all, yet missing from the lists below, because its name is not a log
    // name.
    logtest::createFileAfterPrevious(logs + "/other.txt");
    EXPECT_THAT(manager->sortedLogFileNames(),
                ElementsAre("log-000002.txt", "log-000001.txt", "log-000003.txt"));
    EXPECT_THAT(
        manager->sortedLogFilePaths(),
        ElementsAre(logs + "/log-000002.txt", logs + "/log-000001.txt", logs + "/log-000003.txt"));
    EXPECT_THAT(manager->unsortedLogFileNames(), ::testing::SizeIs(3));
}

class DeleteOldLogFilesTest : public ::testing::Test {
protected:
    // Nine archived files, oldest first, then (optionally) one in use.
    void makeFiles(bool withFileInUse) {
        for (int i = 0; i < 9; ++i) {
            const std::string path = folder.path() + "/log-00000" + std::to_string(i) + ".txt";
            logtest::createFileAfterPrevious(path);
            LgLogFileInfo(path).setIsArchived(true);
        }
        if (withFileInUse) {
            // Left without the archived mark, which is what makes it the file in use.
            logtest::createFileAfterPrevious(folder.path() + "/log-0000FF.txt");
        }
    }

    logtest::TempFolder folder;
    std::shared_ptr<LgLogFileManagerDefault> manager =
        std::make_shared<LgLogFileManagerDefault>(folder.path());
};

TEST_F(DeleteOldLogFilesTest, KeepsTheFileInUseAndTheNewestArchivedOnes) {
    makeFiles(true);
    manager->setMaximumNumberOfLogFiles(3); // queued on the logging queue
    // The queue runs its blocks in order, so when this empty one has run, the deletion queued
    // before it is done.
    LgLog::loggingQueue().sync([] {});
    // The limit of 3 covers archived files; the file in use is kept on top of them, which leaves
    // four.
    EXPECT_THAT(folder.fileNames(), ElementsAre("log-000006.txt", "log-000007.txt",
                                                "log-000008.txt", "log-0000FF.txt"));
}

TEST_F(DeleteOldLogFilesTest, WithoutAFileInUseEveryFileCounts) {
    makeFiles(false);
    manager->setMaximumNumberOfLogFiles(2);
    LgLog::loggingQueue().sync([] {});
    // The newest file is archived here and gets no extra place, so exactly two of the nine remain.
    EXPECT_THAT(folder.fileNames(), ElementsAre("log-000007.txt", "log-000008.txt"));
}

TEST_F(DeleteOldLogFilesTest, DeletedFilesAreReleasedOnceTheManagerIsGone) {
    makeFiles(true);
    for (int i = 0; i < 9; ++i) {
        // Gives the files contents. Opening an existing file this way empties it but keeps the
        // file itself, and with it the archived mark; going oldest first leaves the order of age
        // as it was.
        std::ofstream(folder.path() + "/log-00000" + std::to_string(i) + ".txt") << "old lines\n";
    }
    manager->setMaximumNumberOfLogFiles(1);
    LgLog::loggingQueue().sync([] {});
    EXPECT_THAT(folder.fileNames(), ElementsAre("log-000008.txt", "log-0000FF.txt"));
    // Handles that the manager may still hold for deleted files have to go with it, so the check
    // below comes after this.
    manager.reset();
    // No handle of the process refers to a deleted file any more.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // An entry may be closed between listing and reading, as the handle of the listing itself
        // can be. The error then gives an empty path, which passes the check.
        std::error_code ignored;
        // Linux shows the link of a deleted file as its old path with a suffix, so searching for
        // the folder's path still finds it.
        EXPECT_THAT(std::filesystem::read_symlink(entry.path(), ignored).string(),
                    ::testing::Not(::testing::HasSubstr(folder.path())));
    }
}

TEST_F(DeleteOldLogFilesTest, ZeroKeepsEverything) {
    makeFiles(true);
    manager->setMaximumNumberOfLogFiles(0);
    // Asks for the deletion directly as well: a limit of 0 means no limit, not that no file may
    // stay.
    manager->deleteOldLogFiles();
    EXPECT_THAT(folder.fileNames(), ::testing::SizeIs(10));
}

TEST(LgLogFileInfo, ArchivedMarkIsAnExtendedAttribute) {
    const logtest::TempFolder folder;
    const std::string path = folder.path() + "/log-ABCDEF.txt";
    folder.write("log-ABCDEF.txt", "12345");
    LgLogFileInfo info(path);
    EXPECT_EQ(info.fileName(), "log-ABCDEF.txt");
    EXPECT_EQ(info.fileSize(), 5U);
    EXPECT_FALSE(info.isArchived());
    info.setIsArchived(true);
    // A fresh object knows just the path, so it has to read the mark from the file.
    EXPECT_TRUE(LgLogFileInfo(path).isArchived()); // kept on disk
    EXPECT_TRUE(info.hasExtendedAttributeWithName(LgLogFileInfo::kArchivedAttributeName));
    info.setIsArchived(false);
    EXPECT_FALSE(LgLogFileInfo(path).isArchived());
    // Two separate objects for the same path compare equal.
    EXPECT_EQ(info == LgLogFileInfo(path), true);
}

TEST(LgLogFileInfo, WhereAttributesAreRefusedTheMarkGoesIntoTheName) {
    const logtest::TempFolder folder;
    // A FIFO takes no "user." attributes, as some file systems take none at all.
    const std::string path = folder.path() + "/log-ABCDEF.txt";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    LgLogFileInfo info(path);
    info.setIsArchived(true);
    // The mark goes in front of the extension, and the object follows its file to the new name.
    // Clearing the mark below brings the old name back.
    EXPECT_EQ(info.fileName(), "log-ABCDEF.archived.txt");
    EXPECT_THAT(folder.fileNames(), ElementsAre("log-ABCDEF.archived.txt"));
    EXPECT_TRUE(LgLogFileInfo(folder.path() + "/log-ABCDEF.archived.txt").isArchived());
    info.setIsArchived(false);
    EXPECT_THAT(folder.fileNames(), ElementsAre("log-ABCDEF.txt"));
    EXPECT_FALSE(info.isArchived());
}

TEST(LgLogFileInfo, RenameFailureKeepsThePath) {
    const logtest::TempFolder folder;
    LgLogFileInfo info(folder.path() + "/log-123456.txt"); // does not exist
    ::testing::internal::CaptureStderr();
    info.renameFile("log-654321.txt");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("LgLogFileInfo: Error renaming file (log-123456.txt): "));
    // The object takes the new name after a successful rename only. For a file that is missing it
    // reports no attributes and a size of 0.
    EXPECT_EQ(info.fileName(), "log-123456.txt");
    EXPECT_FALSE(info.fileAttributes().has_value());
    EXPECT_EQ(info.fileSize(), 0U);

    folder.write("log-123456.txt", "mine");
    folder.write("log-654321.txt", "theirs");
    ::testing::internal::CaptureStderr();
    // A plain POSIX rename would replace the other file silently, so the refusal has to come from
    // the class.
    info.renameFile("log-654321.txt"); // never over another file
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("Error renaming file (log-123456.txt)"));
    EXPECT_EQ(folder.read("log-654321.txt"), "theirs");
    // The same object still works after two failures, since it kept the right path.
    info.renameFile("log-ABCDEF.txt");
    EXPECT_EQ(info.fileName(), "log-ABCDEF.txt");
    EXPECT_EQ(folder.read("log-ABCDEF.txt"), "mine");
}

} // namespace
