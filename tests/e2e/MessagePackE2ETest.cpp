// The message-pack panel of a chat window in the whole program against the demo world: the
// owned packs with their icons, a pack's entries, and an entry sent through the chat
// connection's web service, arriving at the test chat server and shown in the log as a rich
// message, written to the history once.

#include "core/api/ApiMessages.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Records.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/VexilonClient.h"
#include "core/quorvane/ConversationReader.h"
#include "platform/web/MemoryURLProtocol.h"
#include "tests/e2e/DemoProgramTest.h"
#include "tests/support/RunEvents.h"
#include "tests/support/ScriptProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ProgramWindows.h"
#include "tests/support/web/PageScript.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"
#include "ui/quorvane/media/MessagePackTileViews.h"
#include "ui/quorvane/media/MessagePackTrayWidget.h"

#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

using chat::ChatWindowController;
using chat::ChatWindowWidget;

constexpr long long kKira = 2012;

class MessagePackE2ETest : public e2e::DemoProgramTest {
protected:
    MessagePackE2ETest() : DemoProgramTest("qv-messagepacks") {}
    ~MessagePackE2ETest() override { ui::ServiceHosts::setWebHostOverride(QString()); }

    static QVariant js(QWebEnginePage& page, const QString& script) {
        return qvtest::pageScript(page, script, QWebEngineScript::MainWorld);
    }
    // The document of the log's newest rich message: the log's page cannot look inside the
    // message's frame, so it is read from the frame's in-memory document.
    static QString lastRichFrameDocument(QWebEnginePage& log) {
        const QUrl frame(js(log, QStringLiteral("(function(){var f=document.querySelectorAll("
                                                "'.richmessage iframe');"
                                                "return f.length?f[f.length-1].src:'';})()"))
                             .toString());
        const auto buffer = chatlog::isRichFrameDocument(frame)
                                ? web::MemoryBuffers::lookup(frame.toString().mid(9))
                                : std::nullopt;
        return buffer ? QString::fromUtf8(buffer->bytes) : QString();
    }
};

TEST_F(MessagePackE2ETest, AnOwnedPacksEntryGoesToTheServerAndShowsAsARichMessage) {
    ASSERT_TRUE(server_.started() && server_.webPort() != 0);
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();
    int announced = 0;
    const api::ScopedSubscription richMessages =
        api::ScopedSubscription::Event("messages.new.richmessage", [&] { ++announced; });

    Q::Contact* const kira = VexilonClient::Instance()->GetContact(kKira, false);
    ASSERT_NE(kira, nullptr);
    api::call<api::commands::OpenContactChat>(kira);
    ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(kira);
    ASSERT_NE(chat, nullptr);
    auto& window = static_cast<ChatWindowWidget&>(chat->view());
    media::MessagePackTrayWidget& panel = window.packPanel();
    // The log's page has loaded (its first row, the history button, is in) before anything is
    // sent: a message that comes earlier waits for the page, which a busy machine makes slow.
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return chat->chatLog().itemCount() >= 1; }));

    // The media button opens the panel, which lists "Get More" and the two owned packs,
    // each with its icon from the web server.
    chat->toggleMessagePacks();
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        const auto tiles = panel.tiles();
        return tiles.size() == 3 && tiles[1]->hasIcon() && tiles[2]->hasIcon();
    }));
    const auto tiles = panel.tiles();
    EXPECT_EQ(tiles[0]->nameText(), QStringLiteral("Get More"));
    EXPECT_EQ(tiles[1]->nameText(), QStringLiteral("Greetings"));
    EXPECT_EQ(tiles[2]->nameText(), QStringLiteral("Celebrations"));
    EXPECT_FALSE(panel.isErrorVisible());
    EXPECT_FALSE(panel.isMaskVisible());

    // A double click on "Greetings" shows its three entries.
    QTest::mouseDClick(tiles[1], Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return panel.currentPage() == 1 && panel.entryViews().size() == 3; }));
    QWebEnginePage& first = *panel.entryViews()[0]->page();
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return js(first, QStringLiteral("typeof MessagePack")).toString() ==
               QStringLiteral("object");
    }));
    // The page's script can be ready before the body is parsed: wait for the text as well.
    QString shown;
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        shown = js(first, QStringLiteral("document.body ? document.body.innerText : ''"))
                    .toString()
                    .trimmed();
        return shown == QStringLiteral("Hello there!");
    })) << shown.toStdString();

    // Send: the entry reaches the server for Kira, and the log shows it as a rich message.
    const std::size_t before = chat->chatLog().itemCount();
    QTest::mouseClick(&panel.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return server_.command("WEBSTATE").find("sent=2000:101:2012:0") != std::string::npos;
    })) << server_.command("WEBSTATE");
    EXPECT_EQ(chat->chatLog().itemCount(), before + 1);
    // The entry shows in a frame of its own, whose document is the service's HTML.
    QString document;
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        document = lastRichFrameDocument(*window.chatLogWidget().page());
        return document.contains(QStringLiteral("Hello there!"));
    })) << document.toStdString();
    EXPECT_TRUE(document.contains(QStringLiteral("message-pack-entry"))) << document.toStdString();
    EXPECT_FALSE(panel.isMaskVisible());
    EXPECT_EQ(chat->mode(), 0); // the tray closed
    EXPECT_EQ(announced, 1);

    // Written to Kira's conversation once, complete, with the service's HTML.
    int stored = 0;
    ConversationReader reader(kira);
    while (Q::Message* const message = reader.Next(true)) {
        VX_MESSAGEDATA record{};
        api::VX_GetMessageInfo(message, &record);
        if (record.szType != nullptr && std::string(record.szType) == "image/jpeghtml") {
            ++stored;
            EXPECT_TRUE(record.isComplete);
            EXPECT_NE(std::string(record.pData, record.cbData).find("data-entry=\"101\""),
                      std::string::npos);
        }
        api::VX_ReleaseMessage(message);
    }
    EXPECT_EQ(stored, 1);
}

