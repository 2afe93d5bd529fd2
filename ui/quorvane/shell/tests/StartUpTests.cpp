/*
 * Drives the application delegate through launch, window opening and closing, quitting and
 * termination on a fake session, and checks each step against one shared log of strings. The
 * recording windows, parts, components and host append to that log, so an exact match on it proves
 * both which calls came and their order across objects. Tests that are not about launching call
 * the fixture's startUp first, which pumps the main queue and then clears the log. From there a
 * test calls the delegate, closes a window through the host or emits an api event, and reads the
 * log straight after, without another pump.
 */
#include "ui/quorvane/shell/AppDelegateHost.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellParts.h"
#include "ui/quorvane/shell/ShellWindows.h"
#include "ui/quorvane/shell/tests/ShellTestSession.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Group.h"
#include "core/api/ShellHooks.h"
#include "core/client/AutoAway.h"
#include "core/libcommon/SessionComponent.h"
#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogMessage.h"
#include "support/logging/VxLog.h"
#include "ui/common/AlertPresenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Log = std::vector<std::string>;

// A secondary window that notes what is done to it in the shared log.
template <class Interface>
class RecordingWindow : public Interface {
public:
    // The log is held by reference and written again from the destructor, so it must outlive the
    // window. The drop entry shows the moment a controller is given up, which a second make entry
    // alone would not.
    RecordingWindow(Log& log, std::string name) : log_(log), name_(std::move(name)) {
        log_.push_back("make " + name_);
    }
    ~RecordingWindow() override { log_.push_back("drop " + name_); }
    [[nodiscard]] const void* windowHandle() const override { return &window_; }
    void showWindow() override { log_.push_back("show " + name_); }

protected:
    Log& log_;
    std::string name_;

private:
    // Its address serves as the window handle and its value is never read. Two live windows cannot
    // share an address, so a handle passed to the host's close picks out one controller.
    int window_ = 0;
};

class RecordingServiceEdit final : public RecordingWindow<shell::ServiceEditWindow> {
public:
    using RecordingWindow::RecordingWindow;
    void setService(ServiceHandle* /*service*/) override { log_.push_back("set service"); }
};

class RecordingContactDiscovery final : public RecordingWindow<shell::ContactDiscoveryWindow> {
public:
    using RecordingWindow::RecordingWindow;
    void showSearchTab() override { log_.push_back("search tab"); }
    void showAddContactTab() override { log_.push_back("add contact tab"); }
};

class RecordingGroupDetail final : public RecordingWindow<shell::GroupDetailWindow> {
public:
    using RecordingWindow::RecordingWindow;
    // Logs the id rather than the pointer, so that an expectation can name the group, as in "set
    // group 12345".
    void setGroupWithHandle(Q::Group* group) override {
        log_.push_back("set group " + std::to_string(api::VX_GetGroupId(group)));
    }
};

class RecordingWindows final : public shell::ShellWindowFactory {
public:
    explicit RecordingWindows(Log& log) : log_(log) {}
    // Plain windows take the default type; those with extra calls name their own recording class,
    // which inherits the base constructor. The name ends up in the make, show and drop entries, so
    // "account" and "primary account" stay apart in the log although both are
    // RecordingServiceEdit.
    template <class T = RecordingWindow<shell::ShellWindow>>
    std::unique_ptr<T> make(const char* name) {
        return std::make_unique<T>(log_, name);
    }
    std::unique_ptr<shell::ShellWindow> makeSettingsWindow() override { return make("settings"); }
    std::unique_ptr<shell::ServiceEditWindow> makeServiceEditWindow() override {
        return make<RecordingServiceEdit>("account");
    }
    std::unique_ptr<shell::ServiceEditWindow> makeServiceEditWindowForPrimaryService() override {
        return make<RecordingServiceEdit>("primary account");
    }
    std::unique_ptr<shell::ContactDiscoveryWindow> makeContactDiscoveryWindow() override {
        return make<RecordingContactDiscovery>("contact discovery");
    }
    std::unique_ptr<shell::ShellWindow> makeGroupDiscoveryWindow() override {
        return make("group discovery");
    }
    std::unique_ptr<shell::ShellWindow> makeJoinGroupWindow() override {
        return make("join group");
    }
    std::unique_ptr<shell::ShellWindow> makeCreateGroupWindow() override {
        return make("create group");
    }
    std::unique_ptr<shell::ShellWindow> makeStoreWindow() override { return make("store"); }
    std::unique_ptr<shell::ShellWindow> makeNotificationsWindow() override {
        return make("notifications");
    }
    std::unique_ptr<shell::ShellWindow> makeLocationWindow() override { return make("location"); }
    std::unique_ptr<shell::GroupDetailWindow> makeGroupDetailWindow() override {
        return make<RecordingGroupDetail>("group detail");
    }

private:
    Log& log_;
};

