/*
 * Checks what the status bar says at three levels: the pure computation from inputs to content,
 * the tracking of connection states that tells whether a server was found, and the controller that
 * recomputes when the core changes. A further test covers the alert for a history that cannot be
 * written. The first two levels need no session; the controller and the alert run on a test
 * session that is never started, so its data store alone carries the variables and events. Updates
 * arrive within the call that causes them, so no test here pumps the queue.
 */
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/shell/HistoryWriteAlert.h"
#include "ui/quorvane/shell/ServerReachability.h"
#include "ui/quorvane/shell/StatusBarContent.h"
#include "ui/quorvane/shell/StatusBarController.h"
#include "ui/quorvane/shell/tests/ShellTestSession.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::StatusBarContent;
using shell::StatusBarInputs;

// The defaults describe a user who is online, with no names, no status message and no packet on
// its way. The arguments go by position, so a case about progress has to spell out the empty names
// before it.
StatusBarInputs inputs(int state, int unread, const char* nick = "", const char* user = "",
                       const char* statusMessage = "", int online = 1, int total = 0,
                       int done = 0) {
    StatusBarInputs made;
    made.connectionState = state;
    made.unreadMessages = unread;
    made.nickname = QString::fromUtf8(nick);
    made.userName = QString::fromUtf8(user);
    made.statusMessage = QString::fromUtf8(statusMessage);
    made.onlineStatus = online;
    made.progressTotal = total;
    made.progressDone = done;
    return made;
}

// Takes and returns the inputs by value, as syncing does, so the two can be nested around inputs
// to build one case.
StatusBarInputs unwritten(StatusBarInputs made, std::int64_t count) {
    made.unwrittenMessages = count;
    return made;
}

StatusBarInputs syncing(StatusBarInputs made, int state) {
    made.historySync = state;
    return made;
}

TEST(StatusBarContentTest, UpdateRules) {
    struct Case {
        const char* what;
        StatusBarInputs in;
        const char* title;
        bool progress;
        const char* subtitle; // null: hidden
    };
    // The subtitle cases fix a ranking: unwritten messages come before sync trouble, then the
    // unread count, then the status message while connected, and "No Messages" last. Progress
    // needs both state 40 and a total of at least 512: 511 shows none, 512 does and hides the
    // subtitle despite five unread messages, and 4096 in state 50 shows none.
    const Case cases[] = {
        {"offline", inputs(0, 0), "Offline", false, "No Messages"},
        {"connected by nickname", inputs(100, 0, "Demo User", "demo"), "Demo User - Online", false,
         "No Messages"},
        {"connected by user name", inputs(100, 0, "", "demo", "", 2), "demo - Away", false,
         "No Messages"},
        {"connected without names", inputs(100, 0), "", false, "No Messages"},
        {"status message when nothing is unread", inputs(100, 0, "D", "d", "Out for lunch"),
         "D - Online", false, "Out for lunch"},
        {"the status message only while connected", inputs(130, 0, "D", "d", "Out for lunch"),
         "Reconnect Pending...", false, "No Messages"},
        {"one new message", inputs(100, 1, "D", "d", "Out"), "D - Online", false, "1 New Message"},
        {"three new messages", inputs(100, 3, "D"), "D - Online", false, "3 New Messages"},
        {"unread while offline", inputs(0, 12), "Offline", false, "12 New Messages"},
        {"logging in, small packet", inputs(40, 0, "", "", "", 0, 511, 100), "Logging in...", false,
         "No Messages"},
        {"logging in, large packet", inputs(40, 5, "", "", "", 0, 512, 100), "Logging in...", true,
         nullptr},
        {"large packet after logging in", inputs(50, 0, "", "", "", 0, 4096, 100),
         "Synchronizing contacts...", false, "No Messages"},
        {"one message the history cannot take", unwritten(inputs(100, 4, "D"), 1), "D - Online",
         false, "History cannot be written: 1 message waiting"},
        {"several the history cannot take", unwritten(inputs(0, 0), 250), "Offline", false,
         "History cannot be written: 250 messages waiting"},
        {"a sync that does not answer", syncing(inputs(100, 2, "D"), 1), "D - Online", false,
         "Saving the history is slow; received messages are kept waiting"},
        {"syncs that keep failing", syncing(inputs(100, 2, "D"), 2), "D - Online", false,
         "The history cannot be kept: saving received messages keeps failing"},
        {"unwritten messages say more than a failing sync",
         syncing(unwritten(inputs(100, 0, "D"), 1), 2), "D - Online", false,
         "History cannot be written: 1 message waiting"},
    };
    for (const Case& c : cases) {
        const StatusBarContent content = StatusBarContent::compute(c.in);
        EXPECT_EQ(content.title, QString::fromUtf8(c.title)) << c.what;
        // A name keeps the state after it in sight; a state alone has nothing to keep.
        const qsizetype dash = content.title.indexOf(QStringLiteral(" - "));
        // The kept end is a length counted from the dash to the end of the title. For "Demo User -
        // Online" the dash part starts at 9 of 18 characters, so 9 are kept; "Offline" has no dash
        // and gives 0.
        EXPECT_EQ(content.titleKeptEnd, dash < 0 ? 0 : content.title.size() - dash) << c.what;
        EXPECT_EQ(content.progressShown, c.progress) << c.what;
        EXPECT_EQ(content.subtitleShown, c.subtitle != nullptr) << c.what;
        if (c.subtitle != nullptr) {
            EXPECT_EQ(content.subtitle, QString::fromUtf8(c.subtitle)) << c.what;
        }
    }
    const StatusBarContent progress =
        StatusBarContent::compute(inputs(40, 0, "", "", "", 0, 512, 100));
    EXPECT_EQ(progress.progressMaximum, 512);
    EXPECT_EQ(progress.progressValue, 100);
}

