// A user's day in the program's chat windows, against the demo world of the test chat server:
// messages from three contacts open their chats by themselves, the user reads and answers
// them, closes and reopens them, quits, starts again and brings the conversations back from
// the server's history. Run with a window manager that puts a window that starts minimised
// into the dock, and with one that leaves it on screen (offscreen has no window manager, so
// its windows stay where they are shown).

#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/client/VexilonClient.h"
#include "platform/appkit/ElidedLabel.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/RunEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ProgramWindows.h"
#include "tests/support/web/PageScript.h"
#include "tests/support/web/WebEngineApplication.h"
#include "ui/quorvane/app/QuorvaneProgram.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/WindowManager.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/shell/MainWindow.h"
#include "ui/quorvane/shell/QuorvaneAppDelegate.h"
#include "ui/quorvane/shell/ShellHost.h"
#include "ui/quorvane/shell/StatusBarWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using chat::ChatWindowController;
using chat::ChatWindowWidget;

// A window manager that honours a minimised start: the window goes to the dock unseen.
class DockingWindowManager final : public chat::WindowManager {
public:
    void showMinimised(QWidget& window) override {
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
    }
};

// A contact of the demo world and what the day brings from and to him.
struct Friend {
    const char* name;
    std::uint64_t id;
    std::vector<QString> said() const {
        const QString stem = QString::fromLatin1(name);
        return {stem + QStringLiteral("-one"), stem + QStringLiteral("-two"),
                stem + QStringLiteral("-reply")};
    }
};

const std::vector<Friend> kFriends = {{"dana", 2005}, {"hana", 2009}, {"kira", 2012}};

class ChatDayE2ETest : public ::testing::TestWithParam<bool> {
protected:
    ChatDayE2ETest() {
        qvtest::webEngineApplication(&shell::ShellApplication::createApplication);
        if (windowManagerDocks()) {
            chat::WindowManager::setShared(&docking_);
        }
    }
    ~ChatDayE2ETest() override {
        quit();
        chat::WindowManager::setShared(nullptr);
    }

    [[nodiscard]] static bool windowManagerDocks() { return GetParam(); }

    void start() {
        shell::CommandLineOptions options;
        options.configDir = QString::fromStdString(folder_.path());
        options.server = ui::ServerOverride{"127.0.0.1", server_.port()};
        program_ = std::make_unique<app::QuorvaneProgram>(options);
        program_->launch();
    }
    void quit() {
        if (program_ != nullptr) {
            program_->terminate();
            program_.reset();
            QCoreApplication::processEvents();
        }
    }

    [[nodiscard]] QWidget* accountWindow() const { return qvtest::accountWindow(*program_); }
    [[nodiscard]] QString statusTitle() const { return qvtest::statusTitle(*program_); }

    [[nodiscard]] bool online() const {
        return statusTitle().endsWith(QStringLiteral(" - Online"));
    }

    // Types the demo account into the sign-in window and signs in; returns once online. A
    // program that remembers the account signs in by itself.
    void signIn() {
        ASSERT_TRUE(qvtest::runEventsUntil([this] {
            return online() || (accountWindow() != nullptr && accountWindow()->isVisible());
        }));
        if (online()) {
            return;
        }
        QWidget* window = accountWindow();
        auto* username = window->findChild<QLineEdit*>(QStringLiteral("usernameTextField"));
        auto* password = window->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
        auto* signIn = window->findChild<QAbstractButton*>(QStringLiteral("loginButtonCell"));
        ASSERT_NE(username, nullptr);
        ASSERT_NE(password, nullptr);
        ASSERT_NE(signIn, nullptr);
        username->clear();
        QTest::keyClicks(username, QStringLiteral("demo"));
        password->clear();
        QTest::keyClicks(password, QStringLiteral("demo1234"));
        QTest::mouseClick(signIn, Qt::LeftButton);
        ASSERT_TRUE(qvtest::runEventsUntil([this] { return online(); }))
            << statusTitle().toStdString();
    }

    static Q::Contact* contactOf(const Friend& f) {
        return VexilonClient::Instance()->GetContact(f.id, false);
    }
    static ChatWindowController* chatOf(const Friend& f) {
        Q::Contact* const contact = contactOf(f);
        return contact == nullptr ? nullptr : chat::ChatWindows::Instance()->FindChat(contact);
    }
    static ChatWindowWidget& windowOf(ChatWindowController& chat) {
        return static_cast<ChatWindowWidget&>(chat.view());
    }
    // Opens the chat as the lists do.
    static ChatWindowController* open(const Friend& f) {
        api::call<api::commands::OpenContactChat>(contactOf(f));
        return chatOf(f);
    }