class RecordingComponent final : public session::SessionComponent {
public:
    RecordingComponent(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    [[nodiscard]] std::string name() const override { return name_; }
    // "automatic away" is the last core entry in the start order that the first test expects, so
    // an existing AutoAway stands for the whole core. Started too early, a component would log a
    // longer string, and the exact match on the log would fail.
    void start() override {
        // Every core object stands before the shell's objects come.
        log_.push_back(std::string("start ") + name_ +
                       (AutoAway::HasInstance() ? "" : " (before the core!)"));
    }
    void stop() override { log_.push_back("stop " + name_); }

private:
    Log& log_;
    std::string name_;
};

// One object plays the parts and also the two helpers they hand out, which is why facebook and
// downloadCache return the object itself. Their entries thus fall into the same sequence as the
// start-up steps.
class RecordingParts final : public shell::ShellParts,
                             public shell::FacebookConnect,
                             public shell::DownloadCache {
public:
    explicit RecordingParts(Log& log) : log_(log) {}
    // The caller takes ownership of the components. They refer to the log and not to this object,
    // so they may outlive it, as they do in the fixture, where the parts are destroyed before the
    // session.
    std::vector<std::unique_ptr<session::SessionComponent>> startupComponents() override {
        std::vector<std::unique_ptr<session::SessionComponent>> components;
        for (const char* name : {"location plug-in", "notification handler", "chat window registry",
                                 "user-notification manager", "notification banner"}) {
            components.push_back(std::make_unique<RecordingComponent>(log_, name));
        }
        return components;
    }
    void markSessionBreaks() override { log_.push_back("session breaks"); }
    FacebookConnect& facebook() override { return *this; }
    DownloadCache& downloadCache() override { return *this; }
    bool handleLoginError() override {
        log_.push_back("facebook login error");
        return false;
    }
    void logout() override { log_.push_back("facebook logout"); }
    // The entry is written before the throw, so a failing attempt still shows in the log.
    void clearCachedResponsesForStoragePolicy(int policy) override {
        log_.push_back("clear cache " + std::to_string(policy));
        if (failingPolicy == policy) {
            throw std::runtime_error("FailedToRemoveCacheFile");
        }
    }

    // The tests see policies 1 and 0, so the default of -1 lets both succeed.
    int failingPolicy = -1;

private:
    Log& log_;
};

class RecordingHost final : public shell::AppDelegateHost {
public:
    explicit RecordingHost(Log& log) : log_(log) {}
    void installDockTile() override { log_.push_back("dock tile"); }
    void createInitialViews() override { log_.push_back("initial views"); }
    // Keeps the delegate's callback so that close can play the part of the desktop reporting a
    // closed window. Registering is the last start-up step, so close may be used only after
    // start-up has run.
    void watchWindowsClosing(WindowClosed closed) override {
        log_.push_back("watch windows closing");
        closed_ = std::move(closed);
    }
    void showMainWindow() override { log_.push_back("main window forward"); }
    void openURL(const QString& url) override { log_.push_back("open " + url.toStdString()); }
    void quitApplication(bool askWindows) override {
        log_.push_back(askWindows ? "quit" : "quit at once");
    }

    void close(const void* window) const { closed_(window); }

private:
    Log& log_;
    WindowClosed closed_;
};

// Catches what the logging macro writes.
class CaptureLogger final : public LgAbstractLogger {
public:
    CaptureLogger() : LgAbstractLogger("test.shell") {}
    void logMessage(const LgLogMessage& message) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(message.logMsg());
    }
    // Returns a copy made under the lock, so the caller can go through the lines while another
    // thread may still be logging.
    Log lines() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    Log lines_;
};

