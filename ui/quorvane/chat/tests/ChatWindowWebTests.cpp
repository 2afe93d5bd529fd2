// The chat window on screen (label web): its composer, its layout and Escape, with the chat
// log in the web engine.

#include "tests/support/ui/ChatWindowFixture.h"

#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "platform/appkit/AlertSheet.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/ComposerGeometry.h"
#include "ui/quorvane/chat/QtChatWindowDesktop.h"
#include "ui/quorvane/chat/VXButton.h"
#include "ui/quorvane/chat/WindowManager.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/media/MediaTrayWidget.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QWebEnginePage>

#include <functional>
#include <vector>

namespace chattest {
namespace {

using chat::ChatWindowController;
using chat::ChatWindowWidget;

// Fixture for the chat window tests that need a real page. It installs a Qt desktop as the shared
// one of ChatWindows, so the chats opened here get ChatWindowWidget windows that the tests can
// type into and measure. A test that installs another desktop has to put qtDesktop_ back before it
// returns.
class ChatWindowWebTest : public ChatWindowFixture {
protected:
    ChatWindowWebTest() : qtDesktop_(alerts_) { chat::ChatWindows::SetDesktop(&qtDesktop_); }

    // Runs both main loops until the condition holds; false when it never does (the limit only
    // keeps a broken test from hanging).
    bool waitUntil(const std::function<bool()>& condition) {
        // The condition is tested before anything is pumped, so one that already holds costs no
        // time. Each call has its own clock, which lets a condition itself wait, as those calling
        // pageText do.
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > 30000) {
                return false;
            }
            // Both loops take turns: the web engine answers through Qt's events, while the
            // program's own queued work runs in main_. Pumping just one would leave a condition
            // that needs the other waiting until the limit.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            main_.pump();
        }
        return true;
    }

    // The window of the contact, shown, its page loaded.
    ChatWindowWidget& open(Q::Contact* contact) {
        api::call<api::commands::OpenContactChat>(contact);
        ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(contact);
        EXPECT_NE(chat, nullptr);
        auto& window = static_cast<ChatWindowWidget&>(chat->view());
        // The log holds one item besides the messages, so even a chat without messages reaches 1.
        EXPECT_TRUE(waitUntil([&] { return chat->chatLog().itemCount() >= 1; }));
        return window;
    }

    // Returns the text as the page renders it. runJavaScript answers later through a callback that
    // writes to the two locals by reference, so the function has to wait for that answer before it
    // returns. innerText leaves out markup: a tag shows up in the result just when the page
    // displays it as characters.
    QString pageText(ChatWindowWidget& window) {
        QString text;
        bool done = false;
        window.chatLogWidget().page()->runJavaScript(QStringLiteral("document.body.innerText"),
                                                     [&](const QVariant& value) {
                                                         text = value.toString();
                                                         done = true;
                                                     });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return text;
    }

    // Declared before qtDesktop_, which is constructed from it: members are built in the order of
    // declaration and destroyed in reverse.
    ui::RecordingAlertPresenter alerts_;
    chat::QtChatWindowDesktop qtDesktop_;
};

TEST_F(ChatWindowWebTest, ReturnSendsShiftReturnBreaksTheLineAndTheLogShowsIt) {
    qvtest::EventRecorder outgoing("messages.new.outgoing");
    ChatWindowWidget& window = open(contact(5));
    chat::ExpandingTextView& field = window.textField();
    const int oneLine = field.height();
    EXPECT_GE(oneLine, 28);

    QTest::keyClicks(&field, QStringLiteral("first"));
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&field, QStringLiteral("<b>second</b>"));
    // Nothing sent so far shows that Shift+Return stayed in the field, and the growth checked next
    // shows that it broke the line.
    EXPECT_TRUE(outgoing.arguments.empty());
    EXPECT_GT(field.height(), oneLine);

    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_EQ(outgoing.arguments.size(), 1U);
    // The line break travels as a plain "\n" and the typed tags as ordinary characters; the sender
    // adds no markup of its own.
    EXPECT_EQ(static_cast<Q::Message*>(outgoing.arguments[0])->payload, "first\n<b>second</b>");
    EXPECT_TRUE(field.toPlainText().isEmpty());
    EXPECT_EQ(field.height(), oneLine);
    // Had the page taken the message as HTML, innerText would read just "second" and the search
    // would fail. The text is fetched anew on each round because the page draws the message some
    // time after it is sent.
    EXPECT_TRUE(
        waitUntil([&] { return pageText(window).contains(QStringLiteral("<b>second</b>")); }));
}