    static QString pageText(ChatWindowWidget& window) {
        QString text;
        bool done = false;
        window.chatLogWidget().page()->runJavaScript(QStringLiteral("document.body.innerText"),
                                                     [&](const QVariant& value) {
                                                         text = value.toString();
                                                         done = true;
                                                     });
        EXPECT_TRUE(qvtest::runEventsUntil([&] { return done; }));
        return text;
    }
    // Waits until the page shows the words, and checks that it shows each once, in order.
    static void expectShown(ChatWindowWidget& window, const std::vector<QString>& words) {
        QString text;
        ASSERT_TRUE(qvtest::runEventsUntil([&] {
            text = pageText(window);
            for (const QString& word : words) {
                if (!text.contains(word)) {
                    return false;
                }
            }
            return true;
        })) << text.toStdString();
        qsizetype at = -1;
        for (const QString& word : words) {
            EXPECT_EQ(text.count(word), 1) << word.toStdString() << " in " << text.toStdString();
            EXPECT_GT(text.indexOf(word), at) << word.toStdString() << " in " << text.toStdString();
            at = text.indexOf(word);
        }
    }

    std::string say(const Friend& f, const QString& text) {
        return server_.command(std::string("say ") + f.name + " demo text/plain " +
                               text.toStdString());
    }

    connectiontest::ChatServerProcess server_{QV_DEMO_SERVER_SCRIPT};
    qvtest::TempFolder folder_{"qv-chatday"};
    DockingWindowManager docking_;
    std::unique_ptr<app::QuorvaneProgram> program_;
};

TEST_P(ChatDayE2ETest, MessagesAreSeenAnsweredAndBroughtBackAfterARestart) {
    ASSERT_TRUE(server_.started());
    start();
    signIn();

    // Each first message opens its chat by itself, minimised.
    for (const Friend& f : kFriends) {
        EXPECT_EQ(say(f, f.said()[0]).rfind("OK", 0), 0U);
    }
    ASSERT_TRUE(qvtest::runEventsUntil([] {
        for (const Friend& f : kFriends) {
            if (chatOf(f) == nullptr || chatOf(f)->chatLog().itemCount() == 0) {
                return false;
            }
        }
        return true;
    }));

    for (const Friend& f : kFriends) {
        SCOPED_TRACE(f.name);
        const std::vector<QString> said = f.said();
        ChatWindowController* chat = chatOf(f);
        ChatWindowWidget& window = windowOf(*chat);
        ASSERT_EQ(say(f, said[1]).rfind("OK", 0), 0U);
        if (windowManagerDocks()) {
            // In the dock: the messages are counted, not shown.
            ASSERT_TRUE(qvtest::runEventsUntil([&] {
                return window.dockBadgeLabel() == QStringLiteral("2");
            })) << window.dockBadgeLabel().toStdString();
            EXPECT_TRUE(window.isMiniaturised());
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(chat->chatLog().itemCount(), 1U);
        } else {
            // On screen: the log shows them as they come.
            ASSERT_TRUE(qvtest::runEventsUntil(
                [&] { return !window.isMiniaturised() && window.isVisible(); }));
            expectShown(window, {said[0], said[1]});
            EXPECT_EQ(window.dockBadgeLabel(), QString());
        }

        // Brought up from the lists, read and answered.
        ASSERT_EQ(open(f), chat);
        ASSERT_TRUE(
            qvtest::runEventsUntil([&] { return !window.isMiniaturised() && window.isVisible(); }));
        expectShown(window, {said[0], said[1]});
        EXPECT_EQ(window.dockBadgeLabel(), QString());
        QTest::keyClicks(&window.textField(), said[2]);
        QTest::keyClick(&window.textField(), Qt::Key_Return);
        EXPECT_EQ(server_.command(std::string("hear 10000 ") + f.name),
                  std::string("OK demo ") + f.name + " text/plain " + said[2].toStdString());
        expectShown(window, said);

        // Closed and opened again: the conversation comes from the store.
        window.performClose();
        ASSERT_TRUE(qvtest::runEventsUntil([&] { return chatOf(f) == nullptr; }));
        chat = open(f);
        ASSERT_NE(chat, nullptr);
        expectShown(windowOf(*chat), said);
    }

    // A new start is a session break: the chats open empty, and the history button brings
    // the conversations back from the server.
    quit();
    start();
    signIn();
    for (const Friend& f : kFriends) {
        SCOPED_TRACE(f.name);
        ChatWindowController* const chat = open(f);
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(qvtest::runEventsUntil([&] { return chat->chatLog().itemCount() == 1; }));
        for (const QString& word : f.said()) {
            EXPECT_FALSE(pageText(windowOf(*chat)).contains(word)) << word.toStdString();
        }
        // What the history button asks for.
        chat->downloadMessageHistory(3, 0);
        expectShown(windowOf(*chat), f.said());
        ASSERT_TRUE(qvtest::runEventsUntil([&] {
            return chat->mesgHistRequestState() == ChatWindowController::kHistoryIdle &&
                   chat->nHistoryDownloads() == 0;
        }));
        EXPECT_EQ(chat->chatLog().itemCount(), 4U);
    }
}

// Messages that come while their chats are closed are kept unread across a sign-out and a
// restart, each of which is a session break, and their chat shows them when it opens.
class ChatDayUnreadE2ETest : public ChatDayE2ETest {};

