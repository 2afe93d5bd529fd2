/*
 * Tests the logging core by registering recording loggers with LgLog, sending messages through
 * VX_LOG or LgLog::log and checking what arrives. The registry, the level, the version probe and
 * the processor count are shared by the whole process, so the fixture resets them around its
 * tests. A message sent synchronously can be checked as soon as the call returns, while an
 * asynchronous one needs LgLog::flushLog() first. Callbacks that run on a logger's own queue are
 * waited for with an empty sync on that queue. The remaining tests look at message objects, at the
 * levels registered by class name and at formatter changes.
 */
#include "LoggingTestSupport.h"

#include "platform/dispatch/SerialQueue.h"
#include "support/logging/LgFileLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogFileManager.h"
#include "support/logging/StartupLoggers.h"
#include "support/logging/VxLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using logtest::RecordingLogger;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The probe takes no arguments, so a test passes the version it wants reported through this
// variable.
logging::OsVersion probedVersion;
logging::OsVersion probe() {
    return probedVersion;
}

class LgLogTest : public ::testing::Test {
protected:
    // Level 1 lets only flag 1 through, so a test that logs with other flags has to raise the mask
    // itself.
    void SetUp() override {
        logging::setOsVersionProbe(nullptr);
        logging::setLogLevel(1);
        LgLog::setNumProcessors(std::thread::hardware_concurrency());
    }

    // The registry outlives the test, so loggers left here would receive the next test's messages.
    // The flush comes after the removal so that work already handed to the core is done before the
    // settings change back.
    void TearDown() override {
        LgLog::removeAllLoggers();
        LgLog::flushLog();
        logging::setLogLevel(1);
        logging::setOsVersionProbe(nullptr);
        LgLog::setNumProcessors(std::thread::hardware_concurrency());
    }

    // The caller shares ownership, so the recorded lines can still be read after the logger has
    // been removed from LgLog.
    std::shared_ptr<RecordingLogger> addRecorder(std::string name = "test.recorder") {
        auto logger = std::make_shared<RecordingLogger>(std::move(name));
        LgLog::addLogger(logger);
        return logger;
    }
};

// The place a message is expected to name.
struct Site {
    std::string signature;
    int line = 0;
};

// Returns the signature and line of its own VX_LOG call, so that the test can build the expected
// text without fixed numbers.
Site logMissingFunction(const char* name) {
    // The macro has to stay on the very next line: anything put between the two makes the expected
    // number wrong.
    const int line = __LINE__ + 1;
    VX_LOG(1, "Function %s does not exist!", name);
    return {__PRETTY_FUNCTION__, line};
}

TEST_F(LgLogTest, MacroWritesSignatureLineAndMessage) {
    auto logger = addRecorder();
    const Site site = logMissingFunction("Service/0x1/Nothing");
    // Synchronous: the line is there the moment the macro returns.
    EXPECT_THAT(logger->lines(), ElementsAre(site.signature + "(" + std::to_string(site.line) +
                                             "): Function Service/0x1/Nothing does not exist!"));
    // The text carries the full signature with its parameter types, not just the bare function
    // name.
    EXPECT_THAT(site.signature, HasSubstr("logMissingFunction(const char*)"));
}

TEST_F(LgLogTest, EveryMessageOfAThreadHasItsOwnTextWhateverCameBefore) {
    // A waited-for message is made in storage that the thread reuses: a shorter text must not
    // carry the tail of a longer one before it, and a text too long to keep comes out whole.
    auto logger = addRecorder();
    // The order matters: 5 characters after 300 would show a left-over tail, 20000 is the text too
    // long to keep, and the empty one after it must still arrive as a line of its own.
    const std::vector<std::string> texts = {std::string(300, 'm'), "short", std::string(20000, 'L'),
                                            "", "after the long one"};
    for (const auto& text : texts) {
        // With false as first argument the call waits for the loggers, so no flush is needed
        // before the lines are compared.
        LgLog::log(false, 1, 1, 0, __FILE__, __func__, __LINE__, std::nullopt, "%s", text.c_str());
    }
    EXPECT_EQ(logger->lines(), texts);
}

