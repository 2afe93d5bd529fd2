// The chat window's history: the stored conversation that fills a new or returning window,
// and the downloads of older messages into placeholders below the history button.

#include "tests/support/ui/ChatWindowFixture.h"

#include "core/api/ApiMessages.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "core/quorvane/ConversationWriter.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace chattest {
namespace {

using chat::ChatWindowController;

class ChatHistoryTest : public ChatWindowFixture {
protected:
    // n messages from the contact, stored and counted unread, with server times 100, 101, ...
    void storeReceived(Q::Contact* sender, int n, int firstSecond = 100) {
        // Payloads restart at m0 on each call, so a second batch for the same contact repeats the
        // names of the first, and the server times tell the two apart.
        for (int i = 0; i < n; ++i) {
            receiveComplete(sender, me(), "m" + std::to_string(i), firstSecond + i);
        }
    }

    // The payloads from first to last with both ends included: range(30, 79) gives the fifty from
    // m30 to m79.
    std::vector<std::string> range(int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i <= last; ++i) {
            out.push_back("m" + std::to_string(i));
        }
        return out;
    }
};

TEST_F(ChatHistoryTest, TheUnreadCountSetsHowManyStoredMessagesLoadWithinFiftyToTwoFifty) {
    struct Case {
        int stored;
        int unread;
        std::size_t shown;
    };
    // The unread count is held between 50 and 250: 10 is raised to 50, 300 is cut to 250 and 120
    // is taken as it is. Each case stores at least as many messages as it shows, so the bounds
    // decide the result and not the supply.
    for (const Case c : {Case{80, 10, 50}, Case{320, 300, 250}, Case{120, 120, 120}}) {
        SCOPED_TRACE(c.unread);
        // The numbers come out as 210, 500 and 320, a new contact for each case, so no case meets
        // the window or the stored rows of another.
        Q::Contact* const bob = contact(200 + c.unread);
        storeReceived(bob, c.stored);
        // Storing has already counted each message unread. The count is set afterwards so that it
        // can differ from the number stored, as with 80 stored and 10 unread.
        ConversationUnreadCount::Instance()->SetCount(bob, false, c.unread);

        ChatWindowController& chat = openChat(bob, false);
        const FakeChatLog& log = viewOf(chat).log;
        // One row more than the messages, for the history button (kind B) at the top.
        ASSERT_EQ(log.rows.size(), c.shown + 1);
        EXPECT_EQ(log.kinds()[0], 'B');
        // The newest, oldest first.
        EXPECT_EQ(log.payloads(), range(c.stored - static_cast<int>(c.shown), c.stored - 1));
        EXPECT_EQ(api::VX_GetUnreadCount(bob, false), 0);
    }
}

TEST_F(ChatHistoryTest, ASessionBreakEndsTheStoredMessagesAndAGapGetsAHistoryButton) {
    Q::Contact* const bob = contact(201);
    storeReceived(bob, 3);
    ConversationStore::Instance()->MarkSessionBreaks();
    storeReceived(bob, 2, 200);
    // Five missed after the newest row.
    ConversationStore::Instance()->GetWriter(bob)->AddDiscontinuity(5);
    receiveComplete(bob, me(), "after the gap", 300);

    ChatWindowController& chat = openChat(bob, false);
    // Kinds read from top to bottom, B for a history button and M for a message. The second button
    // stands where the discontinuity was recorded, between m1 and the newest message.
    EXPECT_EQ(viewOf(chat).log.kinds(), "BMMBM");
    // These m0 and m1 are the second batch, stored after the session break; m2, the last row
    // before the break, is missing.
    EXPECT_EQ(viewOf(chat).log.payloads(), (std::vector<std::string>{"m0", "m1", "after the gap"}));

    // A session break on the newest row, all read: the chat opens empty.
    Q::Contact* const carol = contact(202);
    storeReceived(carol, 2);
    ConversationUnreadCount::Instance()->Clear(carol, false);
    // Read state is kept in two places, the counter in memory and the store, so both are cleared
    // before the break is set.
    ConversationStore::Instance()->MarkRead(carol);
    ConversationStore::Instance()->MarkSessionBreaks();
    EXPECT_EQ(viewOf(openChat(carol, false)).log.kinds(), "B");
}