// Alerts as the program shows them: message boxes, a sheet's on the window it names.
class BoxAlerts final : public ui::AlertPresenter {
public:
    void present(const ui::Alert& alert, Completion done) override {
        // The alert carries its window as an untyped const pointer, so the cast back is right only
        // while those who raise alerts store a QWidget pointer there.
        platform::appkit::showAlert(static_cast<QWidget*>(const_cast<void*>(alert.sheetWindow)),
                                    alert.message, alert.informativeText, alert.buttons,
                                    std::move(done));
    }
};

// The audio button of a window where no microphone is: the alert is a sheet on that chat
// window, not an alert of the whole application over the main window.
TEST_F(ChatWindowWebTest, TheNoMicrophoneAlertIsASheetOnTheWindowWhoseButtonRaisedIt) {
    BoxAlerts boxes;
    chat::QtChatWindowDesktop desktop(boxes); // no recorder: no microphone
    chat::ChatWindows::SetDesktop(&desktop);
    Q::Contact* const bob = contact(5);
    ChatWindowWidget& window = open(bob);
    chat::VXButton* audio = nullptr;
    // The button is found by its tooltip, so renaming the tooltip makes the assertion below fail.
    for (chat::VXButton* const button : window.findChildren<chat::VXButton*>()) {
        if (button->toolTip() == QStringLiteral("Voice")) {
            audio = button;
        }
    }
    ASSERT_NE(audio, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the box can be looked for at once,
    // without pumping.
    QApplication::sendEvent(audio, &press);

    QMessageBox* box = nullptr;
    // A message box is a top-level window even when it has a parent. Searching here finds it
    // whichever window it belongs to, which leaves the parent to be checked on its own below.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* const found = qobject_cast<QMessageBox*>(top);
            found != nullptr && found->text() == QStringLiteral("No Microphone")) {
            box = found;
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &window);
    // Window modality blocks the parent window and not the other windows of the application, which
    // is what makes the box a sheet.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // The sheet goes before Escape is typed, so the key meets a window with no modal box over it.
    // Deleting the box also takes it off its parent's list of children.
    delete box;

    QTest::keyClick(&window.textField(), Qt::Key_Escape);
    EXPECT_EQ(chat::ChatWindows::Instance()->FindChat(bob), nullptr);
    // Work queued by the close runs while the local desktop is still alive and installed. After
    // that the fixture's desktop goes back, because the local one ends with this test.
    main_.pump();
    chat::ChatWindows::SetDesktop(&qtDesktop_);
}

TEST_F(ChatWindowWebTest, TheLogEndsAboveTheComposerAndEscapeCloses) {
    Q::Contact* const bob = contact(5);
    ChatWindowWidget& window = open(bob);
    window.resize(400, 500);
    EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
    QCoreApplication::processEvents();
    const QWidget& log = window.chatLogWidget();
    // Both points are mapped into the window's coordinates, since the log and the field need not
    // share a parent. The row at log.height() is the first one below the log, so the difference is
    // exactly the gap.
    const QPoint logBottom = log.mapTo(&window, QPoint(0, log.height()));
    const QPoint fieldTop = window.textField().mapTo(&window, QPoint(0, 0));
    EXPECT_EQ(fieldTop.y() - logBottom.y(), chat::kLogGap);

    QTest::keyClick(&window.textField(), Qt::Key_Escape);
    EXPECT_EQ(chat::ChatWindows::Instance()->FindChat(bob), nullptr);
    main_.pump();
}

