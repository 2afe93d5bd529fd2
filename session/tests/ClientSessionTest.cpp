/*
 * Runs a whole ClientSession in process, with fakes for the queue, clock, timers and idle time and
 * with its files in a temporary folder. The fixture builds the options; a test adjusts them, makes
 * a session as a local, starts and stops it, then looks at the singletons, at a log filled by
 * callbacks, or at the files left behind. The core objects are process-wide, so the fixture checks
 * around each test that none exists. As locals, sessions are destroyed before the fixture members
 * whose addresses they hold.
 */
#include "session/ClientSession.h"
#include "session/CoreObjects.h"

#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Data.h"
#include "core/client/AutoAway.h"
#include "core/client/AvatarManager.h"
#include "core/client/ConnectionAPI.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "core/quorvane/MapTileManager.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/IdleTime.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TimerService.h"
#include "platform/foundation/UserDefaults.h"
#include "support/logging/LgFileLogger.h"
#include "support/logging/LgLogFileManager.h"
#include "support/logging/VxLog.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/Files.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qvtest::readFile;

using ::testing::ElementsAre;

class FakeIdleTime final : public platform::IdleTimeSource {
public:
    std::int64_t idleNanoseconds() override { return 0; }
};

// The core objects of the start-up that exist right now, in start-up order.
std::vector<std::string> existing() {
    std::vector<std::string> names;
    const auto note = [&names](bool exists, const char* name) {
        if (exists) {
            names.emplace_back(name);
        }
    };
    // Asks HasInstance(), not Instance(), which ends the process when the object has not been
    // made.
    note(vexilon::Data::HasInstance(), "data store");
    note(ConversationStore::HasInstance(), "conversation store");
    note(VexilonClient::HasInstance(), "protocol client");
    note(OutgoingMessageQueue::HasInstance(), "outgoing message queue");
    note(ConnectionAPI::HasInstance(), "client command table");
    note(AutoAway::HasInstance(), "automatic away");
    return names;
}

class ClientSessionTest : public ::testing::Test {
protected:
    ClientSessionTest() { EXPECT_FALSE(session::CoreObjects::anyExists()); }
    // Runs once the test body's locals are gone, so it also checks that destroying a session that
    // is still running takes its core down.
    ~ClientSessionTest() override { EXPECT_FALSE(session::CoreObjects::anyExists()); }

    session::SessionOptions options() {
        session::SessionOptions made;
        made.mainQueue = &main_;
        made.timers = &timers_;
        made.clock = &clock_;
        made.idleTime = &idle_;
        // Settings, folders and history get separate places, so a test can tell which option a
        // path came from.
        made.settingsFile = folder_.path() + "/settings.ini";
        made.folderRoot = folder_.path() + "/root";
        made.historyFolder = folder_.path() + "/history";
        made.addLoggers = false;
        // With an injected queue nothing is drained unless a function is given, so the pump has to
        // be wired in here.
        made.drainMainQueue = [this] { main_.pump(); };
        return made;
    }

    qvtest::TempFolder folder_{"qv-session"};
    qvtest::PumpableMainQueue main_;
    qvtest::FakeClock clock_;
    qvtest::FakeTimerService timers_{&clock_};
    FakeIdleTime idle_;
};

// Two observers record the order: component callbacks count the core objects standing, and the
// drain function names them. The five parts of all() plus the data store give the 6 expected.
TEST_F(ClientSessionTest, StartsTheCoreInStartUpOrderThenTheComponentsAndStopsInReverse) {
    std::vector<std::string> log;
    session::SessionOptions given = options();
    // What each step leaves standing shows the order in which the core goes.
    given.drainMainQueue = [&log] {
        std::string standing = "left:";
        for (const std::string& name : existing()) {
            standing += " " + name;
        }
        log.push_back(standing);
    };
    session::ClientSession session(given);
    for (const char* name : {"location plug-in", "notification handler"}) {
        // name is captured by value, since the loop variable is gone when the callbacks run; log
        // is captured by reference and so must be declared before the session.
        session.add(
            name,
            [&log, name] {
                log.push_back(std::string("start ") + name + " with " +
                              std::to_string(existing().size()) + " core objects");
            },
            [&log, name] {
                log.push_back(std::string("stop ") + name + " with " +
                              std::to_string(existing().size()) + " core objects");
            });
    }
    EXPECT_THAT(session.startOrder(),
                ElementsAre("data store", "conversation store", "protocol client",
                            "outgoing message queue", "client command table", "automatic away",
                            "location plug-in", "notification handler"));
    EXPECT_TRUE(existing().empty());

    session.start();
    EXPECT_TRUE(session.started());
    EXPECT_EQ(existing().size(), 6U);
    session.stop();
    EXPECT_FALSE(session.started());
    // Eight names in the start order give eight drains on the way down: two with all 6 core
    // objects as the components stop, then 5, 4, 3, 2, 1 and 0 as the core objects go. Starting
    // adds no drain entries.
    EXPECT_THAT(
        log,
        ElementsAre("start location plug-in with 6 core objects",
                    "start notification handler with 6 core objects",
                    "stop notification handler with 6 core objects",
                    "left: data store conversation store protocol client outgoing message queue "
                    "client command table automatic away",
                    "stop location plug-in with 6 core objects",
                    "left: data store conversation store protocol client outgoing message queue "
                    "client command table automatic away",
                    "left: data store conversation store protocol client outgoing message queue "
                    "client command table",
                    "left: data store conversation store protocol client outgoing message queue",
                    "left: data store conversation store protocol client",
                    "left: data store conversation store", "left: data store", "left:"));
    EXPECT_TRUE(existing().empty());

    // Stopping again finds nothing to do; a new start starts the components again.
    log.clear();
    session.stop();
    EXPECT_TRUE(log.empty());
    session.start();
    // Two start entries and no drain. The session is left running here, and its destruction has to
    // stop it.
    EXPECT_EQ(log.size(), 2U);
}