TEST_P(ChatDayUnreadE2ETest, UnreadMessagesSurviveSigningOutAndARestart) {
    ASSERT_TRUE(server_.started());
    start();
    signIn();
    // The chats stay closed when messages come.
    api::VX_SetSettingInt("Notifications/Private/OpenChat", 0);
    const Friend& dana = kFriends[0];
    const Friend& hana = kFriends[1];
    const QString danaOne = QStringLiteral("dana-unread-one");
    const QString danaTwo = QStringLiteral("dana-unread-two");
    const QString hanaOne = QStringLiteral("hana-unread-one");
    ASSERT_EQ(say(dana, danaOne).rfind("OK", 0), 0U);
    ASSERT_EQ(say(dana, danaTwo).rfind("OK", 0), 0U);
    ASSERT_EQ(say(hana, hanaOne).rfind("OK", 0), 0U);
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return api::VX_GetUnreadCount(contactOf(dana), false) == 2 &&
               api::VX_GetUnreadCount(contactOf(hana), false) == 1;
    }));
    EXPECT_EQ(chatOf(dana), nullptr);

    // Offline, then online again.
    for (std::int32_t status : {0, 1}) {
        ServiceHandle* const mine = api::VX_GetMyService();
        const std::size_t taken = api::call<api::commands::SetPresenceStatus>(mine, status);
        api::VX_ReleaseService(mine);
        ASSERT_EQ(taken, 1U);
        ASSERT_TRUE(qvtest::runEventsUntil(
            [&] { return api::VX_GetVariableInt("connection.state") == (status == 0 ? 0 : 100); }));
    }
    ASSERT_TRUE(qvtest::runEventsUntil([this] { return online(); })) << statusTitle().toStdString();

    ChatWindowController* chat = open(dana);
    ASSERT_NE(chat, nullptr);
    expectShown(windowOf(*chat), {danaOne, danaTwo});
    EXPECT_EQ(api::VX_GetUnreadCount(contactOf(dana), false), 0);
    EXPECT_EQ(api::VX_GetUnreadCount(contactOf(hana), false), 1);

    // A new start: Hana's message is still unread and shows; Dana's, read, stay behind the
    // history button.
    quit();
    start();
    signIn();
    chat = open(hana);
    ASSERT_NE(chat, nullptr);
    expectShown(windowOf(*chat), {hanaOne});
    EXPECT_EQ(api::VX_GetUnreadCount(contactOf(hana), false), 0);
    chat = open(dana);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return chat->chatLog().itemCount() == 1; }));
    EXPECT_FALSE(pageText(windowOf(*chat)).contains(danaOne));
}

// A message the user sends comes into view, even in a log he had scrolled up and with the
// smiley tray open, and stays there once its smileys have drawn.
class ChatDayScrollE2ETest : public ChatDayE2ETest {};

TEST_P(ChatDayScrollE2ETest, AMessageTheUserSendsIsScrolledIntoView) {
    ASSERT_TRUE(server_.started());
    start();
    signIn();
    const Friend& dana = kFriends[0];
    ChatWindowController* const chat = open(dana);
    ASSERT_NE(chat, nullptr);
    ChatWindowWidget& window = windowOf(*chat);
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return window.isVisible(); }));
    // A log longer than its view.
    for (int line = 0; line < 30; ++line) {
        ASSERT_EQ(say(dana, QStringLiteral("line-%1").arg(line)).rfind("OK", 0), 0U);
    }
    expectShown(window, {QStringLiteral("line-0"), QStringLiteral("line-29")});
    QWebEnginePage& page = *window.chatLogWidget().page();
    const QString atBottom = QStringLiteral(
        "(function () { var root = document.scrollingElement;"
        "  for (var i = 0; i < document.images.length; ++i)"
        "    if (!document.images[i].complete) return false;"
        "  return root.scrollHeight > root.clientHeight &&"
        "         root.scrollTop + root.clientHeight >= root.scrollHeight - 2; })()");

    // The user scrolls up to read, then opens the smiley tray.
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        qvtest::pageScript(page, QStringLiteral("window.scrollTo(0, 0); true"));
        return qvtest::pageScript(page, QStringLiteral("String(bScrolledToBottom)")).toString() ==
               QStringLiteral("false");
    }));
    ASSERT_NE(window.emoticonButton(), nullptr);
    window.emoticonButton()->click();

    QTest::keyClicks(&window.textField(), QStringLiteral("see you :) :D"));
    QTest::keyClick(&window.textField(), Qt::Key_Return);
    EXPECT_EQ(server_.command("hear 10000 dana").rfind("OK demo dana text/plain see", 0), 0U);
    EXPECT_TRUE(
        qvtest::runEventsUntil([&] { return qvtest::pageScript(page, atBottom).toBool(); }));
}

INSTANTIATE_TEST_SUITE_P(OnScreen, ChatDayScrollE2ETest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) {
                             return std::string("LeavesWindowsOnScreen");
                         });

INSTANTIATE_TEST_SUITE_P(OnScreen, ChatDayUnreadE2ETest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) {
                             return std::string("LeavesWindowsOnScreen");
                         });

INSTANTIATE_TEST_SUITE_P(WindowManagers, ChatDayE2ETest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& docks) {
                             return std::string(docks.param ? "DocksMinimisedWindows"
                                                            : "LeavesThemOnScreen");
                         });

} // namespace
