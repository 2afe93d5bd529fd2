/*
 * Runs the real shell, with its main window, status bar, tray tile and alerts, on fake parts and
 * checks what a user would see. Each fixture test gets its own program, launched and settled
 * before the body and terminated after it. Tests act through key presses, mouse clicks or the api
 * variables, then read the widgets or the delegate. Where the shell reacts through posted events,
 * runUntil() or settle() must come before the check. Tests that may quit replace the host's quit
 * action with a counter.
 */
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/MainWindowController.h"
#include "ui/quorvane/shell/QtAlertPresenter.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellApplication.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/StatusBarWidget.h"
#include "ui/quorvane/shell/TrayTile.h"
#include "ui/quorvane/shell/tests/gui/GuiApp.h"
#include "ui/quorvane/shell/tests/gui/ShellFakes.h"

#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "platform/appkit/ElidedLabel.h"
#include "platform/appkit/WindowTitleWidth.h"
#include "tests/support/TempFolder.h"
#include "ui/common/AlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

// Makes the application object from an environment whose numbers are not C's, and exits
// with 0 when numbers are written the C way afterwards.
[[noreturn]] void makeApplicationAndCheckTheNumericLocale() {
    setenv("LC_ALL", "", 1);
    // C.UTF-8 writes numbers as C does but has another name, and the check below compares names,
    // so a locale left over from the environment is noticed.
    setenv("LC_NUMERIC", "C.UTF-8", 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "locale";
    char* argv[] = {name, nullptr};
    const auto application = shell::ShellApplication::createApplication(argc, argv);
    // A null locale only asks for the current name and changes nothing. std::exit() does not
    // unwind the stack, so the application object is not destroyed and cannot disturb the exit
    // code.
    std::exit(std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") == 0 ? 0 : 3);
}

// The application object sets the process locale from the environment; numbers must still
// be written with "." afterwards. Run in a fresh process, before any application exists.
TEST(ApplicationTest, NumbersAreFormattedTheCWayOnceTheApplicationExists) {
    // The threadsafe style starts the test program again for the child instead of only forking, so
    // no QApplication made by an earlier test is carried over. It has to be set before
    // EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(makeApplicationAndCheckTheNumericLocale(), ::testing::ExitedWithCode(0), "");
}

// The shell on fake parts, windows, pages and presence menus, its settings in a temporary
// folder.
class ShellWindowsTest : public ::testing::Test {
protected:
    // The application object comes first because no QWidget may exist without it. Start-up can
    // finish after launch() returns, so the constructor waits for startedUp() and then drains what
    // that posted; test bodies begin with an idle shell.
    ShellWindowsTest() {
        shellgui::app();
        options_.configDir = QString::fromStdString(folder_.path());
        program_ = std::make_unique<shell::ShellApplication>(
            options_, shell::ShellApplication::Pieces{.parts = parts_,
                                                      .windows = windows_,
                                                      .pages = pages_,
                                                      .presenceMenus = presenceMenus_,
                                                      .session = {}});
        program_->launch();
        EXPECT_TRUE(shellgui::runUntil([this] { return program_->delegate().startedUp(); }));
        shellgui::settle();
    }
    // terminate() runs while the host and its windows still exist. The last settle() carries out
    // the deleteLater() calls that the fake windows make when their controllers go, so no widget
    // leaks into the next test.
    ~ShellWindowsTest() override {
        program_->terminate();
        program_.reset();
        shellgui::settle();
    }

    shell::MainWindow& window() const { return *program_->host().mainWindow(); }
    shell::MainWindowController& controller() const {
        return *program_->host().mainWindowController();
    }
    // The unchecked cast holds because FakePageFactory makes each of its pages as a FakeListPage.
    shellgui::FakeListPage& page(int index) const {
        return static_cast<shellgui::FakeListPage&>(*controller().page(index));
    }

    // Members are destroyed in reverse order, so the folder, the fakes and the options declared
    // before program_ outlive it. Keep program_ last.
    qvtest::TempFolder folder_{"qv-shell-gui"};
    shellgui::FakeShellParts parts_;
    shellgui::FakeWindowFactory windows_;
    shellgui::FakePageFactory pages_;
    shellgui::FakePresenceMenuFactory presenceMenus_;
    shell::CommandLineOptions options_;
    std::unique_ptr<shell::ShellApplication> program_;
};

TEST_F(ShellWindowsTest, StartsOfflineWithHomeAndTheSignInWindow) {
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(controller().visiblePage(), shell::kHomePage);
    // Segments and page views share one index: 0 is home, 1 chats and 2 contacts.
    EXPECT_EQ(window().selectedSegment(), 0);
    EXPECT_TRUE(window().pageView(0)->isVisible());
    EXPECT_FALSE(window().pageView(1)->isVisible());
    ASSERT_NE(program_->delegate().editServiceWindowController(), nullptr);
    EXPECT_EQ(window().statusBar()->titleView()->fullText(), "Offline");
    EXPECT_EQ(window().statusBar()->subtitleView()->fullText(), "No Messages");
    EXPECT_EQ(window().stateButton()->text(), QStringLiteral("Offline \u25BE"));
}

TEST_F(ShellWindowsTest, KeysReachThePagesThroughTheWindow) {
    // Keys go to the window in front: the sign-in window opened over the main one.
    QApplication::setActiveWindow(&window());
    // The keys count from one and the segments from zero, so Ctrl+3 selects segment 2, the
    // contacts page.
    QTest::keyClick(&window(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(controller().visiblePage(), shell::kContactsPage);
    EXPECT_EQ(window().selectedSegment(), 2);
    EXPECT_TRUE(window().pageView(2)->isVisible());
    // Contacts is a searchable page, so the window passes plain letters on to its keyDown(), which
    // appends them one by one. Escape then has to reach clearSearchTerm().
    QTest::keyClicks(&window(), "al");
    EXPECT_EQ(page(shell::kContactsPage).searchTerm(), "al");
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_TRUE(page(shell::kContactsPage).searchTerm().isEmpty());

    // No page answers to Ctrl+9, so the visible page must stay as it was.
    QTest::keyClick(&window(), Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(controller().visiblePage(), shell::kContactsPage);

    // The button is found by its object name; segment1 is the second segment, so chats must show.
    QTest::mouseClick(window().findChild<QToolButton*>(QStringLiteral("segment1")), Qt::LeftButton);
    EXPECT_EQ(controller().visiblePage(), shell::kChatsPage);
}

// The menu bar lives in the main window, yet quitting and the preferences are the program's:
// their keys work while another window of the program is in front.
TEST_F(ShellWindowsTest, QuitAndPreferencesKeysWorkFromAnyWindow) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    for (const QKeySequence& keys :
         {QKeySequence(QStringLiteral("Ctrl+Q")), QKeySequence(QStringLiteral("Ctrl+,"))}) {
        QAction* found = nullptr;
        // Two actions with the same keys would make the shortcut ambiguous. Qt triggers neither in
        // that case, and the count of 1 below would fail.
        for (QAction* action : window().findChildren<QAction*>()) {
            if (action->shortcut() == keys) {
                found = action;
            }
        }
        ASSERT_NE(found, nullptr) << keys.toString().toStdString();
        // Heard, not performed: quitting would end the test's own loop.
        QObject::disconnect(found, &QAction::triggered, nullptr, nullptr);
        // The spy has to be made after the disconnect, which removes every receiver of the signal
        // and would take the spy with it.
        QSignalSpy triggered(found, &QAction::triggered);
        // The keys are sent to the other window, so they only arrive if the shortcut's scope is
        // wider than the main window.
        QTest::keySequence(&other, keys);
        EXPECT_EQ(triggered.count(), 1) << "keys " << keys.toString().toStdString();
    }
}

TEST_F(ShellWindowsTest, ServerTextIsShownAsWritten) {
    ServiceHandle* mine = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    // uFlags names the three fields filled in below; the others stay zero from the initialiser.
    record.uFlags =
        VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kOnlineStatus | VX_SERVICEDATA::kStatusMessage;
    record.szNickName = "<b>Tom</b> & Jerry";
    record.szStatusMessage = "<a href='x'>link</a>";
    record.nOnlineStatus = 1;
    api::VX_UpdateService(mine, &record);
    api::VX_ReleaseService(mine);
    api::VX_SetVariableInt("connection.state", 100);

    platform::appkit::ElidedLabel* title = window().statusBar()->titleView();
    // A QLabel left on automatic format would take the tags for rich text and show a bold name or
    // a link. Plain text keeps each character, including the ampersand, as it was sent.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->fullText(), "<b>Tom</b> & Jerry - Online");
    EXPECT_EQ(window().statusBar()->subtitleView()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window().statusBar()->subtitleView()->fullText(), "<a href='x'>link</a>");
    EXPECT_EQ(window().stateButton()->text(), QStringLiteral("Online \u25BE"));
    api::VX_SetVariableInt("connection.state", 0);
}

TEST_F(ShellWindowsTest, ALongNicknameIsCutBeforeTheState) {
    // 40 wide letters and the 16 of the suffix make 56 characters, meant to be far more than the
    // status bar has room for.
    const QString nickname = QString(40, QLatin1Char('W')) + QStringLiteral("VeryLongNickname");
    ServiceHandle* mine = api::VX_GetMyService();
    VX_SERVICEDATA record{};
    record.uFlags = VX_SERVICEDATA::kNickName | VX_SERVICEDATA::kOnlineStatus;
    // szNickName points into this array, so the array must stay alive until VX_UpdateService() has
    // been called. A temporary from toUtf8() would be gone by then.
    const QByteArray name = nickname.toUtf8();
    record.szNickName = name.constData();
    record.nOnlineStatus = 1;
    api::VX_UpdateService(mine, &record);
    api::VX_ReleaseService(mine);
    api::VX_SetVariableInt("connection.state", 100);

    platform::appkit::ElidedLabel* title = window().statusBar()->titleView();
    EXPECT_EQ(title->fullText(), nickname + QStringLiteral(" - Online"));
    // fullText() keeps the whole string while text() is what is drawn. The ellipsis must stand
    // right before " - Online", which shows that the name was shortened and the state left whole.
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("\u2026 - Online")))
        << title->text().toStdString();
    // Checks the drawn text in pixels against the label's inner width, since a count of characters
    // says nothing in a proportional font.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
    EXPECT_EQ(title->toolTip(), title->fullText());
    api::VX_SetVariableInt("connection.state", 0);
}

TEST_F(ShellWindowsTest, ClosedWindowsAreDroppedAndMadeAfresh) {
    program_->delegate().preferences();
    shell::ShellWindow* first = program_->delegate().settingsWindowController();
    ASSERT_NE(first, nullptr);
    // FakeWindow hands out its QWidget pointer as const void*, so casting back to exactly QWidget*
    // is valid.
    auto* settingsWindow = static_cast<QWidget*>(const_cast<void*>(first->windowHandle()));
    ASSERT_TRUE(shellgui::runUntil([settingsWindow] { return settingsWindow->isVisible(); }));
    settingsWindow->close();
    // The shell drops the controller some time after the close, hence the wait. From here on first
    // points to a destroyed object and settingsWindow may too, so neither is used again.
    ASSERT_TRUE(shellgui::runUntil(
        [this] { return program_->delegate().settingsWindowController() == nullptr; }));
    // The main window closing is not a secondary window's: with a tray it is only hidden.
    int quits = 0;
    // Replacing both hooks makes the outcome independent of the platform's tray and turns a quit
    // into a count.
    program_->host().setTrayAvailable([] { return true; });
    program_->host().setQuit([&quits] { ++quits; });
    window().close();
    shellgui::settle();
    EXPECT_EQ(quits, 0);
    EXPECT_NE(program_->host().mainWindow(), nullptr);
    program_->delegate().showMainWindow();
    EXPECT_TRUE(window().isVisible());
}

// Without a tray a hidden main window could not be brought back: the main window is the
// program, and Ctrl+W on it asks before it quits, as Quit does. Closing another window does
// not ask.
TEST_F(ShellWindowsTest, ClosingTheMainWindowWithoutATrayAsksBeforeItQuits) {
    int quits = 0;
    // Keeps the alerts instead of showing them; answer() takes the index of the button pressed.
    ui::RecordingAlertPresenter alerts;
    program_->delegate().setAlerts(&alerts);
    program_->host().setTrayAvailable([] { return false; });
    program_->host().setQuit([&quits] { ++quits; });
    program_->delegate().preferences();
    auto* settingsWindow = static_cast<QWidget*>(
        const_cast<void*>(program_->delegate().settingsWindowController()->windowHandle()));
    ASSERT_TRUE(shellgui::runUntil([settingsWindow] { return settingsWindow->isVisible(); }));
    // A secondary window goes first: closing it must neither quit nor ask, even with no tray.
    settingsWindow->close();
    shellgui::settle();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(alerts.alerts().empty());

    QApplication::setActiveWindow(&window());
    QTest::keyClick(&window(), Qt::Key_W, Qt::ControlModifier);
    shellgui::settle();
    ASSERT_EQ(alerts.alerts().size(), 1U);
    const ui::Alert& question = alerts.alerts().back();
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Cancel")}));
    // Buttons count from zero, so the default is Cancel and pressing Enter by habit does not quit.
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(question.sheetWindow, &window());
    EXPECT_TRUE(window().isVisible());
    // Asked once, however often the window is closed meanwhile.
    window().close();
    EXPECT_EQ(alerts.alerts().size(), 1U);

    // Index 1 is Cancel: the window stays and nothing quits. It also ends the open question, so
    // the next close may ask again, which makes the second alert.
    ASSERT_TRUE(alerts.answer(1));
    shellgui::settle();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window().isVisible());

    window().close();
    ASSERT_EQ(alerts.alerts().size(), 2U);
    // Index 0 is Quit, the only answer that reaches the host's quit action.
    ASSERT_TRUE(alerts.answer(0));
    EXPECT_EQ(quits, 1);
    // The presenter is a local that is gone before the fixture's destructor terminates the
    // program, so the delegate must let go of it here.
    program_->delegate().setAlerts(nullptr);
}

// Hidden in the tray, the main window's menu bar hears no keys: Ctrl+Q still quits from the
// window in front.
TEST_F(ShellWindowsTest, CtrlQQuitsFromAnyWindowWhileTheMainWindowIsInTheTray) {
    int quits = 0;
    program_->host().setTrayAvailable([] { return true; });
    program_->host().setQuit([&quits] { ++quits; });
    QApplication::setActiveWindow(&window());
    // With a tray, Ctrl+W only hides the main window, which sets up the case under test: no
    // visible menu bar to hear Ctrl+Q.
    QTest::keyClick(&window(), Qt::Key_W, Qt::ControlModifier);
    shellgui::settle();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(quits, 0);

    QWidget chat;
    chat.show();
    chat.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chat));
    QTest::keySequence(&chat, QKeySequence(QStringLiteral("Ctrl+Q")));
    // Exactly one: two handlers hearing the same keys would count twice.
    EXPECT_EQ(quits, 1);
    // Other keys pass.
    QTest::keyClick(&chat, Qt::Key_Q);
    // A plain Q without Ctrl must leave the count at 1.
    EXPECT_EQ(quits, 1);
}

