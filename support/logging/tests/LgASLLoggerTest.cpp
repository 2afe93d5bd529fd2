/*
 * Checks how the system-log logger turns messages into pairs of level and text. The fixture gives
 * the logger a callback that records each pair under a mutex, because the callback can run on a
 * queue's thread. Messages arrive either through the core or directly on the logger's queue.
 */
#include "LoggingTestSupport.h"

#include "platform/dispatch/SerialQueue.h"

#include "support/logging/LgASLLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/VxLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<int, std::string>;

class LgASLLoggerTest : public ::testing::Test {
protected:
    // The callback uses the fixture's members, so the core must have let go of the logger before
    // they are destroyed.
    ~LgASLLoggerTest() override {
        LgLog::removeAllLoggers();
        LgLog::flushLog();
    }

    std::vector<Entry> written() {
        const std::lock_guard lock(mutex);
        return entries;
    }

    std::mutex mutex;
    std::vector<Entry> entries;
    std::shared_ptr<LgASLLogger> logger =
        std::make_shared<LgASLLogger>([this](int level, const std::string& text) {
            const std::lock_guard lock(mutex);
            entries.emplace_back(level, text);
        });
};

TEST_F(LgASLLoggerTest, LevelsFollowTheFlags) {
    struct Case {
        int flag;
        int level;
    };
    // The flag is matched as a whole, not bit by bit: 3 gives 5, the level of verbose, and not the
    // level of 1 or 2. Unknown flags and 0 end there too.
    const Case cases[] = {{1, 2}, {2, 3}, {4, 4}, {8, 5}, {16, 5}, {0, 5}, {3, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(LgASLLogger::levelForFlag(c.flag), c.level) << "flag " << c.flag;
    }
}

TEST_F(LgASLLoggerTest, WritesTheMessageTextAsItIs) {
    LgLog::addLogger(logger);
    const int previous = logging::logLevel();
    logging::setLogLevel(15);
    // The percent sign comes in through an argument. Used as a format a second time, the finished
    // text would lose its "%d".
    VX_LOG(2, "%s", "100%d sure");
    VX_LOG(8, "verbose");
    logging::setLogLevel(previous);
    const auto lines = written();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].first, 3);
    EXPECT_THAT(lines[0].second, ::testing::EndsWith("): 100%d sure"));
    EXPECT_EQ(lines[1].first, 5);
}

TEST_F(LgASLLoggerTest, FormatterDecidesTheTextAndMayDropIt) {
    struct DropVerbose final : LgLogFormatter {
        std::optional<std::string> formatLogMessage(const LgLogMessage& m) const override {
            if (m.logFlag() == 8) {
                return std::nullopt;
            }
            return "<" + m.logMsg() + ">";
        }
    };
    logger->setLogFormatter(std::make_shared<DropVerbose>());
    logtest::settle(*logger);
    // Bypasses the core; the block has finished when sync returns, so the entries can be read at
    // once.
    logger->loggerQueue()->sync([&] {
        logger->logMessage(*logtest::message("kept", 1));
        logger->logMessage(*logtest::message("dropped", 8));
    });
    EXPECT_THAT(written(), ::testing::ElementsAre(Entry{2, "<kept>"}));
}

TEST_F(LgASLLoggerTest, SharedInstanceIsOneObject) {
    const auto shared = LgASLLogger::sharedInstance();
    EXPECT_EQ(shared, LgASLLogger::sharedInstance());
    EXPECT_EQ(shared->loggerName(), "logging.core.aslLogger");
    EXPECT_EQ(shared->loggerQueue()->label(), "logging.core.aslLogger");
}

} // namespace