TEST_F(ChatWindowWebTest, TheTraySlidesUpUnderTheComposerAndTheLogEndsAboveBoth) {
    Q::Contact* const bob = contact(5);
    ChatWindowWidget& window = open(bob);
    window.resize(400, 500);
    EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
    QCoreApplication::processEvents();
    ChatWindowController& chat = *chat::ChatWindows::Instance()->FindChat(bob);
    const QWidget& tray = window.trayWidget();
    const QWidget& field = window.textField();
    const QWidget& content = *window.centralWidget();
    const auto top = [&](const QWidget& widget) { return widget.mapTo(&window, QPoint()).y(); };
    const auto bottom = [&](const QWidget& widget) { return top(widget) + widget.height(); };
    const int contentBottom = bottom(content);
    // The composer's margin to the bottom edge, which the tray must keep when it comes in between.
    // Say the content ends at 500 and the field at 490: the margin is 10, and a tray 150 high with
    // its top at 350 must push the field's bottom to 340.
    const int fieldToBottom = contentBottom - bottom(field);
    const int closedLogBottom = bottom(window.chatLogWidget());
    // While closed, the tray lies wholly below the visible content rather than being measured by
    // its visibility.
    EXPECT_GE(top(tray), contentBottom);

    chat.toggleEmoticons();
    EXPECT_TRUE(waitUntil([&] { return bottom(tray) == contentBottom; }));
    EXPECT_TRUE(waitUntil([&] { return top(tray) - bottom(field) == fieldToBottom; }));
    EXPECT_TRUE(tray.isVisible());
    // The log follows once the slide is over.
    timers_.advance(1000);
    // No waiting here: the fixture's timers were moved on by hand, so the log must already have
    // its new height.
    EXPECT_EQ(top(field) - bottom(window.chatLogWidget()), chat::kLogGap);

    chat.toggleEmoticons();
    // The log takes its room back at once, under the composer that is still sliding down.
    EXPECT_EQ(bottom(window.chatLogWidget()), closedLogBottom);
    // The slide back is over when the tray is below the content again and the composer has its
    // first margin.
    EXPECT_TRUE(waitUntil([&] { return top(tray) >= contentBottom; }));
    EXPECT_TRUE(waitUntil([&] { return contentBottom - bottom(field) == fieldToBottom; }));
}

TEST_F(ChatWindowWebTest, TheMemberDrawerWidensTheWindowAndClosingGivesTheWidthBack) {
    Q::Group* const hikers = group(77);
    api::call<api::commands::OpenGroupChat>(hikers);
    ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(hikers);
    ASSERT_NE(chat, nullptr);
    auto& window = static_cast<ChatWindowWidget&>(chat->view());
    EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
    // A fixed starting width makes the sums below exact.
    window.setGeometry(40, 20, 420, 500);
    QCoreApplication::processEvents();
    const QWidget& column = *window.centralWidget();
    const int columnWidth = column.width();
    const int composerWidth = window.textField().width();
    const int left = window.x();

    // The result is the drawer's new state: true once opened, false once closed.
    EXPECT_TRUE(chat->toggleContactList());
    EXPECT_TRUE(waitUntil([&] { return window.drawer()->isVisible(); }));
    QCoreApplication::processEvents();
    // The drawer's room is added to the window instead of being taken from the chat: 420 + 240
    // gives at least 660. The left edge, the column and the composer must therefore stay as they
    // were.
    EXPECT_GE(window.width(), 420 + 240);
    EXPECT_EQ(window.x(), left);
    EXPECT_EQ(column.width(), columnWidth);
    EXPECT_EQ(window.textField().width(), composerWidth);

    EXPECT_FALSE(chat->toggleContactList());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.width(), 420);
    EXPECT_EQ(column.width(), columnWidth);
    EXPECT_EQ(window.textField().width(), composerWidth);
}

// A window manager that honours a minimised start: the window goes to the dock unseen.
class DockingWindowManager final : public chat::WindowManager {
public:
    void showMinimised(QWidget& window) override {
        // Adds the minimised flag to whatever state is set and never calls show(), so the window
        // counts as minimised while it stays invisible.
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
    }
};