// Messages that came while the chat was closed or in the dock and that a sign-out or a
// restart then put before a session break: the chat shows them, and only they are counted
// read; the read ones before the breaks stay behind the history button.
TEST_F(ChatHistoryTest, UnreadMessagesBeforeSessionBreaksAreShownOnceAndInOrder) {
    // A closed chat and one after a restart get a new window with an empty log, and the second has
    // lost its counter as well. A chat back from the dock still has the rows it showed before.
    enum class Opened { Closed, AfterARestart, FromTheDock };
    struct Case {
        const char* name;
        Opened opened;
    };
    std::int64_t id = 500;
    for (const Case c :
         {Case{"closed chat", Opened::Closed}, Case{"after a restart", Opened::AfterARestart},
          Case{"back from the dock", Opened::FromTheDock}}) {
        SCOPED_TRACE(c.name);
        Q::Contact* const dana = contact(++id);
        receiveComplete(dana, me(), "read before", 100);
        // A pointer and not a reference, as the closed chat's view is replaced further down by the
        // view of the new one.
        FakeChatWindowView* view = &viewOf(openChat(dana, false));
        // The open chat has read the first message, and this break closes it off, so a new window
        // has to leave it out.
        ConversationStore::Instance()->MarkSessionBreaks();
        if (c.opened == Opened::FromTheDock) {
            view->miniaturised = true;
        } else {
            view->performClose();
            // A closed controller is released from the main queue, so the old window is really
            // gone before the next messages come in.
            main_.pump();
        }
        receiveComplete(dana, me(), "new one", 200);
        receiveComplete(dana, me(), "new two", 201);
        ConversationStore::Instance()->MarkSessionBreaks();
        receiveComplete(dana, me(), "new three", 202);
        ConversationStore::Instance()->MarkSessionBreaks();
        // The breaks, one after the second new message and one after the third, do not lower the
        // store's count of unread messages.
        ASSERT_EQ(ConversationStore::Instance()->UnreadCount(dana), 3);
        if (c.opened == Opened::AfterARestart) {
            // A new run starts with no counts in memory; the store keeps them.
            ConversationUnreadCount::Instance()->Clear(dana, false);
        }

        if (c.opened == Opened::FromTheDock) {
            view->deminiaturise();
            // The window kept its log, so the message read earlier is still on top and the three
            // held back follow it once each.
            EXPECT_EQ(view->log.payloads(),
                      (std::vector<std::string>{"read before", "new one", "new two", "new three"}));
        } else {
            view = &viewOf(openChat(dana, false));
            EXPECT_EQ(view->log.kinds(), "BMMM");
            EXPECT_EQ(view->log.payloads(),
                      (std::vector<std::string>{"new one", "new two", "new three"}));
        }
        // Showing the rows has to clear both counts. If the store's count stayed at three, a later
        // run would take the same messages for unread again.
        EXPECT_EQ(api::VX_GetUnreadCount(dana, false), 0);
        EXPECT_EQ(ConversationStore::Instance()->UnreadCount(dana), 0);
        view->performClose();
        main_.pump();
    }
}

TEST_F(ChatHistoryTest, LiveMessagesBeforeThePageLoadsAreShownOnce) {
    Q::Contact* const bob = contact(201);
    storeReceived(bob, 2);
    // The window is made; its page has not loaded yet.
    api::call<api::commands::OpenContactChat>(bob);
    ChatWindowController& chat = *chat::ChatWindows::Instance()->FindChat(bob);
    receiveComplete(bob, me(), "early", 500);
    // Unlike the one before, this message is not complete yet, so both kinds of live message are
    // tried before the page has loaded.
    Q::Message* const partial = receive(bob, me(), "still arriving", 501);
    api::VX_ReleaseMessage(partial);

    // The load of stored messages starts here, and by now the complete early message is in the
    // store as well. It has to be left out of that load, or it would stand in the log twice.
    chat.chatLogLoaded();
    const std::vector<std::string> payloads = viewOf(chat).log.payloads();
    // The fake log shows what the window gave it in that order; the page's own hold of early
    // rows is the log's business.
    EXPECT_EQ(payloads, (std::vector<std::string>{"early", "still arriving", "m0", "m1"}));
}

