/*
 * Checks the terminal logger from its parts up to the bytes it writes: the colour mode chosen from
 * the environment, the nearest entry in a colour table, the escape codes of a profile, and finally
 * whole lines. The fixture points a logger at a temporary file in place of a terminal. Its write()
 * hands a message over on the logger's queue, and take() returns and empties what has arrived.
 * Colour and formatter setters called from outside that queue may still be pending, so tests call
 * logtest::settle() before the next write.
 */
#include "LoggingTestSupport.h"

#include "platform/dispatch/SerialQueue.h"

#include "support/logging/LgTTYLogger.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using logtest::message;

constexpr LgColor kRed{1.0, 0.0, 0.0};
constexpr LgColor kBlue{0.0, 0.0, 1.0};

// A set TERM decides alone, and its letter case does not matter. The second value is looked at
// only when TERM is unset, and it has to be exactly "YES".
TEST(LgTTYLogger, ColourModeComesFromTheEnvironment) {
    struct Case {
        const char* term;
        const char* debuggerColors;
        LgTTYColorMode expected;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, LgTTYColorMode::colorTerminal256},
        {"XTERM-256COLOR", nullptr, LgTTYColorMode::colorTerminal256},
        {"xterm-color", nullptr, LgTTYColorMode::colorTerminal16},
        {"xterm", nullptr, LgTTYColorMode::none},
        {"xterm-256", nullptr, LgTTYColorMode::none},
        {nullptr, "YES", LgTTYColorMode::debuggerConsole},
        {nullptr, "yes", LgTTYColorMode::none},
        {nullptr, nullptr, LgTTYColorMode::none},
        {"dumb", "YES", LgTTYColorMode::none}, // not looked at when TERM is set
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LgTTYLogger::colorModeForEnvironment(c.term, c.debuggerColors), c.expected)
            << (c.term != nullptr ? c.term : "(unset)");
    }
}

TEST(LgTTYColorTable, NearestColourWins) {
    const auto& sixteen = LgTTYColorTable::sixteenColors();
    ASSERT_EQ(sixteen.colors.size(), 16U);
    // Pure red is nearest to entry 9, whose code adds the bold attribute 1 to the red foreground
    // 31.
    EXPECT_EQ(sixteen.codeIndexForColor(kRed), 9U);
    EXPECT_EQ(sixteen.foregroundCodes[9], "1;31m");
    EXPECT_EQ(sixteen.codeIndexForColor(LgColor{0, 0, 0}), 0U);

    const auto& palette = LgTTYColorTable::paletteColors();
    // The table covers terminal colours 16 to 255, which makes 240 entries, and the three lists
    // share one index.
    ASSERT_EQ(palette.colors.size(), 240U);
    ASSERT_EQ(palette.foregroundCodes.size(), 240U);
    ASSERT_EQ(palette.backgroundCodes.size(), 240U);
    struct Row {
        int number;
        std::array<std::uint8_t, 3> color;
    };
    const Row telling[] = {{16, {47, 49, 49}},     {17, {60, 42, 144}},  {21, {88, 51, 255}},
                           {22, {42, 128, 37}},    {124, {214, 57, 30}}, {196, {255, 61, 30}},
                           {231, {254, 255, 255}}, {232, {52, 53, 53}},  {255, {240, 242, 242}}};
    for (const Row& row : telling) {
        // The table starts at colour 16, so number 196 is found at index 180.
        const auto index = static_cast<std::size_t>(row.number - 16);
        EXPECT_EQ(palette.colors[index], row.color) << row.number;
        // Scales the bytes back to the 0 to 1 range of LgColor. An exact colour has to find its
        // own entry, so an equal entry earlier in the table would show up here.
        const LgColor exact{row.color[0] / 255.0, row.color[1] / 255.0, row.color[2] / 255.0};
        EXPECT_EQ(palette.codeIndexForColor(exact), index) << row.number;
    }
    EXPECT_EQ(palette.foregroundCodes[196 - 16], "38;5;196m");
    EXPECT_EQ(palette.backgroundCodes[196 - 16], "48;5;196m");
}