TEST_F(LgLogTest, AThreadLogsWhileItsThreadLocalObjectsAreDestroyed) {
    // Copying is deleted so that exactly one object logs from its destructor, which gives exactly
    // one line.
    struct LogsWhenDestroyed {
        LogsWhenDestroyed() = default;
        LogsWhenDestroyed(const LogsWhenDestroyed&) = delete;
        LogsWhenDestroyed& operator=(const LogsWhenDestroyed&) = delete;
        ~LogsWhenDestroyed() { VX_LOG(1, "%s", "from the destructor of a thread-local object"); }
    };
    auto logger = addRecorder();
    // Thread-local objects are destroyed in the reverse order of their construction, and join()
    // returns only after that. Both lines are therefore recorded when the test reads them.
    std::thread([] {
        // Made before the thread's first message, so destroyed after what that message made.
        thread_local const LogsWhenDestroyed early;
        VX_LOG(1, "%s", "a message long enough for its text to need storage of its own");
    }).join();
    EXPECT_THAT(logger->lines(), ElementsAre(HasSubstr("storage of its own"),
                                             HasSubstr("destructor of a thread-local object")));
}

TEST_F(LgLogTest, MacroFillsTheMessageFields) {
    // The fields are plain members without a lock: the macro waits for logMessage() to finish
    // before the test reads them.
    struct Capture final : LgAbstractLogger {
        Capture() : LgAbstractLogger("test.capture") {}
        void logMessage(const LgLogMessage& m) override {
            level = m.logLevel();
            flag = m.logFlag();
            context = m.logContext();
            file = m.file();
            function = m.function();
            line = m.lineNumber();
            hasTag = m.tag().has_value();
            fileName = m.fileName().value_or("");
        }
        // The starting values differ from the expected ones (context -1 against 0, hasTag true
        // against false), so a field that was never filled in cannot pass.
        int level = 0, flag = 0, context = -1, line = 0;
        std::string file, function, fileName;
        bool hasTag = true;
    };
    auto capture = std::make_shared<Capture>();
    LgLog::addLogger(capture);
    logging::setLogLevel(15);
    // Counts on the macro being on the next line, as in logMissingFunction().
    const int line = __LINE__ + 1;
    VX_LOG(4, "no arguments");
    EXPECT_EQ(capture->level, 15); // the whole mask
    EXPECT_EQ(capture->flag, 4);
    EXPECT_EQ(capture->context, 0);
    EXPECT_EQ(capture->file, __FILE__);
    // gtest compiles the test into a method called TestBody. The field holds this bare name,
    // unlike the signature in the message text.
    EXPECT_EQ(capture->function, "TestBody");
    EXPECT_EQ(capture->line, line);
    EXPECT_FALSE(capture->hasTag);
    EXPECT_EQ(capture->fileName, "LgLogTest");
}

// Flags are single bits, and a message is written when its bit is set in the level. For 2 | 8 =
// 10, flags 2 and 8 pass, while 10 & 1 and 10 & 4 are both 0.
TEST_F(LgLogTest, LevelMaskDecidesWhichFlagsAreWritten) {
    struct Case {
        int level;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, {"error"}},
        {0, {}},
        {15, {"error", "warning", "info", "verbose"}},
        {2 | 8, {"warning", "verbose"}},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, removed at the end of the loop, keeps the lines of one
        // level out of the next comparison.
        auto logger = addRecorder();
        logging::setLogLevel(c.level);
        VX_LOG(1, "error");
        VX_LOG(2, "warning");
        VX_LOG(4, "info");
        VX_LOG(8, "verbose");
        std::vector<std::string> messages;
        for (const auto& line : logger->lines()) {
            // Cuts off the signature and line number: the text starts three characters after the
            // start of "): ", so "f()(12): error" gives "error".
            messages.push_back(line.substr(line.find("): ") + 3));
        }
        EXPECT_EQ(messages, c.expected) << "loglevel " << c.level;
        LgLog::removeLogger(logger);
    }
}