class StartUpTest : public ::testing::Test {
protected:
    // The session's components write here until the session goes.
    Log log_;
    // Members are destroyed from the last to the first: the delegate goes while the session,
    // parts, windows and host it was built from still stand, and the session goes before the log
    // its components write to. Keep this order when adding members.
    shelltest::ShellTestSession session_{session::CoreParts::all()};
    RecordingParts parts_{log_};
    RecordingWindows windows_{log_};
    RecordingHost host_{log_};
    shell::QuorvaneAppDelegate delegate_{*session_.session, parts_, windows_, host_};

    // Leaves the delegate as it is after an offline launch: the primary account window already
    // exists, though its make and show entries are cleared. Later expectations therefore hold only
    // what the test itself causes. A failed assertion here returns from this helper, not from the
    // calling test.
    void startUp() {
        delegate_.applicationWillFinishLaunching();
        delegate_.applicationDidFinishLaunching();
        session_.main.pump();
        ASSERT_TRUE(delegate_.startedUp());
        log_.clear();
    }
};

TEST_F(StartUpTest, StartsOnTheNextTurnInTheFixedOrder) {
    delegate_.applicationWillFinishLaunching();
    delegate_.applicationDidFinishLaunching();
    // Launching has finished first: nothing is made yet.
    EXPECT_FALSE(delegate_.startedUp());
    EXPECT_TRUE(log_.empty());
    session_.main.pump();

    // The data store comes first because the test session makes it in its constructor. The other
    // ten are made during the pump, with the five shell components after the core.
    EXPECT_THAT(session_.session->startOrder(),
                ElementsAre("data store", "conversation store", "protocol client",
                            "outgoing message queue", "client command table", "automatic away",
                            "location plug-in", "notification handler", "chat window registry",
                            "user-notification manager", "notification banner"));
    // The components start before the delegate touches the dock tile or makes a view. The account
    // window appears because the fresh session is offline; compare the next test, where a sign-in
    // is already under way.
    EXPECT_THAT(log_, ElementsAre("start location plug-in", "start notification handler",
                                  "start chat window registry", "start user-notification manager",
                                  "start notification banner", "dock tile", "session breaks",
                                  "initial views", "make primary account", "show primary account",
                                  "watch windows closing"));

    // The clear-cache order of the server empties the permanent store, then the session one.
    log_.clear();
    api::VX_EmitEvent("notification/received/clearcache", nullptr);
    EXPECT_THAT(log_, ElementsAre("clear cache 1", "clear cache 0"));

    // Start-up runs once.
    log_.clear();
    // Called directly, past the launch methods, to show that the guard sits in startUp itself.
    delegate_.startUp();
    EXPECT_TRUE(log_.empty());
}

TEST_F(StartUpTest, NoSignInWindowWhileASignInIsUnderWay) {
    // Must be set before the pump, since that is when start-up decides about the account window.
    // State 40 is the one the status bar titles "Logging in...".
    api::VX_SetVariableInt("connection.state", 40);
    delegate_.applicationDidFinishLaunching();
    session_.main.pump();
    // The substring covers make and show entries of both account windows, so neither kind may turn
    // up at any step.
    for (const std::string& entry : log_) {
        EXPECT_THAT(entry, ::testing::Not(HasSubstr("account"))) << entry;
    }
}

TEST_F(StartUpTest, AFailingCacheIsLoggedAndTheProgramGoesOn) {
    startUp();
    auto capture = std::make_shared<CaptureLogger>();
    // Added after start-up and removed before the lines are read, so that the count of one covers
    // just the clear-cache event.
    LgLog::addLogger(capture);
    // The permanent store, policy 1, is emptied first, so its exception comes while policy 0 is
    // still to do. Each store therefore needs its own catch: a single one around both would skip
    // the second.
    parts_.failingPolicy = 1;
    api::VX_EmitEvent("notification/received/clearcache", nullptr);
    LgLog::removeLogger(capture);
    // The session store is still emptied after the permanent one failed.
    EXPECT_THAT(log_, ElementsAre("clear cache 1", "clear cache 0"));
    const Log lines = capture->lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines.front(), HasSubstr("FailedToRemoveCacheFile"));
}