TEST(LgTTYLoggerColorProfile, CodesFollowTheMode) {
    // Foreground and background each get their own code, 1;31m and 44m, and the profile puts the
    // escape character and bracket in front. The description shows the codes without them and so
    // stays printable.
    const LgTTYLoggerColorProfile terminal(kRed, kBlue, 1, 0, LgTTYColorMode::colorTerminal16);
    EXPECT_EQ(terminal.fgCode(), "\x1b[1;31m");
    EXPECT_EQ(terminal.bgCode(), "\x1b[44m");
    EXPECT_EQ(terminal.resetCode(), "\x1b[0m");
    EXPECT_THAT(terminal.description(),
                ::testing::MatchesRegex("<LgTTYLoggerColorProfile: 0x[0-9a-f]+ mask:1 ctxt:0 "
                                        "fg:255,0,0 bg:0,0,255 fgCode:1;31m bgCode:44m>"));

    // Components are scaled to 255 and cut, not rounded: 0.5 gives 127.5 and so 127, 0.25 gives
    // 63.75 and so 63. A missing background leaves its code empty.
    const LgTTYLoggerColorProfile console(LgColor{0.5, 0.25, 1.0}, std::nullopt, 2, 3,
                                          LgTTYColorMode::debuggerConsole);
    EXPECT_EQ(console.fgCode(), "\x1b[fg127,63,255;");
    EXPECT_EQ(console.bgCode(), "");
    EXPECT_EQ(console.resetCode(), "\x1b[;");

    const LgTTYLoggerColorProfile plain(kRed, kBlue, 1, 0, LgTTYColorMode::none);
    EXPECT_EQ(plain.fgCode() + plain.bgCode() + plain.resetCode(), "");
}

class LgTTYLoggerTest : public ::testing::Test {
protected:
    LgTTYLoggerTest() {
        out = std::tmpfile();
        // The mode is passed in, so the environment the tests run in has no influence on the
        // output.
        logger = std::make_shared<LgTTYLogger>(LgTTYColorMode::colorTerminal16, fileno(out));
    }
    ~LgTTYLoggerTest() override { std::fclose(out); }

    // Runs logMessage() on the logger's queue and waits, so the text can be taken as soon as this
    // returns.
    void write(const std::shared_ptr<const LgLogMessage>& m) {
        logger->loggerQueue()->sync([&] { logger->logMessage(*m); });
    }

    // Everything written so far, emptied.
    std::string take() {
        std::string text;
        // The logger's writes leave the file position at the end. Rewinding goes back to the start
        // and also clears the end-of-file mark of an earlier take().
        std::rewind(out);
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
            text.append(buffer, n);
        }
        // Truncating does not move the file position, which the logger's writes share. Without the
        // rewind that follows, the next text would land at the old offset, behind a run of zero
        // bytes.
        [[maybe_unused]] const int truncated = ftruncate(fileno(out), 0);
        std::rewind(out);
        return text;
    }

    // The thread number is that of the thread which made the message, not of the queue that writes
    // it. It is therefore read from a message made here, on the test's own thread.
    std::string prefix() const {
        char thread[16];
        std::snprintf(thread, sizeof thread, "%x", message("")->machThreadID());
        return "2024-01-02 03:04:05:678 " + std::string(program_invocation_short_name) + "[" +
               std::to_string(getpid()) + ":" + thread + "] ";
    }

    // Makes the fixed stamp in prefix() hold whatever time zone the machine uses.
    logtest::UtcTimeZone utc;
    std::FILE* out = nullptr;
    std::shared_ptr<LgTTYLogger> logger;
};

TEST_F(LgTTYLoggerTest, WritesStampProcessAndThreadBeforeTheText) {
    write(message("hello"));
    // A text that already ends in a newline does not get a second one.
    write(message("ends\n"));
    EXPECT_EQ(take(), prefix() + "hello\n" + prefix() + "ends\n");
}

// Switching colours on with no profiles set loads defaults for flags 1 and 2 only, so flag 4 stays
// plain. The colour code goes before the prefix, and the reset comes after the newline.
TEST_F(LgTTYLoggerTest, DefaultColoursForErrorsAndWarnings) {
    EXPECT_FALSE(logger->colorsEnabled());
    logger->setColorsEnabled(true);
    EXPECT_TRUE(logger->colorsEnabled());
    write(message("e", 1));
    write(message("w", 2));
    write(message("i", 4));
    EXPECT_EQ(take(), "\x1b[31m" + prefix() + "e\n\x1b[0m" + "\x1b[33m" + prefix() + "w\n\x1b[0m" +
                          prefix() + "i\n");
    logger->setColorsEnabled(false);
    logtest::settle(*logger);
    write(message("e", 1));
    EXPECT_EQ(take(), prefix() + "e\n");
}