TEST_F(ChatHistoryTest, MessagesWhileInTheDockOnlyRaiseTheBadgeAndComeBackWithTheWindow) {
    Q::Contact* const bob = contact(201);
    storeReceived(bob, 2);
    ChatWindowController& chat = openChat(bob, false);
    FakeChatWindowView& view = viewOf(chat);
    ASSERT_EQ(view.log.kinds(), "BMM");

    // Back from the dock with nothing new: nothing is added.
    view.miniaturised = true;
    view.deminiaturise();
    EXPECT_EQ(view.log.kinds(), "BMM");

    // The log stays at BMM while the view is marked as docked; deminiaturise is the step that
    // makes it catch up.
    view.miniaturised = true;
    storeReceived(bob, 3, 300);
    // Three and not five, because the two messages shown on opening were read then.
    EXPECT_EQ(view.badge, QStringLiteral("3"));
    EXPECT_EQ(view.log.kinds(), "BMM");
    EXPECT_EQ(api::VX_GetUnreadCount(bob, false), 3);

    view.deminiaturise();
    // The second m0 and m1 are new messages with the times 300 and 301, not the first two shown
    // again.
    EXPECT_EQ(view.log.payloads(), (std::vector<std::string>{"m0", "m1", "m0", "m1", "m2"}));
    EXPECT_EQ(view.badge, QString());
    EXPECT_EQ(api::VX_GetUnreadCount(bob, false), 0);
}

TEST_F(ChatHistoryTest, AWindowMadeInTheDockLoadsEverythingWhenItComesBack) {
    Q::Contact* const bob = contact(201);
    storeReceived(bob, 2);
    chat::ChatWindows::Instance()->OpenChatMinimised(bob, false);
    ChatWindowController& chat = *chat::ChatWindows::Instance()->FindChat(bob);
    FakeChatWindowView& view = viewOf(chat);
    chat.chatLogLoaded();
    // A window made in the dock starts its badge at 1 although two messages are stored, and the
    // next arrival takes it to 2.
    EXPECT_EQ(view.badge, QStringLiteral("1"));
    storeReceived(bob, 1, 300);
    EXPECT_EQ(view.badge, QStringLiteral("2"));
    view.deminiaturise();
    // The page reported itself loaded while the window was in the dock, yet the two earlier
    // messages must still come in with the later one, oldest first.
    EXPECT_EQ(view.log.payloads(), (std::vector<std::string>{"m0", "m1", "m0"}));
}