TEST_F(StartUpTest, OneControllerOfEachKindUntilItsWindowCloses) {
    startUp();
    // The second call finds the controller of the first and only shows it again, hence one make
    // and two show entries.
    delegate_.preferences();
    delegate_.preferences();
    EXPECT_THAT(log_, ElementsAre("make settings", "show settings", "show settings"));

    // Closing the settings window drops it; Preferences then loads a new one.
    log_.clear();
    // The handle comes from the live controller, so the delegate recognises its own window and
    // drops the controller within the callback. The pointer must not be used after this call.
    host_.close(delegate_.settingsWindowController()->windowHandle());
    EXPECT_EQ(delegate_.settingsWindowController(), nullptr);
    delegate_.preferences();
    EXPECT_THAT(log_, ElementsAre("drop settings", "make settings", "show settings"));

    // Other windows closing change nothing.
    log_.clear();
    // Only the address counts here: it belongs to no controller, as the main window's would not.
    const int mainWindow = 0;
    host_.close(&mainWindow);
    EXPECT_TRUE(log_.empty());
    EXPECT_NE(delegate_.settingsWindowController(), nullptr);
}

// Contact discovery and Add Contact share one window, so the second call logs no make; each shows
// the window before choosing its tab. The account is set before its window is shown. Service
// status makes no window and goes to the host as an address to open.
TEST_F(StartUpTest, WindowOpenersTakeTheirSteps) {
    startUp();
    delegate_.contactDiscovery();
    delegate_.addContact();
    delegate_.showServiceEditControllerForService(nullptr);
    delegate_.showStore();
    delegate_.serviceStatus();
    // The account window that start-up opened for the offline user is the one given the account.
    EXPECT_THAT(
        log_, ElementsAre("make contact discovery", "show contact discovery", "search tab",
                          "show contact discovery", "add contact tab", "set service",
                          "show primary account", "make store", "show store",
                          "open " + shell::QuorvaneAppDelegate::serviceStatusURL().toStdString()));
    // The log check above takes its expected address from the same function, so it would accept
    // any address. This line pins the ending.
    EXPECT_THAT(shell::QuorvaneAppDelegate::serviceStatusURL().toStdString(),
                ::testing::EndsWith("/service-status"));
}

TEST_F(StartUpTest, OneGroupWindowPerGroup) {
    startUp();
    // Each handle got here is released at the end of the test, after the last call that takes it.
    Q::Group* group = api::VX_GetGroup(12345, true);
    Q::Group* other = api::VX_GetGroup(99, true);
    // The group is set only when its window is made: the second call for 12345 adds just a show,
    // while 99 gets a window of its own, which brings the count to two.
    delegate_.showGroupPropertiesForGroup(group);
    delegate_.showGroupPropertiesForGroup(group);
    delegate_.showGroupPropertiesForGroup(other);
    EXPECT_THAT(log_, ElementsAre("make group detail", "set group 12345", "show group detail",
                                  "show group detail", "make group detail", "set group 99",
                                  "show group detail"));
    EXPECT_EQ(delegate_.groupPropertiesCount(), 2U);

    log_.clear();
    // Controllers are looked up by group id. Closing the window of 12345 must leave that of 99 in
    // place, and the next request for 12345 makes a new window and sets the group again.
    host_.close(delegate_.groupPropertiesController(12345)->windowHandle());
    EXPECT_EQ(delegate_.groupPropertiesController(12345), nullptr);
    EXPECT_NE(delegate_.groupPropertiesController(99), nullptr);
    delegate_.showGroupPropertiesForGroup(group);
    EXPECT_THAT(log_, ElementsAre("drop group detail", "make group detail", "set group 12345",
                                  "show group detail"));
    api::VX_ReleaseGroup(group);
    api::VX_ReleaseGroup(other);
}