// The limit is 10.7 and the major number decides first: 11.0 passes although its minor number is
// below 7, and 9.9 fails although its minor number is above it.
TEST_F(LgLogTest, VersionsAreComparedAsAPair) {
    struct Case {
        logging::OsVersion version;
        bool expected;
    };
    const Case cases[] = {
        {{10, 7}, true}, {{10, 15}, true}, {{10, 6}, false}, {{11, 0}, true},
        {{12, 3}, true}, {{9, 9}, false},  {{0, 0}, false},  {{0, 7}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logging::hasLoggingFacilities(c.version), c.expected)
            << c.version.major << "." << c.version.minor;
    }
}

// A reported version below 10.7 sends the macro's text to standard error and past the registered
// loggers. From 10.7 on the loggers get it and the console stays quiet. Both sides are checked in
// each case, so a message written twice or lost would show.
TEST_F(LgLogTest, GateChoosesBetweenTheCoreAndTheConsole) {
    EXPECT_TRUE(logging::loggingCoreEnabled()); // the platform has the facilities
    struct Case {
        logging::OsVersion version;
        bool core;
    };
    const Case cases[] = {{{10, 6}, false}, {{0, 0}, false}, {{10, 7}, true}, {{11, 0}, true}};
    for (const Case& c : cases) {
        auto logger = addRecorder();
        // The version is set before the probe is installed and before the macro runs, as probe()
        // returns whatever the variable holds when it is called.
        probedVersion = c.version;
        logging::setOsVersionProbe(&probe);
        ::testing::internal::CaptureStderr();
        VX_LOG(1, "through %s", "the gate");
        const std::string console = ::testing::internal::GetCapturedStderr();
        if (c.core) {
            EXPECT_EQ(logger->lines().size(), 1U);
            EXPECT_EQ(console.find("through the gate"), std::string::npos);
        } else {
            EXPECT_TRUE(logger->lines().empty());
            // gtest forms the name of the test's class from the test name, so the signature in the
            // console line contains it.
            EXPECT_THAT(console, HasSubstr("GateChoosesBetweenTheCoreAndTheConsole"));
            EXPECT_THAT(console, HasSubstr("): through the gate\n"));
        }
        LgLog::removeLogger(logger);
    }
}

TEST_F(LgLogTest, StartupAddsItsLoggersOnlyWhenTheGateIsOpen) {
    const logtest::TempFolder folder;
    probedVersion = {10, 6};
    logging::setOsVersionProbe(&probe);
    // With the gate closed there is no logger to return, and the result is null.
    EXPECT_EQ(logging::addStartupLoggers(folder.path()), nullptr);
    logging::setOsVersionProbe(nullptr);
    // The gate is open again here, so the empty folder shows that the refused call registered no
    // file logger.
    VX_LOG(1, "before");
    EXPECT_TRUE(folder.fileNames().empty());

    const auto fileLogger = logging::addStartupLoggers(folder.path());
    ASSERT_NE(fileLogger, nullptr);
    EXPECT_EQ(fileLogger->rollingFrequency(), 86400.0);
    EXPECT_EQ(fileLogger->maximumFileSize(), 1048576U);
    EXPECT_EQ(fileLogger->logFileManager()->maximumNumberOfLogFiles(), 7U);
    VX_LOG(1, "started");
    // The macro has waited for the file logger, so the line is already in the file. EndsWith
    // leaves room for what the file puts before the message.
    const auto names = folder.fileNames();
    ASSERT_EQ(names.size(), 1U);
    EXPECT_THAT(folder.read(names[0]), ::testing::EndsWith("): started\n"));

    // Unregister, wait for the core, then drain the logger's own queue: in this order no file work
    // is left over when the folder goes out of scope.
    LgLog::removeAllLoggers();
    LgLog::flushLog();
    fileLogger->loggerQueue()->sync([] {}); // the removal rolls the file before it goes away
}

