#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/HistoryHelperReports.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using connectiontest::addAliceAndBob;
using connectiontest::ChatServerProcess;
using connectiontest::helperArguments;
using connectiontest::ok;
using connectiontest::Progress;
using connectiontest::readUntil;
using connectiontest::SessionCounts;
using connectiontest::sessionOf;
using connectiontest::storedIndices;

constexpr int kLength = 120;
constexpr long kMessages = 1000;

// How the client's run ends while messages wait for its full disk.
enum class Ending { Quit, Terminate, Kill };

const char* nameOf(Ending ending) {
    switch (ending) {
    case Ending::Quit:
        return "quit";
    case Ending::Terminate:
        return "SIGTERM";
    case Ending::Kill:
        return "SIGKILL";
    }
    return "?";
}

// The disk fills up in the middle of 1,000 messages, all of which the client acknowledges;
// the client ends before there is room again. Started again with room, it has every one of
// them in its history, in order, once.
TEST(HistoryKeptE2E, MessagesWaitingWhenTheClientEndsAreWrittenAtTheNextStart) {
    for (const Ending ending : {Ending::Quit, Ending::Terminate, Ending::Kill}) {
        SCOPED_TRACE(nameOf(ending));
        ChatServerProcess server;
        ASSERT_TRUE(server.started());
        addAliceAndBob(server);
        const qvtest::TempFolder folder("qv-history-kept");
        const std::vector<std::string> arguments = helperArguments(server, folder.path());
        const auto flood = [&server](long first, long count) {
            ok(server.command("FLOOD alice bob " + std::to_string(count) + " " +
                              std::to_string(kLength) + " " + std::to_string(first)));
        };
        {
            qvtest::ScriptProcess helper(arguments);
            ASSERT_TRUE(helper.running());
            ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
            ASSERT_EQ(helper.command("HOLD"), "OK");
            Progress progress;
            flood(0, kMessages / 2);
            ASSERT_TRUE(readUntil(helper, progress,
                                  [](const Progress& p) { return p.got >= kMessages / 2; }));
            // The history's next commit does not fit; the list of kept messages still does.
            ASSERT_EQ(helper.command("LIMIT WAL").substr(0, 3), "OK ");
            flood(kMessages / 2, kMessages / 2);
            ASSERT_TRUE(readUntil(helper, progress, [](const Progress& p) {
                return p.got >= kMessages && p.unwritten > 0;
            }));
            switch (ending) {
            case Ending::Quit: {
                const int status = helper.closeAndWait(std::chrono::seconds(30));
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status), 0);
                break;
            }
            case Ending::Terminate: {
                // The desktop's logout: the same orderly end, in well under its few seconds.
                const int status = helper.signalAndWait(SIGTERM, std::chrono::seconds(5));
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status), 0);
                break;
            }
            case Ending::Kill: {
                // Once the server has heard that every message arrived (the client
                // acknowledges within seconds of the last).
                const long sent = sessionOf(server, "bob").sent;
                for (int wait = 0; wait < 300 && sessionOf(server, "bob").acknowledged < sent;
                     ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                ASSERT_GE(sessionOf(server, "bob").acknowledged, sent);
                helper.kill();
                break;
            }
            }
        }
        EXPECT_LT(storedIndices(folder.path() + "/conversations.db3").size(),
                  static_cast<std::size_t>(kMessages));

        // Started again with room: the kept messages are written as the history opens.
        {
            qvtest::ScriptProcess helper(arguments);
            ASSERT_TRUE(helper.running());
            ASSERT_EQ(helper.readLine(std::chrono::seconds(30)), "SIGNED IN");
            const int status = helper.closeAndWait(std::chrono::seconds(30));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const std::vector<long> stored = storedIndices(folder.path() + "/conversations.db3");
        std::vector<long> expected(kMessages);
        for (long index = 0; index < kMessages; ++index) {
            expected[static_cast<std::size_t>(index)] = index;
        }
        EXPECT_EQ(stored.size(), expected.size());
        EXPECT_TRUE(stored == expected)
            << "the history is not the 1,000 messages once each in order";
    }
}

} // namespace
