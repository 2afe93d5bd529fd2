/*
 * Drives the file logger against a temporary folder and a clock that moves by hand, and judges it
 * by the files left behind. Most tests write straight onto the logger's queue, then ask the
 * manager for the files, newest first, and look at their size and archived mark. Setters and
 * timers do their work on queues, so a test must settle the logger before it looks at the result.
 * Rolling archives the file in use; the next file appears with the next message.
 */
#include "LoggingTestSupport.h"

#include "platform/dispatch/ManualDispatchClock.h"
#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgFileLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogFileFormatterDefault.h"
#include "support/logging/LgLogFileInfo.h"
#include "support/logging/LgLogFileManagerDefault.h"
#include "support/logging/VxLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

namespace {

using namespace std::chrono_literals;
using logtest::message;
using ::testing::ElementsAre;
using ::testing::SizeIs;

class LgFileLoggerTest : public ::testing::Test {
protected:
    LgFileLoggerTest() { makeLogger(); }

    ~LgFileLoggerTest() override {
        LgLog::removeAllLoggers();
        LgLog::flushLog();
        logtest::settle(*logger); // a timer task may hold the logger; the clock must outlive it
    }

    // A fresh logger on the same folder, as after a restart.
    void makeLogger() {
        // Without this the old logger would live on until the assignment below, next to the new
        // one on the same folder.
        logger.reset();
        manager = std::make_shared<LgLogFileManagerDefault>(folder.path());
        logger = std::make_shared<LgFileLogger>(manager, clock);
    }

    void write(const std::shared_ptr<const LgLogMessage>& m) {
        // Runs on the logger's queue, as its work must, and waits, so the file can be examined as
        // soon as this returns.
        logger->loggerQueue()->sync([&] { logger->logMessage(*m); });
    }

    [[nodiscard]] std::vector<LgLogFileInfo> files() const { return manager->sortedLogFileInfos(); }