// The values typed into an entry reach the service exactly: the tray encodes them once and
// the request sends that text as it is, so the server's one decoding gives back the JSON the
// page made ("&", "=" and "+" included), and the message says the entry with the value.
TEST_F(MessagePackE2ETest, AnEntrysTypedValueReachesTheServiceDecodedOnce) {
    ASSERT_TRUE(server_.started() && server_.webPort() != 0);
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn();

    Q::Contact* const kira = VexilonClient::Instance()->GetContact(kKira, false);
    ASSERT_NE(kira, nullptr);
    api::VX_CallFunction("Messaging/Chat/Contact", kira);
    ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(kira);
    ASSERT_NE(chat, nullptr);
    auto& window = static_cast<ChatWindowWidget&>(chat->view());
    media::MessagePackTrayWidget& panel = window.packPanel();

    // "Celebrations": its second entry asks whom to congratulate.
    chat->toggleMessagePacks();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return panel.tiles().size() == 3; }));
    QTest::mouseDClick(panel.tiles()[2], Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return panel.currentPage() == 1 && panel.entryViews().size() == 2; }));
    panel.controller().nextMessage();
    QWebEnginePage& entry = *panel.entryViews()[1]->page();
    const QString typed = QStringLiteral("Bo & Al=1 +1");
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return js(entry, QStringLiteral("(function(){var f=document.querySelector("
                                        "'input[name=to]');if(!f)return false;f.value=%1;"
                                        "return typeof MessagePack==='object';})()")
                             .arg(QStringLiteral("'Bo & Al=1 +1'")))
            .toBool();
    }));

    QTest::mouseClick(&panel.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return server_.command("WEBSTATE").find("sent=2000:202:2012:0") != std::string::npos;
    })) << server_.command("WEBSTATE");
    // The entry shows in a frame of its own, whose document carries the service's HTML,
    // cleaned and written out again, with the typed value as the user typed it.
    const QString expected =
        QStringLiteral("data-entry=\"202\">Congratulations, Bo &amp; Al=1 +1!</div>");
    QString document;
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        document = lastRichFrameDocument(*window.chatLogWidget().page());
        return document.contains(expected);
    })) << document.toStdString();
}

// The sending side of the two-program test below: another whole program, as demo, in a process
// of its own (the program is one per process), told the server's ports and its folder.
constexpr const char* kSenderVariable = "QV_PACK_SENDER";
constexpr long long kDemo = 2000;
constexpr long long kAlice = 2002;

