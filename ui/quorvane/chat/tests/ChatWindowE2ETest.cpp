// A chat window against the test chat server over a real socket: messages sent from the
// composer are answered, come back from the store when the chat opens again, and older
// messages come from the server's history into the log.

#include "core/api/ApiGroups.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/client/VexilonClient.h"
#include "core/libcommon/Md5.h"
#include "platform/web/ImageMessageURLProtocol.h"
#include "tests/support/TestApplication.h"
#include "tests/support/e2e/SignedInClient.h"
#include "tests/support/ui/ChatWindowFakes.h"
#include "tests/support/ui/ChatWindowsClient.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chatlog/ChatLogImageItems.h"
#include "ui/quorvane/chatlog/ChatLogSchemes.h"
#include "ui/quorvane/chatlog/ChatLogVoiceEventItems.h"
#include "ui/quorvane/chatlog/FetchedThumbnails.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using chat::ChatWindowController;
using chat::ChatWindows;
using chattest::FakeChatWindowView;

constexpr std::int64_t kEchoId = 3001;

class ChatWindowE2E : public chattest::ChatWindowsClient {
protected:
    void SetUp() override {
        if (!setUpClient()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT echo pw id=3001 nick=Echo"));
        ok(server.command("CONTACT alice echo"));
        // What the two said long before this session.
        ok(server.command("HISTORY echo alice text/plain 1600000000 old\\x20one"));
        ok(server.command("HISTORY alice echo text/plain 1600000100 old\\x20two"));
        ok(server.command("HISTORY echo alice text/plain 1600000200 old\\x20three"));
        ok(server.command("HISTORY alice echo text/plain 1600000300 old\\x20four"));
        desktop_.memoryLogs = true;
        startChatWindows(desktop_);
    }

    ChatWindowController& openEcho() { return openContact(kEchoId); }

    // Opens the group's chat and lets its page load.
    ChatWindowController& openGroup(long long id) {
        Q::Group* const group = api::VX_GetGroup(id, false);
        EXPECT_NE(group, nullptr);
        api::call<api::commands::OpenGroupChat>(group);
        ChatWindowController* const chat = ChatWindows::Instance()->FindChat(group);
        api::VX_ReleaseGroup(group);
        EXPECT_NE(chat, nullptr);
        viewOf(*chat).memory->page.finishLoading();
        return *chat;
    }

    static std::vector<std::string> shown(ChatWindowController& chat) {
        return viewOf(chat).memory->payloads();
    }

    chattest::FakeDesktop desktop_;
};

TEST_F(ChatWindowE2E, SendReceiveReopenFromTheStoreAndDownloadOlderHistory) {
    ASSERT_TRUE(signIn());
    ChatWindowController* chat = &openEcho();
    ASSERT_EQ(viewOf(*chat).memory->kinds(), "B");

    const std::vector<std::string> said = {"one", "two", "three"};
    std::vector<std::string> conversation;
    for (const std::string& text : said) {
        viewOf(*chat).text = QString::fromStdString(text);
        chat->expandingTextViewOnEnterKey();
        EXPECT_TRUE(viewOf(*chat).text.isEmpty());
        EXPECT_EQ(ok(server.command("HEAR 10000 echo")), "alice echo text/plain " + text);
        ok(server.command("SAY echo alice text/plain You\\x20said:\\x20" + text));
        conversation.push_back(text);
        conversation.push_back("You said: " + text);
        ASSERT_TRUE(pumpUntil([&] { return shown(*chat).size() == conversation.size(); }))
            << "shown " << shown(*chat).size();
    }
    EXPECT_EQ(shown(*chat), conversation);

    // Closed and opened again: everything comes back from the store, in order.
    viewOf(*chat).performClose();
    main_.pump();
    chat = &openEcho();
    EXPECT_EQ(viewOf(*chat).memory->kinds(), "BMMMMMM");
    EXPECT_EQ(shown(*chat), conversation);

    // The history button: three older messages from the server, above the stored ones. The
    // user's own stored messages carry no server time, so the request skips the first.
    ASSERT_TRUE(chat->downloadMessageHistoryAtRow(3, 0));
    timers_.advance(500);
    ASSERT_TRUE(pumpUntil([&] {
        return chat->mesgHistRequestState() == ChatWindowController::kHistoryIdle &&
               chat->nHistoryDownloads() == 0;
    }));
    std::vector<std::string> withHistory = {"old two", "old three", "old four"};
    withHistory.insert(withHistory.end(), conversation.begin(), conversation.end());
    EXPECT_EQ(shown(*chat), withHistory);
    EXPECT_EQ(viewOf(*chat).memory->kinds(), "BMMMMMMMMM");
    const std::string requests = ok(server.command("HISTSEEN"));
    EXPECT_EQ(requests.substr(0, 5), "-3:1:") << requests;
    EXPECT_NE(requests.find(":p3001"), std::string::npos) << requests;
}

} // namespace