// Whether the last attempt found no server, learnt from the states one after the other.
TEST(ServerReachabilityTest, AnAttemptThatEndsBeforeTheServerAnsweredFoundNoServer) {
    struct Case {
        const char* what;
        std::vector<int> states;
        bool unreachable;
    };
    // The states 20 and 30 belong to an attempt not yet answered; falling from them to 0 marks the
    // server as unreachable, and 130 leaves the mark standing. In 30, 0, 130, 30, 40, 100 the
    // first 0 sets the mark and the answered second attempt clears it. A 0 after 100 is a lost or
    // ended connection, not a failed attempt.
    const Case cases[] = {
        {"never tried", {0}, false},
        {"refused, then waiting to reconnect", {30, 0, 130}, true},
        {"name not resolved", {20, 0}, true},
        {"retried and refused again", {30, 0, 130, 30, 0, 130}, true},
        {"signed in", {30, 38, 40, 100}, false},
        {"reached at the next attempt", {30, 0, 130, 30, 40, 100}, false},
        {"the connection dropped after sign-in", {30, 40, 100, 0, 130}, false},
        {"signed out", {100, 110, 120, 0}, false},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, because the answer depends on the states seen before.
        shell::ServerReachability reachability;
        for (const int state : c.states) {
            reachability.observe(state);
        }
        EXPECT_EQ(reachability.unreachable(), c.unreachable) << c.what;
    }
    // Two messages are unread, yet the subtitle speaks of the server: an unreachable server
    // outranks the unread count. The title still comes from state 130.
    StatusBarInputs lost = inputs(130, 2);
    lost.serverUnreachable = true;
    const StatusBarContent content = StatusBarContent::compute(lost);
    EXPECT_EQ(content.title, "Reconnect Pending...");
    EXPECT_EQ(content.subtitle, "The server could not be reached. Check your network connection; "
                                "Quorvane keeps trying.");
}

class RecordingStatusBar final : public shell::StatusBarView {
public:
    void show(const StatusBarContent& content) override { shown.push_back(content); }
    // Keeps each content in turn, so the last one is what the bar shows now and the size counts
    // the updates.
    std::vector<StatusBarContent> shown;
};