TEST_F(ShellWindowsTest, TheTileFollowsTheUnreadCounts) {
    shell::TrayTile& tile = *program_->host().trayTile();
    // QImage shares its pixels only until one side is changed, so this copy keeps the old picture
    // when the tile is redrawn.
    const QImage before = tile.image();
    EXPECT_EQ(tile.state().secondaryBadge, 0);
    api::VX_SetVariableInt64("messages.unread.unmuted", 3);
    // No events are run in between, so the tile has to follow the variable within the call that
    // sets it.
    EXPECT_EQ(tile.state().secondaryBadge, 3);
    EXPECT_NE(tile.image(), before);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(ShellWindowsTest, TheStateButtonPopsUpThePresenceMenu) {
    QTest::mouseClick(window().stateButton(), Qt::LeftButton);
    QMenu* menu = nullptr;
    // The menu may be made and shown after the click returns, so the search is repeated on each
    // pass until a visible one is found.
    ASSERT_TRUE(shellgui::runUntil([&menu, this] {
        menu = window().findChild<QMenu*>();
        return menu != nullptr && menu->isVisible();
    }));
    // The user's own account's menu, from the factory the shell was given.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "me");
    // The count is a lower bound, as the shell is free to make the menu more than once.
    EXPECT_GE(presenceMenus_.made, 1);
    menu->close();
}

TEST_F(ShellWindowsTest, AlertsShowTheApplicationsIconUnlessTheyWarn) {
    shell::QtAlertPresenter alerts;
    const QImage application = shell::QtAlertPresenter::applicationIcon().pixmap(64).toImage();
    ASSERT_FALSE(application.isNull());
    for (const ui::Alert::Style style :
         {ui::Alert::Style::Informational, ui::Alert::Style::Warning}) {
        ui::Alert alert;
        alert.message = QStringLiteral("Account Created");
        alert.sheetWindow = &window();
        alert.style = style;
        alerts.present(alert, nullptr);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(shellgui::runUntil([&box, this] {
            // findChild() returns the first message box under the window, so this relies on the
            // box of the previous round being gone.
            box = window().findChild<QMessageBox*>();
            return box != nullptr && box->isVisible();
        }));
        if (style == ui::Alert::Style::Informational) {
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            // Images of different formats compare unequal even when they look the same, so the
            // box's picture is converted first.
            EXPECT_EQ(box->iconPixmap().toImage().convertToFormat(application.format()),
                      application);
        } else {
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
        }
        // Wide enough that the window manager shows the title whole.
        EXPECT_GE(box->width(), platform::appkit::widthForWholeTitle(*box));
        box->close();
        // Deleted at once, not with deleteLater(), so the second round cannot find this box again.
        delete box;
    }
}

} // namespace