// Two programs: demo's, in a process of its own, sends a Greetings entry to Alice; Alice's,
// here, gets it as the rich message it is: announced, her chat with demo opens with a
// rich-message row showing the card in a frame of its own, and the Chats page lists Demo User
// on top with "Rich Message".
TEST_F(MessagePackE2ETest, AnEntrySentByOneUserReachesTheOthersProgramAsARichMessage) {
    ASSERT_TRUE(server_.started() && server_.webPort() != 0);
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(server_.webPort()));
    startAndSignIn(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    int announced = 0;
    const api::ScopedSubscription richMessages =
        api::ScopedSubscription::Event("messages.new.complete", [&] { ++announced; });

    const qvtest::TempFolder senderFolder("qv-messagepacks-sender");
    const std::string given = std::to_string(server_.port()) + " " +
                              std::to_string(server_.webPort()) + " " + senderFolder.path();
    ::setenv(kSenderVariable, given.c_str(), 1);
    qvtest::ScriptProcess sender({QCoreApplication::applicationFilePath().toStdString(),
                                  "--gtest_also_run_disabled_tests",
                                  "--gtest_filter=MessagePackSender.*"});
    ::unsetenv(kSenderVariable);
    ASSERT_TRUE(sender.running());

    ChatWindowController* chat = nullptr;
    const chatlog::ChatLogItem_RichMessage* rich = nullptr;
    std::string said;
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] {
            for (std::string line = sender.readLine(std::chrono::milliseconds(5)); !line.empty();
                 line = sender.readLine(std::chrono::milliseconds(5))) {
                said += line + "\n";
            }
            Q::Contact* const demo = VexilonClient::Instance()->GetContact(kDemo, false);
            chat = demo != nullptr ? chat::ChatWindows::Instance()->FindChat(demo) : nullptr;
            if (chat == nullptr) {
                return false;
            }
            auto& window = static_cast<ChatWindowWidget&>(chat->view());
            for (const auto& item : window.chatLogWidget().chatLog().items()) {
                if (const auto* found =
                        dynamic_cast<const chatlog::ChatLogItem_RichMessage*>(item.get())) {
                    rich = found;
                }
            }
            return rich != nullptr;
        },
        180000))
        << said;
    auto& window = static_cast<ChatWindowWidget&>(chat->view());
    QString document;
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        document = lastRichFrameDocument(*window.chatLogWidget().page());
        return document.contains(QStringLiteral("Hello there!"));
    })) << document.toStdString();
    EXPECT_TRUE(document.contains(QStringLiteral("message-pack-entry"))) << document.toStdString();
    EXPECT_GE(announced, 1);
    QStringList rows;
    EXPECT_TRUE(qvtest::runEventsUntil([&] {
        rows = chatRows();
        return !rows.isEmpty() &&
               rows.front().startsWith(QStringLiteral("Demo User|Rich Message|"));
    })) << rows.join(QLatin1Char(',')).toStdString();

    // The sender saw its own entry come back from the service, and ended well.
    std::string line;
    while (!(line = sender.readLine(std::chrono::seconds(60))).empty()) {
        said += line + "\n";
        if (line.rfind("[  PASSED  ] 1 test", 0) == 0) {
            break;
        }
    }
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
    const int status = sender.closeAndWait(std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
}

// Run only by the test above, in a process of its own: demo's program sends the first
// Greetings entry to Alice and sees the service's card come back into its log.
TEST(MessagePackSender, DISABLED_SendsTheFirstGreetingToAlice) {
    const char* const given = std::getenv(kSenderVariable);
    ASSERT_NE(given, nullptr) << "run by MessagePackE2ETest";
    std::istringstream in(given);
    int port = 0;
    int webPort = 0;
    std::string folder;
    in >> port >> webPort >> folder;
    ASSERT_FALSE(folder.empty());
    ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:%1").arg(webPort));
    shell::CommandLineOptions options;
    options.configDir = QString::fromStdString(folder);
    options.server = ui::ServerOverride{"127.0.0.1", port};
    auto program = std::make_unique<app::QuorvaneProgram>(options);
    program->launch();
    ASSERT_TRUE(qvtest::signInThroughTheWindow(*program, QStringLiteral("demo"),
                                               QStringLiteral("demo1234")));

    Q::Contact* const alice = VexilonClient::Instance()->GetContact(kAlice, false);
    ASSERT_NE(alice, nullptr);
    api::call<api::commands::OpenContactChat>(alice);
    ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(alice);
    ASSERT_NE(chat, nullptr);
    auto& window = static_cast<ChatWindowWidget&>(chat->view());
    media::MessagePackTrayWidget& panel = window.packPanel();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return chat->chatLog().itemCount() >= 1; }));
    chat->toggleMessagePacks();
    ASSERT_TRUE(qvtest::runEventsUntil([&] { return panel.tiles().size() == 3; }));
    QTest::mouseDClick(panel.tiles()[1], Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] { return panel.currentPage() == 1 && panel.entryViews().size() == 3; }));
    QWebEnginePage& first = *panel.entryViews()[0]->page();
    ASSERT_TRUE(qvtest::runEventsUntil([&] {
        return qvtest::pageScript(first,
                                  QStringLiteral("typeof MessagePack==='object'&&"
                                                 "document.body&&document.body.innerText"),
                                  QWebEngineScript::MainWorld)
            .toString()
            .contains(QStringLiteral("Hello there!"));
    }));
    QTest::mouseClick(&panel.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::runEventsUntil(
        [&] {
            const QString frame =
                qvtest::pageScript(*window.chatLogWidget().page(),
                                   QStringLiteral("(function(){var f=document.querySelectorAll("
                                                  "'.richmessage iframe');"
                                                  "return f.length?f[f.length-1].src:'';})()"),
                                   QWebEngineScript::MainWorld)
                    .toString();
            return !frame.isEmpty();
        },
        60000));
    program->terminate();
    program.reset();
    QCoreApplication::processEvents();
}

} // namespace