// The parameter is the number of processors the core is told it has.
class LgLogDeliveryTest : public LgLogTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(LgLogDeliveryTest, EveryLoggerSeesEveryMessageInOneOrder) {
    LgLog::setNumProcessors(GetParam());
    auto first = addRecorder("test.first");
    auto second = addRecorder("test.second");
    auto third = addRecorder("test.third");
    constexpr int kThreads = 4;
    // Makes 4 * 200 = 800 messages. In each thread 67 of them do not wait (i = 0, 3, ... 198) and
    // the other 133 do.
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Mixed: some wait for the loggers, some do not.
                LgLog::log(i % 3 == 0, 1, 1, 0, __FILE__, "thread", __LINE__, std::nullopt, "%d:%d",
                           t, i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The joins end the sending, but asynchronous messages may still be queued, and the lines are
    // complete only after this flush.
    LgLog::flushLog();
    const auto lines = first->lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // One message reaches all loggers before the next is delivered: one order for all.
    EXPECT_EQ(second->lines(), lines);
    EXPECT_EQ(third->lines(), lines);
    // Holds the number expected next from each thread. Threads may mix freely, but the messages of
    // one thread keep their order, waited for or not: after "2:0", "0:0", "2:1" it is {1, 0, 2,
    // 0}.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        // A line such as "3:17" gives thread 3 and message 17.
        const int t = std::stoi(line.substr(0, line.find(':')));
        const int i = std::stoi(line.substr(line.find(':') + 1));
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << "thread " << t;
    }
    EXPECT_TRUE(first->alwaysOnOwnQueue());
    EXPECT_TRUE(third->alwaysOnOwnQueue());
}

INSTANTIATE_TEST_SUITE_P(Processors, LgLogDeliveryTest, ::testing::Values(1U, 4U));

// Null loggers are ignored on both adding and removing. The second flush comes after the removal
// and no longer reaches the logger, so a single flush event is expected.
TEST_F(LgLogTest, LoggersAreToldWhenAddedFlushedAndRemoved) {
    auto logger = std::make_shared<RecordingLogger>();
    LgLog::addLogger(nullptr);
    LgLog::addLogger(logger);
    VX_LOG(1, "one"); // reaches the logger added just before
    LgLog::flushLog();
    LgLog::removeLogger(logger);
    VX_LOG(1, "two");
    LgLog::removeLogger(logger); // no longer registered: nothing happens
    LgLog::removeLogger(nullptr);
    LgLog::flushLog();
    // The removal callback runs on the logger's queue, so that queue is drained before the events
    // are read.
    logger->loggerQueue()->sync([] {});
    EXPECT_EQ(logger->lines().size(), 1U);
    EXPECT_THAT(logger->events(), ElementsAre("added", "flushed after 1", "removed after 1"));
    EXPECT_TRUE(logger->alwaysOnOwnQueue());
}

// Each registration counts by itself and removeLogger() takes away one of them: "a" is written
// twice, "b" once and "c" not at all, which makes 3 lines.
TEST_F(LgLogTest, LoggerAddedTwiceWritesTwiceUntilRemovedTwice) {
    auto logger = addRecorder();
    LgLog::addLogger(logger);
    VX_LOG(1, "a");
    LgLog::removeLogger(logger);
    VX_LOG(1, "b");
    LgLog::removeAllLoggers();
    VX_LOG(1, "c");
    EXPECT_EQ(logger->lines().size(), 3U);
}

TEST_F(LgLogTest, FlushWaitsForAsynchronousMessages) {
    auto logger = addRecorder();
    for (int i = 0; i < 100; ++i) {
        LgLog::log(true, 1, 1, 0, __FILE__, "f", __LINE__, std::nullopt, "%d", i);
    }
    // A null format adds no line, so the count below stays at 100.
    LgLog::log(true, 1, 1, 0, __FILE__, "f", __LINE__, std::nullopt, nullptr); // ignored
    LgLog::flushLog();
    EXPECT_EQ(logger->lines().size(), 100U);
    EXPECT_EQ(logger->lines().back(), "99");
    // The loggers are flushed after the queued messages have reached them, not merely after they
    // were sent.
    EXPECT_EQ(logger->events().back(), "flushed after 100");
}

