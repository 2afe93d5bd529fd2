#pragma once

// Header only: the programs that use it link the chat windows and the e2e support each.

#include "core/api/Commands.h"
#include "core/client/VexilonClient.h"
#include "core/libcommon/Singleton.h"
#include "tests/support/TestApplication.h"
#include "tests/support/e2e/SignedInClient.h"
#include "tests/support/ui/ChatWindowFakes.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"

#include <QApplication>

#include <cstdint>
#include <memory>
#include <optional>

namespace chattest {

// A client signed in to the test chat server with the chat window registry on the desktop the
// test gives: the parts a chat window needs, the registry made after the server's accounts,
// and everything taken down again before the client signs off.
class ChatWindowsClient : public connectiontest::SignedInClient {
protected:
    ChatWindowsClient()
        : SignedInClient({session::CorePart::ConversationStore, session::CorePart::ProtocolClient,
                          session::CorePart::OutgoingMessageQueue,
                          session::CorePart::CommandTable}) {}

    // The client's set-up, and the application the windows need; false when the set-up failed.
    bool setUpClient() {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return false;
        }
        (void)qvtest::testApplication<QApplication>();
        return true;
    }

    // Chat windows from now on are made on the desktop, which must outlive the test.
    void startChatWindows(chat::ChatWindowDesktop& desktop) {
        chat::ChatWindows::SetDesktop(&desktop);
        registry_.emplace(std::make_unique<chat::ChatWindows>());
    }

    void TearDown() override {
        registry_.reset();
        main_.pump();
        chat::ChatWindows::SetDesktop(nullptr);
        SignedInClient::TearDown();
    }

    // Opens a contact's chat as the lists do and lets its page load.
    chat::ChatWindowController& openContact(std::int64_t id) {
        Q::Contact* const contact = VexilonClient::Instance()->GetContact(id, true);
        api::call<api::commands::OpenContactChat>(contact);
        chat::ChatWindowController* const chat = chat::ChatWindows::Instance()->FindChat(contact);
        EXPECT_NE(chat, nullptr);
        viewOf(*chat).memory->page.finishLoading();
        return *chat;
    }

    static FakeChatWindowView& viewOf(chat::ChatWindowController& chat) {
        return static_cast<FakeChatWindowView&>(chat.view());
    }

private:
    std::optional<fwk::Singleton<chat::ChatWindows>::Installed> registry_;
};

} // namespace chattest