    // The formatter spells local time, so the zone is fixed to make the expected stamps hold on
    // every machine. The folder and the clock are declared ahead of the manager and the logger and
    // are therefore destroyed after them.
    logtest::UtcTimeZone utc;
    logtest::TempFolder folder;
    platform::ManualDispatchClock clock;
    std::shared_ptr<LgLogFileManagerDefault> manager;
    std::shared_ptr<LgFileLogger> logger;
};

TEST_F(LgFileLoggerTest, FirstMessageCreatesALogFileWithOneStampedLine) {
    write(message("hello"));
    write(message("already ended\n"));
    const auto names = folder.fileNames();
    ASSERT_THAT(names, SizeIs(1));
    EXPECT_TRUE(std::regex_match(names[0], std::regex("log-[0-9A-F]{6}\\.txt")));
    // A line end is added just where the message lacks one; the second message does not produce a
    // blank line.
    EXPECT_EQ(folder.read(names[0]), "2024/01/02 03:04:05:678  hello\n"
                                     "2024/01/02 03:04:05:678  already ended\n");
    EXPECT_FALSE(files()[0].isArchived());
}

TEST_F(LgFileLoggerTest, DefaultFormatterSpellsTheLocalTime) {
    const LgLogFileFormatterDefault formatter;
    struct Case {
        std::chrono::system_clock::time_point when;
        const char* expected;
    };
    const Case cases[] = {
        {logtest::fixedTime(), "2024/01/02 03:04:05:678  m"},
        {std::chrono::system_clock::time_point(1700000000s + 5ms), "2023/11/14 22:13:20:005  m"},
        {std::chrono::system_clock::time_point(0s), "1970/01/01 00:00:00:000  m"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatter.formatLogMessage(*message("m", 1, c.when)), c.expected);
    }
    const LgLogFileFormatterDefault custom([](auto) { return std::string("T"); });
    EXPECT_EQ(custom.formatLogMessage(*message("m")), "T  m");
}

TEST_F(LgFileLoggerTest, RollsAfterTheMessageThatReachesOneMebibyte) {
    EXPECT_EQ(logger->maximumFileSize(), 1048576U);
    // 25 bytes of stamp and blanks, 999 of text, 1 line end: 1025 bytes a line. 1023 lines
    // stay one byte short of the limit; the 1024th reaches past it and closes the file.
    const std::string text(999, 'x');
    for (int i = 0; i < 1024; ++i) {
        write(message(text));
    }
    auto infos = files();
    ASSERT_THAT(infos, SizeIs(1));
    // 1049600 bytes, 1024 more than the limit. The size is judged after a write, so the line that
    // reaches the limit is still written whole to the old file.
    EXPECT_EQ(infos[0].fileSize(), 1024U * 1025U);
    EXPECT_TRUE(infos[0].isArchived());
    write(message("next"));
    infos = files();
    ASSERT_THAT(infos, SizeIs(2));
    EXPECT_FALSE(infos[0].isArchived());
    // 25 bytes of stamp and blanks, 4 of text and 1 line end.
    EXPECT_EQ(infos[0].fileSize(), 30U);
    EXPECT_TRUE(infos[1].isArchived());
}

TEST_F(LgFileLoggerTest, RollsWhenTheAgeTimerFires) {
    // Set before the first message, so that the file's timer is armed with 100 seconds.
    logger->setRollingFrequency(100);
    logtest::settle(*logger);
    write(message("first"));
    ASSERT_EQ(clock.pendingCount(), 1U); // the timer of the file in use
    // One second short of the limit; the next step brings the age to 101 seconds.
    clock.advance(99s);
    logtest::settle(*logger);
    EXPECT_FALSE(files()[0].isArchived());
    clock.advance(2s);
    logtest::settle(*logger);
    // Still one file: the timer archives it but does not create its successor, which waits for a
    // message.
    ASSERT_THAT(files(), SizeIs(1));
    EXPECT_TRUE(files()[0].isArchived());
    write(message("second"));
    const auto infos = files();
    ASSERT_THAT(infos, SizeIs(2));
    EXPECT_FALSE(infos[0].isArchived());
    // The timer that fired is gone and the new file has its own.
    EXPECT_EQ(clock.pendingCount(), 1U);
}

TEST_F(LgFileLoggerTest, ShorterRollingFrequencyThanTheFileAgeRollsAtOnce) {
    write(message("first"));
    clock.advance(50s);
    // The file is 50 seconds old: a limit of 60 leaves it 10 more seconds, while the limit of 10
    // below has already passed.
    logger->setRollingFrequency(60);
    logtest::settle(*logger);
    EXPECT_FALSE(files()[0].isArchived()); // re-armed for the new limit instead
    logger->setRollingFrequency(10);
    logtest::settle(*logger);
    EXPECT_TRUE(files()[0].isArchived());
    // With no file in use there is nothing left to time.
    EXPECT_EQ(clock.pendingCount(), 0U);
}

TEST_F(LgFileLoggerTest, ZeroLimitsNeverRoll) {
    logger->setMaximumFileSize(0);
    logger->setRollingFrequency(0);
    EXPECT_EQ(logger->maximumFileSize(), 0U);
    EXPECT_EQ(logger->rollingFrequency(), 0.0);
    // Each line takes 25 + 4096 + 1 = 4122 bytes, so 300 of them make 1236600, well past the
    // default limit of 1048576.
    const std::string text(4096, 'y');
    for (int i = 0; i < 300; ++i) {
        write(message(text));
    }
    EXPECT_EQ(clock.pendingCount(), 0U);
    clock.advance(24h * 365);
    write(message("still"));
    const auto infos = files();
    ASSERT_THAT(infos, SizeIs(1));
    EXPECT_FALSE(infos[0].isArchived());
    EXPECT_GT(infos[0].fileSize(), 1048576U);
}

TEST_F(LgFileLoggerTest, SmallerSizeLimitRollsTheFileInUseAtOnce) {
    // 126 bytes with stamp and line end, more than the new limit of 50. Lowering the limit judges
    // the file without waiting for another message.
    write(message(std::string(100, 'z')));
    logger->setMaximumFileSize(50);
    logtest::settle(*logger);
    EXPECT_TRUE(files()[0].isArchived());
}

TEST_F(LgFileLoggerTest, RestartAppendsToTheNewestFileWithinItsLimits) {
    // Far below the size limit, and the 2 hours that follow are within the default age limit, so
    // the new logger has no reason to start another file.
    write(message(std::string(10 * 1024, 'a')));
    const std::string name = folder.fileNames()[0];
    makeLogger();
    clock.advance(2h);
    write(message("after restart"));
    EXPECT_THAT(folder.fileNames(), ElementsAre(name));
    EXPECT_THAT(folder.read(name), ::testing::EndsWith("  after restart\n"));
}

TEST_F(LgFileLoggerTest, RestartArchivesTheNewestFileWhenItIsTooOld) {
    write(message("old"));
    const std::string oldName = folder.fileNames()[0];
    makeLogger();
    // Beyond the default age limit. The new logger finds the file left by the old one, archives it
    // and starts a new file for the message.
    clock.advance(25h);
    write(message("new"));
    const auto infos = files();
    ASSERT_THAT(infos, SizeIs(2));
    // The list is newest first, so the old file comes second.
    EXPECT_EQ(infos[1].fileName(), oldName);
    EXPECT_TRUE(infos[1].isArchived());
    EXPECT_FALSE(infos[0].isArchived());
    EXPECT_THAT(folder.read(infos[0].fileName()), ::testing::EndsWith("  new\n"));
}

TEST_F(LgFileLoggerTest, DestructionClosesWithoutArchivingAndRollLogFileArchives) {
    write(message("kept open"));
    makeLogger(); // the old logger is gone; its file was not archived
    EXPECT_FALSE(files()[0].isArchived());
    write(message("appended"));
    EXPECT_THAT(folder.fileNames(), SizeIs(1));
    // Rolling is queued, hence the wait before the mark is read.
    logger->rollLogFile();
    logtest::settle(*logger);
    EXPECT_TRUE(files()[0].isArchived());
}

TEST_F(LgFileLoggerTest, ThroughTheCoreAndArchivedWhenRemoved) {
    LgLog::addLogger(logger);
    const int previous = logging::logLevel();
    logging::setLogLevel(15);
    // No wait is needed after this: the macro returns once every logger has written the message.
    VX_LOG(2, "via the %s", "macro");
    logging::setLogLevel(previous);
    const auto names = folder.fileNames();
    ASSERT_THAT(names, SizeIs(1));
    // The stamp and two blanks come from the formatter, the signature and line number from the
    // macro.
    EXPECT_TRUE(std::regex_match(
        folder.read(names[0]),
        std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}  .*TestBody\\(\\)\\(\\d+\\): "
                   "via the macro\n")));
    LgLog::removeLogger(logger);
    // The order of the two waits matters. The first lets the core carry out the removal, and the
    // second lets the logger finish, on its own queue, the archiving that the removal causes.
    LgLog::flushLog();
    logger->loggerQueue()->sync([] {});
    EXPECT_TRUE(files()[0].isArchived());
}