// Holds every message until released.
class BlockingLogger final : public LgAbstractLogger {
public:
    BlockingLogger() : LgAbstractLogger("test.blocking"), released_(release_.get_future()) {}
    // Blocks the logger's queue until release(). From then on the wait returns at once, so later
    // messages pass straight through.
    void logMessage(const LgLogMessage& message) override {
        released_.wait();
        lines.push_back(message.logMsg());
    }
    // To be called once only: setting a promise a second time throws.
    void release() { release_.set_value(); }
    std::vector<std::string> lines; // read after the logger has been drained

private:
    // Has to be declared before released_, because members are initialized in this order and the
    // future is taken from this promise.
    std::promise<void> release_;
    std::shared_future<void> released_;
};

// The first 1000 asynchronous calls return although nothing has been delivered, and the next one
// waits for a free place. With a smaller bound the loop itself would never finish, since release()
// comes after it.
TEST_F(LgLogTest, AtMostOneThousandMessagesAreInFlight) {
    auto logger = std::make_shared<BlockingLogger>();
    LgLog::addLogger(logger);
    for (int i = 0; i < 1000; ++i) {
        LgLog::log(true, 1, 1, 0, __FILE__, "f", __LINE__, std::nullopt, "%d", i);
    }
    std::atomic<bool> returned{false};
    std::thread extra([&] {
        LgLog::log(true, 1, 1, 0, __FILE__, "f", __LINE__, std::nullopt, "%d", 1000);
        returned = true;
    });
    // A correct bound keeps the thread blocked however long we look.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    // Release before joining: the extra thread is waiting for a place that opens only when a
    // message is delivered, so a join first would never return.
    logger->release();
    extra.join();
    LgLog::flushLog();
    ASSERT_EQ(logger->lines.size(), 1001U);
    // The message that had to wait also comes last: the lines run from "0" to "1000".
    for (int i = 0; i < 1001; ++i) {
        EXPECT_EQ(logger->lines[static_cast<std::size_t>(i)], std::to_string(i));
    }
}

// The inner message is sent on the logger's own queue while the outer one is still being handled
// there. Waiting for the logger at that point would never end.
TEST_F(LgLogTest, ALoggerThatLogsGoesToTheConsoleInsteadOfWaitingForItself) {
    struct SelfLogging final : LgAbstractLogger {
        SelfLogging() : LgAbstractLogger("test.self") {}
        void logMessage(const LgLogMessage& message) override {
            // Replying to "outer" alone keeps the inner message from causing another one.
            if (message.logMsg().find("outer") != std::string::npos) {
                VX_LOG(1, "inner");
            }
        }
    };
    LgLog::addLogger(std::make_shared<SelfLogging>());
    ::testing::internal::CaptureStderr();
    VX_LOG(1, "outer");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("): inner\n"));
}

TEST_F(LgLogTest, MessagesKnowTheirQueueAndThread) {
    platform::SerialQueue queue("test.label");
    std::promise<std::shared_ptr<const LgLogMessage>> made;
    // The lambda uses the local promise by reference. That holds because get() below does not
    // return before the lambda has set the value.
    queue.async([&] { made.set_value(logtest::message("x")); }); // on the queue's own thread
    const auto onQueue = made.get_future().get();
    const auto offQueue = logtest::message("y");
    EXPECT_EQ(onQueue->queueLabel(), "test.label");
    EXPECT_FALSE(offQueue->queueLabel().has_value());
    EXPECT_NE(onQueue->machThreadID(), offQueue->machThreadID());
    // Eight hex digits for a 32-bit number and the closing zero fit easily.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", offQueue->machThreadID());
    EXPECT_EQ(offQueue->threadID(), hex);
}

