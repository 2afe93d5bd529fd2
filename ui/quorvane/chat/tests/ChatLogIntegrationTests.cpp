// The chat window on the log view of the chat log parts, its page kept in memory: rows that
// come before the page loads, and history rows whatever the server's answers hold.

#include "tests/support/ui/ChatWindowFixture.h"

#include "core/api/ApiMessages.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chattest {
namespace {

using chat::ChatWindowController;

class ChatLogIntegrationTest : public ChatWindowFixture {
protected:
    ChatLogIntegrationTest() { desktop_.memoryLogs = true; }

    MemoryLog& logOf(ChatWindowController& chat) { return *viewOf(chat).memory; }

    void historyMessage(Q::Contact* sender, const std::string& payload) {
        api::VX_ReleaseMessage(receive(sender, me(), payload, 50, 3));
    }
};

TEST_F(ChatLogIntegrationTest, LiveMessagesBeforeThePageLoadsAreNeitherLostNorShownTwice) {
    Q::Contact* const bob = contact(201);
    receiveComplete(bob, me(), "stored before", 100);
    api::call<api::commands::OpenContactChat>(bob);
    ChatWindowController& chat = *chat::ChatWindows::Instance()->FindChat(bob);
    // Stored as soon as they are complete, while the page still loads.
    receiveComplete(bob, me(), "early", 200);
    Q::Message* const growing = receive(bob, me(), "still arriving", 201);
    viewOf(chat).text = QStringLiteral("typed early");
    chat.expandingTextViewOnEnterKey();
    EXPECT_EQ(logOf(chat).view.items().size(), 0U);

    logOf(chat).page.finishLoading();
    EXPECT_EQ(logOf(chat).kinds(), "BMMMM");
    EXPECT_EQ(logOf(chat).payloads(), (std::vector<std::string>{"stored before", "early",
                                                                "still arriving", "typed early"}));
    api::VX_ReleaseMessage(growing);
}

TEST_F(ChatLogIntegrationTest, HistoryRowsStaySoundWhateverTheServerAnswers) {
    Q::Contact* const bob = contact(201);
    receiveComplete(bob, me(), "m0", 100);
    ChatWindowController& chat = openChat(bob, false);
    MemoryLog& log = logOf(chat);
    ASSERT_EQ(log.kinds(), "BM");

    // More than asked for: the extra one still lands directly below the history row.
    ASSERT_TRUE(chat.downloadMessageHistoryAtRow(1, 0));
    timers_.advance(500);
    answerHistory(0);
    historyMessage(bob, "h2");
    historyMessage(bob, "h1");
    answerHistory(8);
    EXPECT_EQ(log.kinds(), "BMMM");
    EXPECT_EQ(log.payloads(), (std::vector<std::string>{"h1", "h2", "m0"}));

    // Too few, then the end: the placeholders go and the button with them.
    ASSERT_TRUE(chat.downloadMessageHistoryAtRow(3, 0));
    timers_.advance(500);
    answerHistory(0);
    historyMessage(bob, "h0");
    answerHistory(8);
    EXPECT_EQ(log.kinds(), "MMMM");

    // With no history button left, a download asked for by hand removes no message row.
    ASSERT_TRUE(chat.downloadMessageHistoryAtRow(1, 0));
    timers_.advance(500);
    answerHistory(0);
    answerHistory(8);
    EXPECT_EQ(log.payloads(), (std::vector<std::string>{"h0", "h1", "h2", "m0"}));
}

} // namespace
} // namespace chattest