TEST_F(LgTTYLoggerTest, ProfilesReplaceEachOtherAndMasksCoverSeveralFlags) {
    logger->setForegroundColor(kBlue, std::nullopt, 4); // a flag profile: no defaults loaded
    logger->setColorsEnabled(true);
    // Has the same mask as the blue profile above and takes its place. Errors stay plain because
    // the defaults were not loaded.
    logger->setForegroundColor(kRed, std::nullopt, 4);
    logtest::settle(*logger);
    write(message("i", 4));
    write(message("e", 1));
    EXPECT_EQ(take(), "\x1b[1;31m" + prefix() + "i\n\x1b[0m" + prefix() + "e\n");

    logger->clearColorsForAllFlags();
    // Mask 3 is 1 | 2, so this one profile colours both errors and warnings.
    logger->setForegroundColor(kBlue, kRed, 3);
    logtest::settle(*logger);
    write(message("e", 1));
    write(message("w", 2));
    const std::string blueOnRed = "\x1b[34m\x1b[1;41m";
    EXPECT_EQ(take(), blueOnRed + prefix() + "e\n\x1b[0m" + blueOnRed + prefix() + "w\n\x1b[0m");

    // Clearing names the whole mask the profile was set with. Errors then have no colour, and the
    // defaults do not come back.
    logger->clearColorsForFlag(3);
    logtest::settle(*logger);
    write(message("e", 1));
    EXPECT_EQ(take(), prefix() + "e\n");
}

TEST_F(LgTTYLoggerTest, TagProfileWinsForTaggedMessages) {
    logger->setColorsEnabled(true);
    logger->setForegroundColorForTag(kBlue, std::nullopt, "net");
    logtest::settle(*logger);
    write(std::make_shared<const LgLogMessage>("tagged", 15, 1, 0, __FILE__, "f", 1, "net", 0,
                                               logtest::fixedTime()));
    // Its flag 1 has a default colour, yet the text stays plain: a tagged message is coloured by
    // the profile of its tag or not at all.
    write(std::make_shared<const LgLogMessage>("other tag", 15, 1, 0, __FILE__, "f", 1, "db", 0,
                                               logtest::fixedTime()));
    EXPECT_EQ(take(), "\x1b[34m" + prefix() + "tagged\n\x1b[0m" + prefix() + "other tag\n");
    logger->clearColorsForTag("net");
    logtest::settle(*logger);
    write(std::make_shared<const LgLogMessage>("tagged", 15, 1, 0, __FILE__, "f", 1, "net", 0,
                                               logtest::fixedTime()));
    EXPECT_EQ(take(), prefix() + "tagged\n");
}

// A formatter's text replaces the stamp and process prefix, but colours and the missing newline
// are still added. A formatter that returns no value drops the message, so "skip" leaves nothing,
// not even a colour code.
TEST_F(LgTTYLoggerTest, FormattedTextIsWrittenWithoutThePrefix) {
    struct Upper final : LgLogFormatter {
        std::optional<std::string> formatLogMessage(const LgLogMessage& m) const override {
            return m.logMsg() == "skip" ? std::nullopt
                                        : std::optional<std::string>("FMT " + m.logMsg());
        }
    };
    logger->setLogFormatter(std::make_shared<Upper>());
    logger->setColorsEnabled(true);
    logtest::settle(*logger);
    write(message("a", 1));
    write(message("b\n", 4));
    write(message("skip", 1));
    EXPECT_EQ(take(), "\x1b[31mFMT a\n\x1b[0mFMT b\n");
}

TEST_F(LgTTYLoggerTest, SettersOnTheLoggersQueueTakeEffectAtOnce) {
    // Called on the queue itself, the three setters act one after the other, and the last leaves
    // blue in force. Waiting for the queue here would mean waiting for the job that is running.
    logger->loggerQueue()->sync([&] {
        logger->setForegroundColor(kRed, std::nullopt, 1);
        logger->clearColorsForFlag(1);
        logger->setForegroundColor(kBlue, std::nullopt, 1);
    });
    // A profile exists by now, so the defaults are not loaded and the error comes out blue.
    logger->setColorsEnabled(true);
    logtest::settle(*logger);
    write(message("e", 1));
    EXPECT_EQ(take(), "\x1b[34m" + prefix() + "e\n\x1b[0m");
}

TEST(LgTTYLoggerShared, SharedInstanceWritesToStandardError) {
    const auto shared = LgTTYLogger::sharedInstance();
    EXPECT_EQ(shared, LgTTYLogger::sharedInstance());
    EXPECT_EQ(shared->loggerName(), "logging.core.ttyLogger");
}

} // namespace