TEST(StatusBarControllerTest, FollowsTheCoreAndShowsServerTextAsItIs) {
    shelltest::ShellTestSession session;
    RecordingStatusBar view;
    {
        // The constructor shows the present state once by itself, so the bar is filled before
        // anything changes.
        shell::StatusBarController controller(view);
        ASSERT_EQ(view.shown.size(), 1U);
        EXPECT_EQ(view.shown.back().title, "Offline");

        // A total of 2048 is above the 512 limit, so the bar shows progress once the state is 40,
        // and the done count reaches the view unscaled.
        api::VX_SetVariableInt("Connection/PacketProgress/Total", 2048);
        api::VX_SetVariableInt("connection.state", 40);
        api::VX_SetVariableInt("Connection/PacketProgress/Done", 1024);
        EXPECT_TRUE(view.shown.back().progressShown);
        EXPECT_EQ(view.shown.back().progressValue, 1024);

        ServiceHandle* mine = api::VX_GetMyService();
        VX_SERVICEDATA record{};
        // The flags name the three fields filled in below; the rest of the record stays zeroed.
        record.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kOnlineStatus |
                        VX_SERVICEDATA::kStatusMessage;
        record.szNickName = "<b>Tom</b> & Jerry";
        record.szStatusMessage = "<img src=x>";
        record.nOnlineStatus = 5;
        api::VX_UpdateService(mine, &record);
        api::VX_ReleaseService(mine);
        api::VX_SetVariableInt("connection.state", 100);
        // Online status 5 reads as "Busy". The name and the message reach the view character for
        // character, with the angle brackets and the ampersand neither escaped nor stripped.
        EXPECT_EQ(view.shown.back().title, "<b>Tom</b> & Jerry - Busy");
        EXPECT_EQ(view.shown.back().subtitle, "<img src=x>");

        api::VX_SetVariableInt("messages.unread", 2);
        EXPECT_EQ(view.shown.back().subtitle, "2 New Messages");
        api::VX_SetVariableInt64("messages.unwritten", 3);
        EXPECT_EQ(view.shown.back().subtitle, "History cannot be written: 3 messages waiting");
        // Back at zero, the unread count that was covered meanwhile shows again, although it was
        // not set anew.
        api::VX_SetVariableInt64("messages.unwritten", 0);
        EXPECT_EQ(view.shown.back().subtitle, "2 New Messages");
        const std::size_t before = view.shown.size();
        api::VX_SetVariableInt("Connection/Throttling/Duration", 30);
        // Throttling is followed too, and one change gives exactly one update.
        EXPECT_EQ(view.shown.size(), before + 1);
    }
    // Gone with the controller: no more updates.
    const std::size_t after = view.shown.size();
    // The view outlives the controller on purpose: a subscription left behind would add another
    // entry here.
    api::VX_SetVariableInt("messages.unread", 3);
    EXPECT_EQ(view.shown.size(), after);
}

TEST(HistoryWriteAlertTest, OneAlertWhileWritingFailsAndAnotherOnlyOnceItWasAnswered) {
    shelltest::ShellTestSession session;
    ui::RecordingAlertPresenter alerts;
    {
        shell::HistoryWriteAlert alert(alerts);
        // The second event comes while the first alert is unanswered and adds none. Once that is
        // answered, the third event brings the second alert, which is still open when the block
        // ends.
        api::VX_EmitEvent("messages.unwritten.failed", nullptr);
        api::VX_EmitEvent("messages.unwritten.failed", nullptr);
        ASSERT_EQ(alerts.alerts().size(), 1U);
        EXPECT_EQ(alerts.alerts()[0].message, "The conversation history cannot be written.");
        ASSERT_TRUE(alerts.answer());
        api::VX_EmitEvent("messages.unwritten.failed", nullptr);
        EXPECT_EQ(alerts.alerts().size(), 2U);
    }
    // Answered after the program let it go: nothing freed is touched, nothing more shown.
    EXPECT_TRUE(alerts.answer());
    api::VX_EmitEvent("messages.unwritten.failed", nullptr);
    EXPECT_EQ(alerts.alerts().size(), 2U);
}

} // namespace