// A chat opened minimised for an incoming message follows what the window system does with
// it: left on screen (offscreen has no window manager), it shows its messages as they come and
// the user can answer; put into the dock, it only counts them until the user brings it back.
// Either way the conversation then reads once, in order.
TEST_F(ChatWindowWebTest, AChatOpenedMinimisedShowsItsMessagesWhereTheWindowSystemShowsIt) {
    DockingWindowManager docking;
    struct Case {
        const char* name;
        chat::WindowManager* manager;
    };
    // Raised before each use, giving contacts 41 and 42, so neither case sees the other's
    // messages.
    std::int64_t id = 40;
    for (const Case& c : {Case{"left on screen", nullptr}, Case{"put into the dock", &docking}}) {
        SCOPED_TRACE(c.name);
        chat::WindowManager::setShared(c.manager);
        const bool docked = c.manager != nullptr;
        Q::Contact* const bob = contact(++id);
        // This message arrives before the chat exists and the next one while it is open; both ways
        // in must end up in the same log.
        receiveComplete(bob, me(), "Apricot", 100);
        chat::ChatWindows::Instance()->OpenChatMinimised(bob, false);
        ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(bob);
        ASSERT_NE(chat, nullptr);
        auto& window = static_cast<ChatWindowWidget&>(chat->view());
        ASSERT_TRUE(waitUntil([&] { return chat->chatLog().itemCount() >= 1; }));
        receiveComplete(bob, me(), "Blueberry", 101);

        std::vector<QString> said = {QStringLiteral("Apricot"), QStringLiteral("Blueberry")};
        if (docked) {
            EXPECT_TRUE(window.isMiniaturised());
            EXPECT_FALSE(window.isVisible());
            // The badge counts both messages, the one from before the opening too, while the log
            // still holds just its one item that is no message.
            EXPECT_EQ(window.dockBadgeLabel(), QStringLiteral("2"));
            EXPECT_EQ(chat->chatLog().itemCount(), 1U);
        } else {
            EXPECT_TRUE(waitUntil([&] { return !window.isMiniaturised(); }));
            EXPECT_TRUE(window.isVisible());
            // Two messages and the item that is no message.
            EXPECT_TRUE(waitUntil([&] { return chat->chatLog().itemCount() == 3; }));
            EXPECT_EQ(window.dockBadgeLabel(), QString());
            QTest::keyClicks(&window.textField(), QStringLiteral("Cherry"));
            QTest::keyClick(&window.textField(), Qt::Key_Return);
            said.push_back(QStringLiteral("Cherry"));
        }

        // Opened again from the lists.
        api::call<api::commands::OpenContactChat>(bob);
        EXPECT_TRUE(waitUntil([&] { return !window.isMiniaturised() && window.isVisible(); }));
        // Held messages are added and shown ones are not added again: 2 + 1 = 3 items from the
        // dock, 3 + 1 = 4 on screen, where "Cherry" was sent as well.
        EXPECT_TRUE(waitUntil([&] { return chat->chatLog().itemCount() == said.size() + 1; }));
        QString text;
        EXPECT_TRUE(waitUntil([&] {
            // The item count can be right before the page has drawn the rows, so the text is read
            // until the last message appears.
            text = pageText(window);
            return text.contains(said.back());
        }));
        qsizetype at = -1;
        for (const QString& words : said) {
            // A count of 1 catches a message shown both live and on reopening. The positions must
            // rise from -1, so a missing text, whose indexOf is -1, fails as well.
            EXPECT_EQ(text.count(words), 1) << words.toStdString();
            EXPECT_GT(text.indexOf(words), at) << words.toStdString();
            at = text.indexOf(words);
        }
        EXPECT_EQ(window.dockBadgeLabel(), QString());
        window.performClose();
        main_.pump();
    }
    // The shared manager points at a local object, so it is cleared before that object goes.
    chat::WindowManager::setShared(nullptr);
}

} // namespace
} // namespace chattest