// What reaches the store while the log holds back comes back once, in order, whatever the
// unread count says by then: the user's own reply (written while the window was taken for
// being in the dock), missed group messages counted in, or a count cleared elsewhere.
TEST_F(ChatHistoryTest, WhatTheLogHeldBackComesBackOnceAndInOrder) {
    // Each of these puts the unread count at odds with the rows the log lacks: a reply is a row
    // that was not received, five messages counted in have no rows, and a cleared count leaves the
    // second message uncounted. A load that trusted the count would show too few rows or repeat
    // some.
    enum class Meanwhile { Reply, MissedCountedIn, CountCleared };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool loadedBeforeTheDock;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"reply in a window made in the dock",
         Meanwhile::Reply,
         false,
         {"first", "second", "reply"}},
        {"reply after the window went to the dock",
         Meanwhile::Reply,
         true,
         {"first", "second", "reply"}},
        {"missed messages counted in", Meanwhile::MissedCountedIn, true, {"first", "second"}},
        {"count cleared elsewhere", Meanwhile::CountCleared, true, {"first", "second"}},
    };
    std::int64_t id = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Q::Contact* const bob = contact(++id);
        receiveComplete(bob, me(), "first", 100);
        ChatWindowController* chat = nullptr;
        // Opened first, the chat has shown and read the first message before the dock. Made in the
        // dock, it still lacks both messages when it comes back.
        if (c.loadedBeforeTheDock) {
            chat = &openChat(bob, false);
            viewOf(*chat).miniaturised = true;
        } else {
            // As the notification handler opens it for the first message.
            chat::ChatWindows::Instance()->OpenChatMinimised(bob, false);
            chat = chat::ChatWindows::Instance()->FindChat(bob);
            chat->chatLogLoaded();
        }
        FakeChatWindowView& view = viewOf(*chat);
        receiveComplete(bob, me(), "second", 101);
        switch (c.meanwhile) {
        case Meanwhile::Reply:
            view.text = QStringLiteral("reply");
            // Enter sends the reply while the window still counts as docked, so its row is held
            // back like a received one.
            chat->expandingTextViewOnEnterKey();
            break;
        case Meanwhile::MissedCountedIn:
            // The one unread message becomes 1 + 5 = 6, with a single row to bring in for them.
            ConversationUnreadCount::Instance()->SetCount(bob, false,
                                                          api::VX_GetUnreadCount(bob, false) + 5);
            break;
        case Meanwhile::CountCleared:
            ConversationUnreadCount::Instance()->Clear(bob, false);
            break;
        }

        // Opened again from the lists.
        openChat(bob, false);
        EXPECT_EQ(view.log.payloads(), c.shown);
        EXPECT_EQ(view.badge, QString());
        EXPECT_EQ(api::VX_GetUnreadCount(bob, false), 0);
        view.performClose();
        main_.pump();
    }
}

// Starts each test from an open chat with bob: the history button, then m0 and m1 with the server
// times 100 and 101.
class HistoryDownloadTest : public ChatHistoryTest {
protected:
    void SetUp() override {
        bob_ = contact(201);
        storeReceived(bob_, 2, 100);
        chat_ = &openChat(bob_, false);
        ASSERT_EQ(log().kinds(), "BMM");
    }

    FakeChatLog& log() { return viewOf(*chat_).log; }
    // A message of the server's history, as the protocol client announces it.
    void historyMessage(const std::string& payload, Q::Contact* sender = nullptr,
                        Q::Contactable* target = nullptr) {
        // The time 50 lies before the 100 of m0, so the message is older than what the window
        // shows. Given a payload alone, it goes from bob to the user.
        Q::Message* const message = receive(sender != nullptr ? sender : bob_,
                                            target != nullptr ? target : me(), payload, 50, 3);
        api::VX_ReleaseMessage(message);
    }

    Q::Contact* bob_ = nullptr;
    ChatWindowController* chat_ = nullptr;
};

TEST_F(HistoryDownloadTest, TwoClicksBeforeTheRequestMakeOneRequestForAll) {
    EXPECT_TRUE(chat_->downloadMessageHistoryAtRow(3, 0));
    EXPECT_TRUE(chat_->downloadMessageHistoryAtRow(3, 0));
    // Each click puts three placeholders (kind P) directly below the button at once, before
    // anything is asked of the server.
    EXPECT_EQ(log().kinds(), "BPPPPPPMM");
    EXPECT_TRUE(historyRequests_.empty());

    // The clicks wait for the timer, so both are served by one request.
    timers_.advance(500);
    ASSERT_EQ(historyRequests_.size(), 1U);
    const HistoryRequest& request = historyRequests_.front();
    // The six placeholders are asked for as a negative count, reaching back from second 100, the
    // time of m0.
    EXPECT_EQ(request.count, -6);
    EXPECT_EQ(request.skip, 0);
    EXPECT_EQ(request.target, bob_);
    EXPECT_FALSE(request.targetIsGroup);
    EXPECT_EQ(request.seconds, 100);
    EXPECT_TRUE(request.includeSelf);
    EXPECT_EQ(chat_->mesgHistRequestState(), ChatWindowController::kHistorySending);
    EXPECT_EQ(chat_->nActiveHistoryDownloads(), 6);
    EXPECT_FALSE(chat_->historyTimerRunning());
    // The timer stopped when the request went out, so more time passing does not ask again while
    // the answer is awaited.
    timers_.advance(5000);
    EXPECT_EQ(historyRequests_.size(), 1U);
}

