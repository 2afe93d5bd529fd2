// A chat window against the test chat server over a real socket: messages sent from the
// composer are answered, come back from the store when the chat opens again, and older
// messages come from the server's history into the log.

#include "core/api/ApiFunctions.h"
#include "core/api/Contact.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/SignedInClient.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/tests/ChatTestApplication.h"
#include "ui/quorvane/chat/tests/ChatWindowFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chat::ChatWindowController;
using chat::ChatWindows;
using chattest::FakeChatWindowView;

constexpr std::int64_t kEchoId = 3001;

class ChatWindowE2E : public connectiontest::SignedInClient {
protected:
    ChatWindowE2E()
        : SignedInClient({session::CorePart::ConversationStore, session::CorePart::ProtocolClient,
                          session::CorePart::OutgoingMessageQueue,
                          session::CorePart::CommandTable}) {}

    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        (void)chattest::testApplication();
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT echo pw id=3001 nick=Echo"));
        ok(server.command("CONTACT alice echo"));
        // What the two said long before this session.
        ok(server.command("HISTORY echo alice text/plain 1600000000 old\\x20one"));
        ok(server.command("HISTORY alice echo text/plain 1600000100 old\\x20two"));
        ok(server.command("HISTORY echo alice text/plain 1600000200 old\\x20three"));
        ok(server.command("HISTORY alice echo text/plain 1600000300 old\\x20four"));
        desktop_.memoryLogs = true;
        ChatWindows::SetDesktop(&desktop_);
        (void)ChatWindows::Instance();
    }

    void TearDown() override {
        ChatWindows::DestroyInstance();
        main_.pump();
        ChatWindows::SetDesktop(nullptr);
        SignedInClient::TearDown();
    }

    // Opens the chat as the lists do and lets its page load.
    ChatWindowController& openEcho() {
        Q::Contact* const echo = VexilonClient::Instance()->GetContact(kEchoId, true);
        api::VX_CallFunction("Messaging/Chat/Contact", echo);
        ChatWindowController* const chat = ChatWindows::Instance()->FindChat(echo);
        EXPECT_NE(chat, nullptr);
        viewOf(*chat).memory->page.finishLoading();
        return *chat;
    }

    static FakeChatWindowView& viewOf(ChatWindowController& chat) {
        return static_cast<FakeChatWindowView&>(chat.view());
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