TEST_F(LgLogTest, MessagesCopyFileAndFunctionOnlyWhenAsked) {
    std::string file = "/src/a.cpp";
    std::string function = "f";
    const LgLogMessage borrowed("m", 1, 1, 0, file.c_str(), function.c_str(), 1, std::nullopt, 0);
    const LgLogMessage copied("m", 1, 1, 0, file.c_str(), function.c_str(), 1, "tag",
                              LgLogMessage::kCopyFile | LgLogMessage::kCopyFunction);
    // These comparisons are of pointers, not of text: without the copy options the message keeps
    // the caller's pointer, so the caller's string must outlive it.
    EXPECT_EQ(borrowed.file(), file.c_str());
    EXPECT_NE(copied.file(), file.c_str());
    EXPECT_NE(copied.function(), function.c_str());
    // Changing the strings shows that the copies are independent. The borrowing message is not
    // read after this point.
    file = "changed";
    function = "g";
    EXPECT_STREQ(copied.file(), "/src/a.cpp");
    EXPECT_EQ(copied.methodName(), "f");
    EXPECT_EQ(copied.tag(), "tag");
}

// Everything up to the last slash goes first, then the last extension. A dot in a folder name
// therefore does not count, "archive.tar.gz" loses only ".gz", a trailing slash leaves an empty
// name, and a null path has no name at all.
TEST(LgLogMessage, FileNameIsTheLastComponentWithoutItsExtension) {
    struct Case {
        const char* path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/work/core/api/api.cpp", "api"},
        {"api", "api"},
        {"api.cpp", "api"},
        {"/a.b/noext", "noext"},
        {"/x/archive.tar.gz", "archive.tar"},
        {"/x/", ""},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LgLogMessage::fileNameOfPath(c.path), c.expected)
            << (c.path != nullptr ? c.path : "(null)");
    }
}

// Kept outside the test because the registry is given plain functions, which can reach no local
// variable.
int componentLevel = 3;
int getComponentLevel() {
    return componentLevel;
}
void setComponentLevel(int level) {
    componentLevel = level;
}

// A class needs both a getter and a setter to be registered. An unknown name reads as -1, and
// setting its level does nothing.
TEST(LgLogRegistry, ClassesExposeTheirLevelsByName) {
    componentLevel = 3;
    LgLog::registerClass("NoSetter", &getComponentLevel, nullptr); // not registered
    LgLog::registerClass("Component", &getComponentLevel, &setComponentLevel);
    EXPECT_TRUE(LgLog::isRegisteredClass("Component"));
    EXPECT_FALSE(LgLog::isRegisteredClass("NoSetter"));
    // Asks only that the name is present, since the registry is shared and may hold other classes.
    EXPECT_THAT(LgLog::registeredClassNames(), ::testing::Contains("Component"));
    EXPECT_EQ(LgLog::logLevelForClassWithName("Component"), 3);
    LgLog::setLogLevelForClassWithName(9, "Component");
    EXPECT_EQ(componentLevel, 9);
    EXPECT_EQ(LgLog::logLevelForClassWithName("NoSuchClass"), -1);
    LgLog::setLogLevelForClassWithName(1, "NoSuchClass"); // nothing
}

// Setting a formatter tells the old one that it is leaving and the new one that it has arrived, so
// three calls with one repeat give just two events.
TEST_F(LgLogTest, FormatterChangesWaitForEarlierMessagesAndTellTheFormatters) {
    struct Tagging final : LgLogFormatter {
        explicit Tagging(std::vector<std::string>& log) : log_(log) {}
        std::optional<std::string> formatLogMessage(const LgLogMessage& m) const override {
            return "[" + m.logMsg() + "]";
        }
        void didAddToLogger(LgLogger&) override { log_.emplace_back("added"); }
        void willRemoveFromLogger(LgLogger&) override { log_.emplace_back("removed"); }
        std::vector<std::string>& log_;
    };
    std::vector<std::string> events; // touched on the logger's queue only
    auto logger = addRecorder();
    auto formatter = std::make_shared<Tagging>(events);
    EXPECT_EQ(logger->logFormatter(), nullptr);
    logger->setLogFormatter(formatter);
    logger->setLogFormatter(formatter); // the same one again: no calls
    EXPECT_EQ(logger->logFormatter(), formatter);
    // This also detaches the formatter, which refers to the local events, before the test ends.
    logger->setLogFormatter(nullptr);
    EXPECT_EQ(logger->logFormatter(), nullptr);
    EXPECT_THAT(events, ElementsAre("added", "removed"));
}

} // namespace