TEST_F(HistoryDownloadTest, TooFewMessagesThenTheEndRemovesThePlaceholderAndTheButton) {
    chat_->downloadMessageHistoryAtRow(3, 0);
    timers_.advance(500);
    // Before code 0 history is not taken.
    historyMessage("too early");
    EXPECT_EQ(log().kinds(), "BPPPMM");

    answerHistory(0);
    EXPECT_EQ(chat_->mesgHistRequestState(), ChatWindowController::kHistoryReceiving);
    // History comes newest first and each message takes the lowest placeholder: BPPPMM becomes
    // BPPHMM with h2 and BPHHMM with h1, which leaves the rows oldest first.
    historyMessage("h2");
    historyMessage("h1");
    EXPECT_EQ(log().kinds(), "BPHHMM");
    EXPECT_EQ(chat_->nHistoryDownloads(), 1);
    // Code 8 ends the answer. One of three placeholders is still unfilled, which means nothing
    // older exists, so the placeholder goes and the button with it.
    answerHistory(8);
    EXPECT_EQ(log().kinds(), "HHMM");
    EXPECT_EQ(log().payloads(), (std::vector<std::string>{"h1", "h2", "m0", "m1"}));
    EXPECT_EQ(chat_->mesgHistRequestState(), ChatWindowController::kHistoryIdle);
    EXPECT_EQ(chat_->nHistoryDownloads(), 0);
    EXPECT_EQ(chat_->nActiveHistoryDownloads(), 0);
}

TEST_F(HistoryDownloadTest, AFullAnswerKeepsTheButtonAndUnstampedRowsAreSkipped) {
    // The user's own message, not acknowledged yet, carries no server time.
    Q::Message* const own = ownMessage(bob_, "text/plain", "mine");
    own->serverTime.Set(0, 0);
    // Put in by hand directly below the button, so the topmost message row is one without a time
    // to ask from.
    log().rows.insert(log().rows.begin() + 1, FakeChatLog::Row{'M', own});

    chat_->downloadMessageHistoryAtRow(2, 0);
    timers_.advance(500);
    ASSERT_EQ(historyRequests_.size(), 1U);
    // The search for a starting time passes over the unstamped row and counts it in skip, then
    // takes 100 from m0.
    EXPECT_EQ(historyRequests_[0].skip, 1);
    EXPECT_EQ(historyRequests_[0].seconds, 100);
    answerHistory(0);
    historyMessage("h2");
    historyMessage("h1");
    answerHistory(8);
    // Both messages asked for have come and no placeholder is left over, so there may be older
    // ones and the button stays.
    EXPECT_EQ(log().kinds(), "BHHMMM");
}

TEST_F(HistoryDownloadTest, FailuresTakeThePlaceholdersAndLeaveTheButton) {
    for (const long long code : {100LL, 1LL}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(chat_->downloadMessageHistoryAtRow(3, 0));
        timers_.advance(500);
        // Either code comes in place of 0, before any history was taken. The three placeholders
        // go, but this says nothing about older messages, so the button stays.
        answerHistory(code);
        EXPECT_EQ(log().kinds(), "BMM");
        EXPECT_EQ(chat_->mesgHistRequestState(), ChatWindowController::kHistoryIdle);
        EXPECT_EQ(chat_->nHistoryDownloads(), 0);
        EXPECT_FALSE(chat_->historyTimerRunning());
    }
    // The next click starts again.
    EXPECT_TRUE(chat_->downloadMessageHistoryAtRow(3, 0));
    timers_.advance(500);
    // Two failed rounds and this one make three requests, so a failure leaves no state behind that
    // blocks the next click.
    EXPECT_EQ(historyRequests_.size(), 3U);
}

TEST_F(HistoryDownloadTest, AMissingHistoryCommandEndsTheDownload) {
    // The history command now returns 0, so the download has to end by itself, as no answer will
    // come to end it.
    historyResult_ = 0;
    chat_->downloadMessageHistoryAtRow(3, 0);
    timers_.advance(500);
    EXPECT_EQ(log().kinds(), "BMM");
    EXPECT_EQ(chat_->mesgHistRequestState(), ChatWindowController::kHistoryIdle);
    EXPECT_FALSE(chat_->historyTimerRunning());
    historyResult_ = 1;
    EXPECT_TRUE(chat_->downloadMessageHistoryAtRow(3, 0));
    timers_.advance(500);
    // The attempt that returned 0 was recorded too, so the second click makes two.
    EXPECT_EQ(historyRequests_.size(), 2U);
}

