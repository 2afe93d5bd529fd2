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
#include "tests/support/web/PageScript.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chat/ChatLog.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chatlog/ChatLogWidget.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"
#include "ui/quorvane/media/MessagePackTileViews.h"
#include "ui/quorvane/media/MessagePackTrayWidget.h"

#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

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

} // namespace