namespace {

// One letter per row: B history button, T text, I picture, L linked picture, O location,
// A advert, V voice, E administrative line, G group traffic.
std::string itemKinds(const chattest::MemoryLog& log) {
    std::string out;
    for (const auto& item : log.view.items()) {
        const chatlog::ChatLogItem* const row = item.get();
        if (dynamic_cast<const chatlog::ChatLogItem_HistoryButton*>(row) != nullptr) {
            out += 'B';
        } else if (dynamic_cast<const chatlog::ChatLogItem_TextMessage*>(row) != nullptr) {
            out += 'T';
        } else if (dynamic_cast<const chatlog::ChatLogItem_LocationMessage*>(row) != nullptr) {
            out += 'O';
        } else if (dynamic_cast<const chatlog::ChatLogItem_LinkedImageMessage*>(row) != nullptr) {
            out += 'L';
        } else if (dynamic_cast<const chatlog::ChatLogItem_AdMessage*>(row) != nullptr) {
            out += 'A';
        } else if (dynamic_cast<const chatlog::ChatLogItem_ImageMessage*>(row) != nullptr) {
            out += 'I';
        } else if (dynamic_cast<const chatlog::ChatLogItem_VoiceMessage*>(row) != nullptr) {
            out += 'V';
        } else if (dynamic_cast<const chatlog::ChatLogItem_GroupTraffic*>(row) != nullptr) {
            out += 'G';
        } else if (dynamic_cast<const chatlog::ChatLogItem_AdminAction*>(row) != nullptr) {
            out += 'E';
        } else {
            out += '?';
        }
    }
    return out;
}

// A control-command word: escaped, blanks included.
std::string word(const std::string& bytes) {
    std::string text = connectiontest::ChatServerProcess::escape(bytes);
    std::string out;
    for (const char c : text) {
        out += c == ' ' ? std::string("\\x20") : std::string(1, c);
    }
    return out;
}

std::string png(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// What a load of the image scheme hands to the page.
struct Loaded final : web::URLLoadingClient {
    void didLoad(const QByteArray& type, const QByteArray& body, bool /*canCache*/) override {
        mimeType = type;
        bytes = body;
        done = true;
    }
    void didFail(int code, const QVariantMap& /*info*/) override {
        error = code;
        done = true;
    }
    QByteArray mimeType;
    QByteArray bytes;
    int error = 0;
    bool done = false;
};

// Every kind of row the log shows, sent by the server: a private chat gets text, a picture,
// a linked picture, a location, an advert and a voice message; a group chat gets the lines of
// an administrator's action and of a member leaving. The linked picture's thumbnail comes
// over the chat connection as "GET IMAGE".
TEST_F(ChatWindowE2E, EveryKindOfRowArrivesAndPicturesComeOverTheConnection) {
    using connectiontest::ChatServerProcess;
    ok(server.command("ACCOUNT bob pw id=4001 nick=Bob"));
    // On the user's list, so that the event lines can name him.
    ok(server.command("CONTACT alice bob"));
    ok(server.command("GROUP 7001 echo Hikers"));
    ok(server.command("MEMBER 7001 alice 0"));
    ok(server.command("MEMBER 7001 bob 0"));
    const std::string linked =
        "http://www." + ui::ServiceHosts::webDomain().toStdString() + "/pics/trail.jpg";
    const std::string picture = png(300, 200);
    const std::string thumbnail = png(60, 40);
    ok(server.command("IMAGE " + word(linked) + " " + word(picture) + " " + word(thumbnail)));
    ASSERT_TRUE(signIn());

    ChatWindowController& chat = openEcho();
    chattest::MemoryLog& log = *viewOf(chat).memory;
    const std::string location =
        chatlog::ChatLogItem_LocationMessage::payloadWithCoordinate(51.5, -0.25).toStdString();
    const auto say = [&](const std::string& type, const std::string& options,
                         const std::string& body) {
        ok(server.command("SAYAS echo alice " + type + " " + options + " " +
                          ChatServerProcess::escape(body)));
    };
    say("text/plain", "-", "See www.example.com :) and [Hikers]");
    say("image/jpeg", "-", picture);
    say("text/image_link", "-", linked);
    say("text/loc_link", "-", location);
    say("image/jpeg", "advert=http://shop.example/offer,imp=imp-7", picture);
    say("audio/x-speex", "-",
        std::string("\x01\x02"
                    "speex"));
    ASSERT_TRUE(pumpUntil([&] { return log.view.items().size() == 7; })) << itemKinds(log);
    EXPECT_EQ(itemKinds(log), "BTILOAV");
    const auto payload = [&](std::size_t row) {
        return dynamic_cast<const chatlog::ChatLogItem_Message&>(*log.view.items()[row])
            .hMessage()
            ->payload;
    };
    EXPECT_EQ(payload(2), picture);
    EXPECT_EQ(payload(4), location);

    // The linked picture's thumbnail, as the page's image scheme asks for it.
    auto& link = dynamic_cast<chatlog::ChatLogItem_LinkedImageMessage&>(*log.view.items()[3]);
    const QString address = link.thumbnailURL();
    ASSERT_TRUE(address.startsWith(QStringLiteral("quorvane-image:"))) << address.toStdString();
    Loaded loaded;
    web::VXImageMessageURLProtocol load(QUrl(address), loaded, chatlog::connectionImageFetcher());
    load.startLoading();
    ASSERT_TRUE(pumpUntil([&] { return loaded.done; }));
    EXPECT_EQ(loaded.error, 0);
    EXPECT_EQ(loaded.mimeType, QByteArray("image/jpeg"));
    EXPECT_EQ(loaded.bytes.toStdString(), thumbnail);
    EXPECT_EQ(ok(server.command("IMAGESEEN")), "T:" + linked);
    // The fetched thumbnail waits for the page's word that it showed; this log has no cache
    // folder, so nothing is written where the program happens to run.
    log.page.client()->imageHasLoaded(log.page.rowId(3), QStringLiteral("img"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(MD5HexDigest(linked))));
    EXPECT_FALSE(chatlog::FetchedThumbnails::take(QString::fromStdString(linked)).has_value());

    // An address the server does not know fails the load.
    const std::string unknown =
        "http://www." + ui::ServiceHosts::webDomain().toStdString() + "/pics/none.jpg";
    Loaded missing;
    web::VXImageMessageURLProtocol failing(
        QUrl(QStringLiteral("quorvane-image:") +
             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(unknown))) +
             QStringLiteral("?thumb=0")),
        missing, chatlog::connectionImageFetcher());
    failing.startLoading();
    ASSERT_TRUE(pumpUntil([&] { return missing.done; }));
    EXPECT_NE(missing.error, 0);
    EXPECT_TRUE(missing.bytes.isEmpty());

    // The group's event lines.
    ChatWindowController& group = openGroup(7001);
    chattest::MemoryLog& groupLog = *viewOf(group).memory;
    ok(server.command("ADMIN 7001 echo bob 8"));
    ok(server.command("TRAFFIC 7001 bob leave"));
    ASSERT_TRUE(pumpUntil([&] { return groupLog.view.items().size() == 3; }))
        << itemKinds(groupLog);
    EXPECT_EQ(itemKinds(groupLog), "BEG");
    EXPECT_EQ(groupLog.page.row(1).firstElementWithClass("messageText")->innerText(),
              QStringLiteral("Echo silenced Bob"));
    EXPECT_EQ(groupLog.page.row(2).firstElementWithClass("messageText")->innerText(),
              QStringLiteral("Bob left the group"));
}

} // namespace