TEST_F(HistoryDownloadTest, OfflineOrAnotherRowRefusesTheButton) {
    setConnectionState(0);
    EXPECT_FALSE(chat_->downloadMessageHistoryAtRow(3, 0));
    setConnectionState(100);
    EXPECT_TRUE(chat_->downloadMessageHistoryAtRow(3, 0));
    // A download is already waiting at row 0. A click for row 2 is refused and adds no
    // placeholders, since one request has one place to fill.
    EXPECT_FALSE(chat_->downloadMessageHistoryAtRow(3, 2));
    EXPECT_EQ(log().kinds(), "BPPPMM");
}

TEST_F(HistoryDownloadTest, HistoryOfAnotherConversationIsLeftToItsOwnWindow) {
    Q::Contact* const carol = contact(202);
    chat_->downloadMessageHistoryAtRow(3, 0);
    timers_.advance(500);
    answerHistory(0);
    // Sent by carol to the user, so it belongs to carol's chat and must not use up one of bob's
    // placeholders.
    historyMessage("carol's", carol);
    EXPECT_EQ(log().kinds(), "BPPPMM");
    // The user's own message of this conversation comes with the user as its sender.
    historyMessage("mine", me(), bob_);
    EXPECT_EQ(log().kinds(), "BPPHMM");
    EXPECT_EQ(chat_->nHistoryDownloads(), 2);
}

TEST_F(HistoryDownloadTest, MoreThanAskedForStillLandsBelowTheHistoryRow) {
    chat_->downloadMessageHistoryAtRow(1, 0);
    timers_.advance(500);
    answerHistory(0);
    historyMessage("h2");
    // One message was asked for and h2 took its placeholder. This one finds none and goes directly
    // below the button, above h2, which is still the right order.
    historyMessage("h1");
    answerHistory(8);
    EXPECT_EQ(log().kinds(), "BHHMM");
    EXPECT_EQ(log().payloads(), (std::vector<std::string>{"h1", "h2", "m0", "m1"}));
    EXPECT_EQ(chat_->nHistoryDownloads(), 0);
}

TEST_F(HistoryDownloadTest, AClosedWindowLivesUntilItsRequestEnds) {
    chat_->downloadMessageHistoryAtRow(3, 0);
    timers_.advance(500);
    const std::weak_ptr<ChatWindowController> weak = chat_->weak_from_this();
    viewOf(*chat_).performClose();
    EXPECT_EQ(chat::ChatWindows::Instance()->FindChat(bob_), nullptr);
    // The queued release from the close runs here, but the request still out keeps the controller
    // alive to take its answer.
    main_.pump();
    ASSERT_FALSE(weak.expired());
    answerHistory(0);
    answerHistory(8);
    // The end of the request does not destroy the controller on the spot, as its own code is still
    // being called then; the next pump does.
    EXPECT_FALSE(weak.expired());
    main_.pump();
    EXPECT_TRUE(weak.expired());
}

TEST_F(HistoryDownloadTest, AWindowTheRegistryLetGoOfLivesUntilItsRequestFails) {
    chat_->downloadMessageHistoryAtRow(3, 0);
    timers_.advance(500);
    answerHistory(0);
    const std::weak_ptr<ChatWindowController> weak = chat_->weak_from_this();
    // The registry ends mid-test, through the fixture's guard.
    chat::ChatWindows::DestroyInstance();
    main_.pump();
    ASSERT_FALSE(weak.expired());
    // The session ends: the connection fails what it still tracks.
    answerHistory(100);
    // The failure is handled as in an open window. Reading the log through chat_ is valid here
    // because the controller is not released before the pump below.
    EXPECT_EQ(log().kinds(), "BMM");
    main_.pump();
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace chattest