// The protocol client alone still brings the data store, the server list and the avatar manager,
// but neither the unread count nor the database.
TEST_F(ClientSessionTest, OnlyTheChosenPartsStartWithTheirHelpersAndStopTakesThemAll) {
    session::SessionOptions given = options();
    given.parts = {session::CorePart::ProtocolClient};
    session::ClientSession session(given);
    // A store made ahead of the start is the one the start keeps.
    session.makeDataStore();
    // A marker for the store's identity: 7 after start() means the same store was kept, 0 later
    // means a new one was made.
    api::VX_SetVariableInt("before.start", 7);
    session.start();
    EXPECT_THAT(existing(), ElementsAre("data store", "protocol client"));
    EXPECT_EQ(api::VX_GetVariableInt("before.start"), 7);
    EXPECT_TRUE(ServerList::HasInstance());
    EXPECT_TRUE(AvatarManager::HasInstance());
    EXPECT_FALSE(ConversationUnreadCount::HasInstance());
    EXPECT_FALSE(ConversationDatabase::HasInstance());
    session.stop();
    EXPECT_FALSE(session::CoreObjects::anyExists());

    // A fresh core: variables are gone, settings come back from the file.
    session.makeDataStore();
    api::VX_SetSettingString("kept", "in the file");
    // Just the data store exists here, with no start() since the last stop; stop() takes it down
    // all the same.
    session.stop();
    EXPECT_FALSE(session::CoreObjects::anyExists());
    session.start();
    EXPECT_EQ(api::VX_GetVariableInt("before.start"), 0);
    char text[32] = {};
    api::VX_GetSettingString("kept", "", text, sizeof text);
    EXPECT_STREQ(text, "in the file");
}

// The server list comes with the protocol client, so that one part is enough.
TEST_F(ClientSessionTest, TheServerGivenIsTheServerListsCurrentEntryBeforeTheClientReadsIt) {
    session::SessionOptions given = options();
    given.parts = {session::CorePart::ProtocolClient};
    given.server = session::SessionOptions::Server{"chat.example", 4443};
    session::ClientSession session(given);
    session.start();
    EXPECT_EQ(ServerList::Instance()->CurrentHost(), "chat.example");
    EXPECT_EQ(ServerList::Instance()->CurrentPort(), 4443);
}

TEST_F(ClientSessionTest, TheMapTileCacheIsMadeOnlyWhenAskedForAndUsesTheGivenTransport) {
    session::SessionOptions given = options();
    // all() sets bits 0 to 4, which is 31, and the tile cache is bit 5, which is 32; 31 & 32 is 0,
    // so has() gives false.
    EXPECT_FALSE(session::CoreParts::all().has(session::CorePart::MapTileCache));
    given.parts = session::CoreParts{}.with(session::CorePart::MapTileCache);
    std::vector<int> asked;
    given.tileTransport = [&asked](api::TileRequest& request) { asked.push_back(request.z); };
    session::ClientSession session(given);
    EXPECT_THAT(session.startOrder(), ElementsAre("data store", "map tile cache"));
    session.start();
    ASSERT_TRUE(fwk::MapTileManager::HasInstance());
    (void)fwk::MapTileManager::Instance()->getTile(0, 0, 1, "1-0-0");
    // One tile gives one request, which has reached the transport by the time getTile() returns.
    // The 1 is its third argument, arriving as z.
    EXPECT_EQ(asked, std::vector<int>{1});
    session.stop();
    EXPECT_FALSE(session::CoreObjects::anyExists());
}

using ClientSessionDeathTest = ClientSessionTest;

// googletest runs suites whose names end in DeathTest ahead of others, hence the alias of the
// fixture. The statements run in a child process, so the sessions built there leave nothing in
// this one.
TEST_F(ClientSessionDeathTest, AnObjectAskedForBeforeTheStartEndsTheProcessNamingItsClass) {
    EXPECT_DEATH(
        {
            session::ClientSession session(options());
            (void)vexilon::Data::Instance();
        },
        "fwk::Singleton<vexilon::Data>: Instance\\(\\) before the session made the instance");
    // With the data store made, the absent object is the client, so the message has to name that
    // class.
    EXPECT_DEATH(
        {
            session::ClientSession session(options());
            session.makeDataStore();
            (void)VexilonClient::Instance();
        },
        "fwk::Singleton<VexilonClient>: Instance\\(\\) before");
}