TEST_F(LgFileLoggerTest, KeepsTheNewestArchivedFilesWhenItCreatesOne) {
    manager->setMaximumNumberOfLogFiles(7);
    std::vector<std::string> archived;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "log-00000" + std::to_string(i) + ".txt";
        // Created one after another, so that log-000000.txt is the oldest and the first to be
        // deleted.
        logtest::createFileAfterPrevious(folder.path() + "/" + name);
        LgLogFileInfo(folder.path() + "/" + name).setIsArchived(true);
        archived.push_back(name);
    }
    folder.write("log-abcdef.txt", "not a log file: lower case");
    folder.write("notes.txt", "not a log file");
    // Creating the file for this message is what triggers the clean-up: nine archived files
    // against a limit of seven, so the two oldest go.
    write(message("new file"));
    const auto names = folder.fileNames();
    // Seven archived files, the one in use, and two whose names are not log names. Those two are
    // neither counted nor deleted.
    EXPECT_THAT(names, SizeIs(7 + 1 + 2));
    for (const char* gone : {"log-000000.txt", "log-000001.txt"}) {
        EXPECT_THAT(names, ::testing::Not(::testing::Contains(gone)));
    }
    for (int i = 2; i < 9; ++i) {
        EXPECT_THAT(names, ::testing::Contains(archived[static_cast<std::size_t>(i)]));
    }
    EXPECT_THAT(names, ::testing::Contains("log-abcdef.txt"));
    EXPECT_THAT(names, ::testing::Contains("notes.txt"));
    EXPECT_FALSE(files()[0].isArchived());
}

TEST_F(LgFileLoggerTest, RollingManyTimesKeepsTheConfiguredNumberOfFiles) {
    manager->setMaximumNumberOfLogFiles(3);
    logger->setMaximumFileSize(64);
    logtest::settle(*logger);
    for (int i = 0; i < 20; ++i) {
        // 25 + 60 + 1 = 86 bytes, over the limit of 64, so every file holds a single message.
        write(message(std::string(60, 'r'))); // every message rolls
    }
    // 32 bytes with stamp and line end, below the limit, so this file stays open.
    write(message("in use"));
    const auto infos = files();
    // The three archived files that the limit allows, plus the file in use, which does not count.
    ASSERT_THAT(infos, SizeIs(4));
    EXPECT_FALSE(infos[0].isArchived());
    EXPECT_EQ(folder.read(infos[0].fileName()), "2024/01/02 03:04:05:678  in use\n");
    for (std::size_t i = 1; i < infos.size(); ++i) {
        EXPECT_TRUE(infos[i].isArchived());
    }
}

TEST_F(LgFileLoggerTest, UnwritableFolderDropsMessagesAndReportsOnTheConsole) {
    // A regular file stands where the path needs a folder, so creating the folder fails whatever
    // the user's rights are.
    folder.write("plain-file", "x");
    manager = std::make_shared<LgLogFileManagerDefault>(folder.path() + "/plain-file/logs");
    logger = std::make_shared<LgFileLogger>(manager, clock);
    ::testing::internal::CaptureStderr();
    write(message("dropped"));
    // A second message after the failure must be dropped just as quietly, without an exception or
    // a crash.
    write(message("dropped again"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("LgFileLogManagerDefault: Error creating logsDirectory: "));
    EXPECT_THAT(folder.fileNames(), ElementsAre("plain-file"));
}

} // namespace