TEST_F(StartUpTest, QuitLetsGoOfGroupWindowsAndSignsOutOfFacebook) {
    startUp();
    Q::Group* group = api::VX_GetGroup(7, true);
    delegate_.showGroupPropertiesForGroup(group);
    log_.clear();
    delegate_.applicationWillTerminate();
    // The account window from start-up is still held, as the log has no drop entry for it; only
    // the group window is let go, before the sign-out.
    EXPECT_THAT(log_, ElementsAre("drop group detail", "facebook logout"));
    // The clear-cache subscription has ended.
    log_.clear();
    api::VX_EmitEvent("notification/received/clearcache", nullptr);
    EXPECT_TRUE(log_.empty());
    api::VX_ReleaseGroup(group);
}

TEST_F(StartUpTest, TheTileAndItsMenu) {
    startUp();
    EXPECT_TRUE(delegate_.applicationShouldHandleReopen(false));
    EXPECT_THAT(log_, ElementsAre("main window forward"));
    const auto menu = delegate_.applicationDockMenu();
    ASSERT_EQ(menu.size(), 1U);
    EXPECT_EQ(menu.front().title, "Status");
    EXPECT_TRUE(menu.front().presenceSubmenu);
}

TEST_F(StartUpTest, FailedSignInsReachTheFacebookHelper) {
    startUp();
    // A free function of the core's shell hooks, called without the delegate. The entry shows that
    // start-up connected it to the Facebook helper, whose method takes no text, so the message
    // does not reach it.
    VXHandleLoginError("bad password");
    EXPECT_THAT(log_, ElementsAre("facebook login error"));
}

} // namespace

namespace {

// Quit asks first only while received messages wait for the history, and says whether
// quitting keeps them; a quit from the desktop never asks.
TEST_F(StartUpTest, QuitAsksWhileMessagesWaitForTheHistory) {
    startUp();
    ui::RecordingAlertPresenter alerts;
    delegate_.setAlerts(&alerts);

    // Nothing is waiting yet, so the request goes straight to the host without an alert.
    delegate_.requestQuit();
    EXPECT_THAT(log_, ElementsAre("quit"));
    EXPECT_TRUE(alerts.alerts().empty());

    struct Case {
        bool kept;
        int button;
        const char* quitButton;
        std::vector<std::string> steps;
    };
    // The button is an index into Wait and the quit button. With 0 the steps stay empty and the
    // program runs on; with 1 the host is asked to quit. The wording of the quit button follows
    // the kept variable alone.
    const std::vector<Case> cases{
        {true, 0, "Quit and Keep Them", {}},
        {true, 1, "Quit and Keep Them", {"quit"}},
        {false, 1, "Quit Anyway", {"quit"}},
    };
    api::VX_SetVariableInt64("messages.unwritten", 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quitButton + std::to_string(c.button));
        log_.clear();
        api::VX_SetVariableInt64("messages.unwritten.kept", c.kept ? 1 : 0);
        // The presenter keeps the alerts of earlier cases, so the check is for one more than
        // before, not for one in all.
        const std::size_t before = alerts.alerts().size();
        delegate_.requestQuit();
        // Asked once, however often Quit is chosen meanwhile.
        delegate_.requestQuit();
        ASSERT_EQ(alerts.alerts().size(), before + 1);
        // The host hears nothing until the alert is answered, even though Quit was chosen twice.
        EXPECT_TRUE(log_.empty());
        const ui::Alert& alert = alerts.alerts().back();
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Wait"), c.quitButton}));
        EXPECT_TRUE(alert.informativeText.startsWith(QStringLiteral("12 received messages")));
        EXPECT_EQ(alert.informativeText.contains(QStringLiteral("they are lost")), !c.kept);
        ASSERT_TRUE(alerts.answer(c.button));
        EXPECT_EQ(log_, c.steps);
    }

    log_.clear();
    // Twelve messages still wait and would be lost, as the last case left them, yet no alert
    // appears. The host gets askWindows as false, which it logs as "quit at once".
    delegate_.quitWithoutAsking();
    EXPECT_THAT(log_, ElementsAre("quit at once"));
    EXPECT_EQ(alerts.unanswered(), 0U);
    api::VX_SetVariableInt64("messages.unwritten", 0);
}

} // namespace