TEST_F(ClientSessionTest, BindsThePlatformForItsLifeOnly) {
    {
        session::ClientSession session(options());
        EXPECT_EQ(&platform::mainQueue(), &main_);
        EXPECT_EQ(&platform::timers(), &timers_);
        EXPECT_EQ(&platform::clock(), &clock_);
        EXPECT_EQ(&platform::idleTime(), &idle_);
        EXPECT_EQ(platform::UserDefaults::standard().filePath(), folder_.path() + "/settings.ini");
        EXPECT_EQ(platform::Paths::Folder(platform::Paths::Kind::Data),
                  folder_.path() + "/root/data/quorvane/");
        session.start();
        // historyFolder wins over folderRoot: the database lies in /history, not under /root/data.
        EXPECT_EQ(ConversationDatabase::Instance()->Path(),
                  folder_.path() + "/history/conversations.db3");
        EXPECT_EQ(timers_.activeCount(), 1U) << "the automatic away tick";

        // No save is asked for; the file is checked after the scope, when the session has let the
        // settings go.
        api::VX_SetSettingString("Display/Theme", "dark");
    }
    EXPECT_NE(&platform::timers(), &timers_);
    EXPECT_NE(&platform::clock(), &clock_);
    EXPECT_NE(&platform::idleTime(), &idle_);
    // The fake outlives the session, so a timer left running would still be counted here.
    EXPECT_EQ(timers_.activeCount(), 0U);
    EXPECT_NE(platform::Paths::Folder(platform::Paths::Kind::Data),
              folder_.path() + "/root/data/quorvane/");
    // The settings reached their file when the session let go of it.
    EXPECT_THAT(readFile(folder_.path() + "/settings.ini"), ::testing::HasSubstr("dark"));
}

// A component added to a running session goes on top of what has already started, so it is the
// first to stop.
TEST_F(ClientSessionTest, AComponentAddedWhileRunningStartsAtOnceAndStopsFirst) {
    std::vector<std::string> log;
    session::ClientSession session(options());
    session.add(
        "early", [&] { log.push_back("early up"); }, [&] { log.push_back("early down"); });
    session.start();
    session.add(
        "late", [&] { log.push_back("late up"); }, [&] { log.push_back("late down"); });
    // A null component is ignored: it leaves no trace in the log, and the stop still runs through
    // the others.
    session.add(nullptr);
    session.stop();
    EXPECT_THAT(log, ElementsAre("early up", "late up", "late down", "early down"));
}

TEST_F(ClientSessionTest, TheLoggingStepAddsARollingFileLoggerAndTakesItOffAtStop) {
    session::SessionOptions given = options();
    given.addLoggers = true;
    given.logFolder = folder_.path() + "/logs";
    given.parts = {};
    session::ClientSession session(given);
    EXPECT_EQ(session.loggers().fileLogger(), nullptr);
    session.start();
    // Holding the pointer keeps the logger alive past stop(), so the absence of the second line
    // shows that it was taken off the log, not merely destroyed.
    const std::shared_ptr<LgFileLogger> fileLogger = session.loggers().fileLogger();
    ASSERT_NE(fileLogger, nullptr);
    EXPECT_EQ(fileLogger->rollingFrequency(), 86400.0);
    EXPECT_EQ(fileLogger->logFileManager()->maximumNumberOfLogFiles(), 7U);
    VX_LOG(logging::kLogError, "while the session runs");
    session.stop();
    EXPECT_EQ(session.loggers().fileLogger(), nullptr);
    VX_LOG(logging::kLogError, "after the session");

    std::string logged;
    for (const auto& entry : std::filesystem::directory_iterator(given.logFolder)) {
        logged += readFile(entry.path().string());
    }
    EXPECT_THAT(logged, ::testing::HasSubstr("): while the session runs\n"));
    EXPECT_THAT(logged, ::testing::Not(::testing::HasSubstr("after the session")));
}

} // namespace

namespace {

// logFolder stays empty here, so the log lands in the application's own folder under folderRoot.
TEST_F(ClientSessionTest, TheProgramsLoggingWritesItsFileUnderTheStateFolder) {
    session::SessionOptions given = options();
    given.addLoggers = true;
    {
        // Written before the session exists, and closed by the inner scope, so the level is in the
        // file when the session binds it.
        std::ofstream settings(given.settingsFile);
        settings << "[General]\nvexilon.loglevel=15\n";
    }
    session::ClientSession session(given);
    session.start();
    VX_LOG(logging::kLogVerbose, "a verbose line the stored level lets through");
    session.stop();

    const std::string logFolder = given.folderRoot + "/state/quorvane/log";
    std::string logged;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder)) {
        logged += readFile(entry.path().string());
    }
    EXPECT_THAT(logged, ::testing::HasSubstr("a verbose line the stored level lets through"));
}

} // namespace
