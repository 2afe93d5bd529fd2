/*
 * Tests the message pack tray's controller without a network, a web view or a clock: the fakes
 * record what it asks for, and each test hands back the answers in the order it wants. Choosing a
 * pack leads to a GET, whose reply fills the view's entries page. Sending runs two scripts in the
 * visible entry, one for validation and one for the entered values, then calls the send command,
 * whose completion finishes or fails the message. The fixture registers its own handlers for the
 * send and cancel commands and for the user's own contact, and takes them out again when it ends.
 * Timers move only when a test advances them.
 */
#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/Events.h"
#include "core/api/FunctionNames.h"
#include "core/api/Records.h"
#include "core/api/WebServiceRecords.h"
#include "tests/support/FakeTimerService.h"
#include "tests/support/core/StoreFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chatlog/PeerContentGuard.h"
#include "ui/quorvane/media/BoughtPackListKeeper.h"
#include "ui/quorvane/media/MessagePackTiles.h"
#include "ui/quorvane/media/MessagePackTrayController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using media::MessagePackTrayView;

// GETs that the test answers.
class FakeWeb final : public media::CachedWebGet {
public:
    // A request stays in the list after it is cancelled or answered, so tests can still read its
    // address and cache time. It waits as long as neither flag is set.
    struct Request {
        Ticket ticket = 0;
        QUrl url;
        double seconds = 0;
        Completion done;
        bool cancelled = false;
        bool answered = false;
    };

    Ticket get(const QUrl& url, double seconds, Completion done) override {
        // Tickets count up from 1, so the default 0 is not handed out.
        requests.push_back(Request{++last, url, seconds, std::move(done), false, false});
        return last;
    }
    // Only marks the request: its completion is not called, and reply() passes over it from then
    // on.
    void cancel(Ticket ticket) override {
        for (Request& request : requests) {
            if (request.ticket == ticket) {
                request.cancelled = true;
            }
        }
    }
    void removeCachedResponse(const QUrl& url) override { removed.push_back(url); }

    [[nodiscard]] int waiting() const {
        int count = 0;
        for (const Request& request : requests) {
            count += (!request.cancelled && !request.answered) ? 1 : 0;
        }
        return count;
    }
    // Answers the oldest request that still waits.
    void reply(const media::CachedWebReply& reply) {
        for (Request& request : requests) {
            if (!request.cancelled && !request.answered) {
                // Marked before the completion runs, so a completion that looks at or adds
                // requests finds this one closed.
                request.answered = true;
                // Copied out because the completion may call get(), and the growing vector could
                // then move or free the function while it runs.
                const Completion done = request.done;
                done(reply);
                return;
            }
        }
        // A reply that nobody waits for fails the test instead of passing unnoticed.
        ADD_FAILURE() << "no request waits";
    }
    // A reply that succeeded as a transfer; whether its body makes sense is for the controller to
    // judge.
    void replyBody(const char* body) { reply(media::CachedWebReply{true, 0, {}, body, false}); }

    std::vector<Request> requests;
    std::vector<QUrl> removed;
    Ticket last = 0;
};

// Keeps the last value of each setting, and a history where order or number matters, as for the
// mask and the scrolling.
class FakeView final : public MessagePackTrayView {
public:
    void showPage(int shown) override { page = shown; }
    [[nodiscard]] int currentPage() const override { return page; }
    void setMaskVisible(bool visible, bool animated) override {
        mask = visible;
        // Gives "show" or "hide", with " animated" added for a fade, so one string comparison
        // covers the order and the manner.
        maskLog.push_back(std::string(visible ? "show" : "hide") + (animated ? " animated" : ""));
    }
    void showError(const QString& text) override {
        error = text;
        errorVisible = true;
    }
    // The text stays in error; tests must check errorVisible to know whether it shows.
    void hideError() override { errorVisible = false; }
    void setPacks(const std::vector<std::shared_ptr<ui::VXMessagePack>>& shown) override {
        packs = shown;
    }
    void setMessages(const std::vector<ui::VXMessagePackMessage>& shown) override {
        messages = shown;
    }
    void scrollToMessage(int index) override { scrolledTo.push_back(index); }
    void setSelector(bool visible, bool previous, bool next) override {
        selector = {visible, previous, next};
    }
    void setSendButtonEnabled(bool enabled) override { sendEnabled = enabled; }
    // Scripts are not run. They queue with their callbacks until a test calls answer().
    void evaluateInVisibleEntry(const QString& script,
                                std::function<void(const QString&)> done) override {
        scripts.emplace_back(script, std::move(done));
    }

    // Answers the oldest script.
    void answer(const QString& result) {
        ASSERT_FALSE(scripts.empty());
        // Taken out of the queue before the callback runs, because that callback may queue the
        // next script: the answer to the validation does so.
        auto [script, done] = std::move(scripts.front());
        scripts.erase(scripts.begin());
        done(result);
    }

    int page = 0;
    bool mask = false;
    std::vector<std::string> maskLog;
    QString error;
    bool errorVisible = false;
    std::vector<std::shared_ptr<ui::VXMessagePack>> packs;
    std::vector<ui::VXMessagePackMessage> messages;
    std::vector<int> scrolledTo;
    std::tuple<bool, bool, bool> selector{false, false, false};
    // Starts enabled, so a false seen later must have come from the controller.
    bool sendEnabled = true;
    std::vector<std::pair<QString, std::function<void(const QString&)>>> scripts;
};

class FakeHost final : public media::MessagePackTrayHost {
public:
    FakeHost() = default;
    // A copy would release the same retained messages a second time in its destructor.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;
    // The log keeps what it shows.
    ~FakeHost() override {
        for (Q::Message* message : shown) {
            api::VX_ReleaseMessage(message);
        }
    }
    [[nodiscard]] ServiceHandle* service() const override { return service_; }
    [[nodiscard]] Q::Contactable* target() const override { return target_; }
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    // A stable non-null address that serves as the window's identity. It points to no widget and
    // must not be cast to one.
    [[nodiscard]] const void* sheetWindow() const override { return this; }
    void toggleMessagePacks() override { ++toggles; }
    void setComposerBarEnabled(bool enabled) override { composerEnabled = enabled; }
    void showOutgoingRichMessage(Q::Message* message) override {
        // Takes a reference of its own, which the destructor gives back, so tests can inspect a
        // message after the controller has let it go.
        shown.push_back(api::VX_RetainMessage(message));
    }
    void scrollLogToBottom() override { ++scrolls; }
    void openURL(const QString& url) override { urls.push_back(url); }

    // Service and target are borrowed: the fixture owns both and releases them.
    ServiceHandle* service_ = nullptr;
    Q::Contactable* target_ = nullptr;
    ui::RecordingAlertPresenter alerts_;
    int toggles = 0;
    bool composerEnabled = true;
    std::vector<Q::Message*> shown;
    int scrolls = 0;
    std::vector<QString> urls;
};

// Three packs, of which 11 and 13 are purchased and 12 is not; 13 is also expired. With the "Get
// More" tile in front, the view shows three items: the tile, 11 and 13.
constexpr char kTwoOwnedPacks[] =
    R"([{"name":"message_packs","value":[
        {"name":"message_pack","value":{"message_pack_id":11,"name":"Greetings","purchased":1,
          "icon_data":{"name":"icon_data","value":{"url":"http://img.test/11.png"}}}},
        {"name":"message_pack","value":{"message_pack_id":12,"name":"Not mine","purchased":0}},
        {"name":"message_pack","value":{"message_pack_id":13,"name":"Birthdays","purchased":1,
          "expiry_data":{"name":"expiry_data","value":{"expired":true,"expire_time":1}}}}]}])";

constexpr char kThreeEntries[] =
    R"([{"name":"message_entries","value":[
        {"name":"entry","value":{"message_pack_entry_id":101,"message_pack_id":11,"name":"Hi","content":"<p>Hi</p>"}},
        {"name":"entry","value":{"message_pack_entry_id":102,"message_pack_id":11,"name":"Yo","content":"<p>Yo</p>"}},
        {"name":"entry","value":{"message_pack_entry_id":103,"message_pack_id":11,"name":"Hey","content":"<p>Hey</p>"}}]}])";

// The panel on fakes, with the user signed in on an online account and the two web-service
// commands answered here.
class MessagePackTrayTest : public qvtest::StoreFixture {
protected:
    MessagePackTrayTest() {
        // Set before the first address is built, as the expected addresses all start with this
        // host.
        ui::ServiceHosts::setWebHostOverride(QStringLiteral("web.test"));
        service_ = api::VX_GetMyService();
        // The sending tests need a status that counts as connected; OfflineAccountsSendNothing
        // changes it to ones that do not.
        setOnlineStatus(1);
        VX_CONTACTDATA me{};
        me.uFlags = VX_CONTACTDATA::kService | VX_CONTACTDATA::kContactId;
        me.hService = service_;
        me.contactId = 2001;
        me_ = api::VX_CreateContact(&me);
        VX_CONTACTDATA friendRecord{};
        friendRecord.uFlags = VX_CONTACTDATA::kService | VX_CONTACTDATA::kContactId;
        friendRecord.hService = service_;
        friendRecord.contactId = 3003;
        friend_ = api::VX_CreateContact(&friendRecord);
        // The controller, a member, already exists here and was built while the host's service and
        // target were still null. They are in place before any test calls it.
        host_.service_ = service_;
        host_.target_ = friend_;
        knowOwnContact(true);
        // The fixture goes along as the context, which the static handlers cast back to reach the
        // members.
        api::VX_RegisterFunction(api::kMessagePackSendCommand, &MessagePackTrayTest::Send, this);
        api::VX_RegisterFunction(api::kMessagePackCancelCommand, &MessagePackTrayTest::Cancel,
                                 this);
    }
    ~MessagePackTrayTest() override {
        // The handlers go first, since they hold a pointer to this fixture and must not be called
        // once it is gone.
        api::VX_UnregisterFunction(api::kMessagePackSendCommand);
        api::VX_UnregisterFunction(api::kMessagePackCancelCommand);
        knowOwnContact(false);
        // The client answers every request in the end; the completion lets its message go.
        for (std::size_t i = 0; i < sends_.size(); ++i) {
            // The completions run here in the destructor's body, while the controller and the
            // fakes still exist. A default result does not report success, so the message is
            // closed as a failed one.
            if (!answered_[i]) {
                answerSend(i, api::MessagePackSendResult{});
            }
            // Gives back the reference that Send() took, for answered and unanswered requests
            // alike.
            api::VX_ReleaseMessage(static_cast<Q::Message*>(sends_[i].pendingMessage));
        }
        api::VX_ReleaseContact(friend_);
        api::VX_ReleaseContact(me_);
        api::VX_ReleaseService(service_);
        ui::ServiceHosts::setWebHostOverride(QString());
    }

    void setOnlineStatus(int status) {
        // Only the flagged field is written, so the rest of the service's data stays as it was.
        VX_SERVICEDATA record{};
        record.uFlags = VX_SERVICEDATA::kOnlineStatus;
        record.nOnlineStatus = status;
        api::VX_UpdateService(service_, &record);
    }
    void knowOwnContact(bool known) {
        // The function's name is made for this one service, so registering and unregistering must
        // build it the same way.
        const std::string name = api::ServiceFunctionName(service_, "GetMyHandle");
        if (known) {
            api::VX_RegisterFunction(name.c_str(), &MessagePackTrayTest::GetMyHandle, this);
        } else {
            api::VX_UnregisterFunction(name.c_str());
        }
    }

    static std::size_t GetMyHandle(void* context, void* /*argument*/) {
        // Service functions return a size_t, so the contact's address travels as a number.
        return reinterpret_cast<std::size_t>(static_cast<MessagePackTrayTest*>(context)->me_);
    }
    static std::size_t Send(void* context, void* argument) {
        auto* const test = static_cast<MessagePackTrayTest*>(context);
        // Zero tells the caller that the command was not taken. Nothing is recorded or retained,
        // so no completion will follow.
        if (test->refuseSends_) {
            return 0;
        }
        // The arguments are copied, since the handler gets only a pointer and the completion is
        // called long after it returns. sends_ and answered_ grow together and share their index.
        test->sends_.push_back(*static_cast<api::MessagePackSendArgs*>(argument));
        test->answered_.push_back(false);
        // The test answers the request; until then it holds the message as the client would.
        api::VX_RetainMessage(static_cast<Q::Message*>(test->sends_.back().pendingMessage));
        return 1;
    }
    static std::size_t Cancel(void* context, void* argument) {
        static_cast<MessagePackTrayTest*>(context)->cancels_.push_back(
            *static_cast<api::MessagePackCancelArgs*>(argument));
        return 1;
    }

    // Answers the newest send with the result (the record's own fields handed back).
    void answerSend(api::MessagePackSendResult result) {
        ASSERT_FALSE(sends_.empty());
        answerSend(sends_.size() - 1, std::move(result));
    }
    void answerSend(std::size_t index, api::MessagePackSendResult result) {
        const api::MessagePackSendArgs& send = sends_[index];
        // Marked before the completion runs, so the destructor will not answer this request again.
        answered_[index] = true;
        // The entry and the message are copied from the request, so a test fills in only the
        // outcome.
        result.entryId = send.entryId;
        result.pendingMessage = send.pendingMessage;
        send.completion(result);
    }

    // The entries page of pack 11 with three entries.
    void showEntries(const char* entries = kThreeEntries) {
        auto pack = std::make_shared<ui::VXMessagePack>();
        pack->setPackID(11);
        tray_.messagePackChosen(pack);
        web_.replyBody(entries);
    }
    // Sends the first entry past validation, with the values the page answers.
    void sendPastValidation(const QString& values) {
        tray_.sendCurrentMessage();
        // An empty list names no fields to check, so validation passes and the controller asks for
        // the values. The second answer supplies those, and the send command follows from it.
        view_.answer(QStringLiteral("[]"));
        view_.answer(values);
    }

    [[nodiscard]] static VX_MESSAGEDATA infoOf(Q::Message* message) {
        VX_MESSAGEDATA record{};
        api::VX_GetMessageInfo(message, &record);
        return record;
    }

    ServiceHandle* service_ = nullptr;
    Q::Contact* me_ = nullptr;
    Q::Contact* friend_ = nullptr;
    FakeWeb web_;
    FakeView view_;
    FakeHost host_;
    qvtest::FakeTimerService timers_;
    std::vector<Q::Message*> written_;
    std::vector<api::MessagePackSendArgs> sends_;
    std::vector<bool> answered_;
    std::vector<api::MessagePackCancelArgs> cancels_;
    bool refuseSends_ = false;
    // Declared last, so it is built after the fakes it refers to and destroyed before them.
    media::MessagePackTrayController tray_{
        host_, view_, web_, [this](Q::Message* message) { written_.push_back(message); }, &timers_};
};

TEST_F(MessagePackTrayTest, PackListAddressIsTheOwnContactsAndIsCachedForADay) {
    // No pack has been chosen yet; the user_id in the address is the own contact's 2001.
    tray_.requestMessagePackList();
    ASSERT_EQ(web_.requests.size(), 1U);
    EXPECT_EQ(web_.requests[0].url.toString(),
              "http://web.test/c/api.php?action=quorvane.message.pack.list&user_id=2001");
    // One day in seconds: 24 * 60 * 60 = 86400.
    EXPECT_EQ(web_.requests[0].seconds, 86400.0);
    EXPECT_TRUE(web_.removed.empty());
    EXPECT_EQ(view_.maskLog, std::vector<std::string>{"show"});

    // The retry button clears the cached answer first, and a newer request replaces the older.
    tray_.reloadPackList();
    ASSERT_EQ(web_.removed.size(), 1U);
    // The address dropped from the cache must equal the one requested, or the retry would get the
    // old answer again.
    EXPECT_EQ(web_.removed[0], web_.requests[0].url);
    EXPECT_TRUE(web_.requests[0].cancelled);
    EXPECT_EQ(web_.waiting(), 1);

    EXPECT_EQ(media::MessagePackTrayController::messageListURL(11).toString(),
              "http://web.test/c/api.php?action=quorvane.message.pack.entry.list&"
              "message_pack_id=11");
}

// A purchase drops the cached pack list, while the keeper runs, whether or not a panel asked
// for it: the panels opened afterwards ask the web API again.
TEST_F(MessagePackTrayTest, APurchaseDropsTheCachedPackListWhileTheKeeperRuns) {
    // The keeper gets its own web, apart from the panel's, so the last check can show that the
    // panel's was left alone.
    FakeWeb shared;
    media::BoughtPackListKeeper keeper(&shared);
    keeper.start();
    api::emitEvent<api::events::MessagePackPurchased>();
    ASSERT_EQ(shared.removed.size(), 1U);
    EXPECT_EQ(shared.removed[0], media::MessagePackTrayController::packListURL(2001));
    keeper.stop();
    api::emitEvent<api::events::MessagePackPurchased>();
    // Still one: after stop() the event no longer reaches the keeper.
    EXPECT_EQ(shared.removed.size(), 1U);
    EXPECT_TRUE(web_.removed.empty());
}

TEST_F(MessagePackTrayTest, OwnedPacksFollowTheGetMoreTile) {
    // Set by hand, so the check below proves that a good list takes an earlier error away.
    view_.errorVisible = true;
    tray_.requestMessagePackList();
    web_.replyBody(kTwoOwnedPacks);
    ASSERT_EQ(view_.packs.size(), 3U);
    EXPECT_TRUE(media::VXGetMoreMessagePacksItem::isItem(*view_.packs[0]));
    EXPECT_EQ(view_.packs[0]->name(), "Get More");
    EXPECT_EQ(view_.packs[1]->name(), "Greetings");
    EXPECT_EQ(view_.packs[2]->name(), "Birthdays");
    EXPECT_FALSE(view_.errorVisible);
    EXPECT_FALSE(view_.mask);
    EXPECT_EQ(view_.page, MessagePackTrayView::kPackListPage);

    // Double-clicking "Get More" opens the store, with no pack named.
    tray_.messagePackChosen(view_.packs[0]);
    ASSERT_EQ(host_.urls.size(), 1U);
    // The slash appears as %2F because the store's path is itself a value in the query.
    EXPECT_THAT(host_.urls[0].toStdString(), ::testing::HasSubstr("redirect=%2Fstore"));
    // The tile is no real pack, so no request for entries goes out.
    EXPECT_EQ(web_.waiting(), 0);
}

TEST_F(MessagePackTrayTest, NoOwnedPackShowsTheAnswersErrorAndOnlyGetMore) {
    tray_.requestMessagePackList();
    // The transfer succeeds and the error is in the body, so the controller has to notice that the
    // list of packs is missing.
    web_.replyBody(R"([{"name":"error","value":{"code":77,"message":"You own no packs."}}])");
    ASSERT_EQ(view_.packs.size(), 1U);
    EXPECT_TRUE(media::VXGetMoreMessagePacksItem::isItem(*view_.packs[0]));
    EXPECT_TRUE(view_.errorVisible);
    EXPECT_EQ(view_.error, "You own no packs.");
    EXPECT_FALSE(view_.mask);
}

TEST_F(MessagePackTrayTest, FailedPackListsShowTheirTextAndNeverLeaveTheMask) {
    struct Case {
        media::CachedWebReply reply;
        QString text;
    };
    // The first reply arrives but is not JSON. Codes 1 and 2 have fixed texts that replace the
    // reply's own "refused" and "slow"; code 9 has none, so the reply's text is shown as it came.
    const std::vector<Case> cases = {
        {{true, 0, {}, "<html>not json", false}, "Invalid Response"},
        {{false, 1, "refused", {}, false}, "Connection Failure"},
        {{false, 2, "slow", {}, false}, "Request Timed Out"},
        {{false, 9, "The host is unknown.", {}, false}, "The host is unknown."},
    };
    for (const Case& c : cases) {
        // Cleared each round, or the error of the previous case could satisfy the check.
        view_.errorVisible = false;
        tray_.requestMessagePackList();
        // The mask must be up before the reply, otherwise finding it down afterwards would prove
        // nothing.
        ASSERT_TRUE(view_.mask);
        web_.reply(c.reply);
        EXPECT_FALSE(view_.mask) << c.text.toStdString();
        EXPECT_TRUE(view_.errorVisible) << c.text.toStdString();
        EXPECT_EQ(view_.error, c.text);
    }
}

TEST_F(MessagePackTrayTest, WithoutAnOwnContactThePanelSaysSoAndAsksNothing) {
    knowOwnContact(false);
    tray_.requestMessagePackList();
    // The address needs the own contact's id, so without one the controller stops before any GET.
    EXPECT_TRUE(web_.requests.empty());
    EXPECT_TRUE(view_.errorVisible);
    EXPECT_EQ(view_.error, "You are not currently connected to this service.");
    EXPECT_FALSE(view_.mask);
}

TEST_F(MessagePackTrayTest, EntriesShowOnTheSecondPageWithTheSelector) {
    host_.composerEnabled = true;
    showEntries();
    EXPECT_EQ(web_.requests.back().url.toString(),
              "http://web.test/c/api.php?action=quorvane.message.pack.entry.list&"
              "message_pack_id=11");
    EXPECT_EQ(web_.requests.back().seconds, 86400.0);
    ASSERT_EQ(view_.messages.size(), 3U);
    EXPECT_EQ(view_.page, MessagePackTrayView::kEntriesPage);
    EXPECT_FALSE(host_.composerEnabled);
    EXPECT_FALSE(view_.mask);
    using Selector = std::tuple<bool, bool, bool>;
    // The values are visible, previous and next. At the first of three entries there is only a
    // next one.
    EXPECT_EQ(view_.selector, Selector(true, false, true));
    // Segment 1 moves forward and segment 0 back, so the index runs 0, 1, 2 and, after the call
    // with 0 below, 1 again.
    tray_.segmentSelected(1);
    EXPECT_EQ(view_.selector, Selector(true, true, true));
    tray_.nextMessage();
    EXPECT_EQ(view_.selector, Selector(true, true, false));
    tray_.nextMessage(); // at the end: nothing
    EXPECT_EQ(tray_.currentMessageIndex(), 2);
    // Two scrolls for three steps forward: the step past the end must not scroll either.
    EXPECT_EQ(view_.scrolledTo, (std::vector<int>{1, 2}));
    tray_.segmentSelected(0);
    EXPECT_EQ(tray_.currentMessageIndex(), 1);

    tray_.navigateBack();
    EXPECT_EQ(view_.page, MessagePackTrayView::kPackListPage);
    EXPECT_TRUE(host_.composerEnabled);
}

TEST_F(MessagePackTrayTest, OneEntryHidesTheSelectorAndNoEntriesSaySo) {
    showEntries(R"([{"name":"message_entries","value":[
        {"name":"entry","value":{"message_pack_entry_id":101,"name":"Hi","content":"x"}}]}])");
    // A single entry leaves nothing to move to, so the whole selector is hidden.
    EXPECT_EQ(view_.selector, std::make_tuple(false, false, false));

    showEntries(R"([{"name":"message_entries","value":[]}])");
    ASSERT_EQ(host_.alerts_.alerts().size(), 1U);
    EXPECT_EQ(host_.alerts_.alerts()[0].message, "No Messages");
    EXPECT_EQ(host_.alerts_.alerts()[0].informativeText, "There are no messages in this pack.");
    EXPECT_FALSE(view_.mask);
    // Dismisses the alert; the pack list must be showing once that is done.
    host_.alerts_.answer(0);
    EXPECT_EQ(view_.page, MessagePackTrayView::kPackListPage);

    // An answer without entries is the API's error, and the pack list shows again.
    view_.page = MessagePackTrayView::kEntriesPage;
    showEntries(R"([{"name":"error","value":{"code":5,"message":"Gone"}}])");
    EXPECT_EQ(host_.alerts_.alerts().back().informativeText, "Gone");
    // For an error the list returns without waiting for an answer to the alert.
    EXPECT_EQ(view_.page, MessagePackTrayView::kPackListPage);
    EXPECT_FALSE(view_.mask);
}

TEST_F(MessagePackTrayTest, OfflineAccountsSendNothing) {
    showEntries();
    // Both values count as not connected, so testing for zero alone would let 101 through.
    for (int status : {0, 101}) {
        setOnlineStatus(status);
        tray_.sendCurrentMessage();
        EXPECT_EQ(host_.alerts_.alerts().back().informativeText,
                  "You are not currently connected to this service.");
        // The status is checked before the first script, so the entry's page is not even asked.
        EXPECT_TRUE(view_.scripts.empty());
        EXPECT_FALSE(view_.mask);
    }
    EXPECT_TRUE(sends_.empty());
}

TEST_F(MessagePackTrayTest, RefusedValuesKeepThePanelAndHideTheMask) {
    showEntries();
    tray_.sendCurrentMessage();
    EXPECT_TRUE(view_.mask);
    ASSERT_EQ(view_.scripts.size(), 1U);
    EXPECT_EQ(view_.scripts[0].first, "MessagePack.GetValidationData();");
    // A required field with empty content fails the validation, and the values script must then
    // not lead to a send.
    view_.answer(QStringLiteral(R"([{"content":"","required":true}])"));
    EXPECT_FALSE(view_.mask);
    EXPECT_EQ(host_.alerts_.alerts().back().message, "Error");
    EXPECT_EQ(host_.alerts_.alerts().back().informativeText, "You must provide a valid message.");
    // No toggle means the panel stays open, so the user can correct the entry.
    EXPECT_EQ(host_.toggles, 0);
    EXPECT_TRUE(host_.shown.empty());
    EXPECT_TRUE(sends_.empty());
}

TEST_F(MessagePackTrayTest, ASentEntryIsWrittenOnceAndAnnouncedOnce) {
    // Listens from before the send, so an announcement made too early would be counted as well.
    qvtest::EventRecorder announced("messages.new.richmessage");
    showEntries();
    // Moves from entry 101 to 102, which shows that the current entry is sent and not the first.
    tray_.nextMessage();
    sendPastValidation(QString());
    EXPECT_EQ(host_.toggles, 1);
    EXPECT_EQ(view_.page, MessagePackTrayView::kPackListPage);
    EXPECT_TRUE(host_.composerEnabled);
    ASSERT_EQ(sends_.size(), 1U);
    EXPECT_EQ(sends_[0].entryId, 102);
    EXPECT_EQ(sends_[0].target, friend_);
    // No values: the encoded text of "{}".
    EXPECT_EQ(sends_[0].content, "%7B%7D");
    ASSERT_EQ(host_.shown.size(), 1U);
    Q::Message* const message = host_.shown[0];
    // The message shown in the log and the one handed to the command are the same object, so the
    // completion can finish it in place.
    EXPECT_EQ(sends_[0].pendingMessage, message);
    EXPECT_FALSE(infoOf(message).isComplete);
    EXPECT_STREQ(infoOf(message).szType, "image/jpeghtml");
    // The panel has gone back to its list, but the mask stays until the send is answered.
    EXPECT_TRUE(view_.mask);

    api::MessagePackSendResult result;
    result.succeeded = true;
    result.messageHtml = "<div class='pack'>Yo</div>";
    answerSend(result);
    const VX_MESSAGEDATA done = infoOf(message);
    EXPECT_TRUE(done.isComplete);
    EXPECT_FALSE(done.isFailed);
    // Read by its length in cbData, not up to a terminating zero.
    EXPECT_EQ(std::string(done.pData, done.cbData), "<div class='pack'>Yo</div>");
    // Writing and announcing both wait for success and happen once; the incomplete message was
    // only shown.
    EXPECT_EQ(written_, std::vector<Q::Message*>{message});
    EXPECT_EQ(announced.arguments, std::vector<void*>{message});
    EXPECT_EQ(host_.scrolls, 1);
    EXPECT_FALSE(view_.mask);
    EXPECT_TRUE(host_.alerts_.alerts().empty());
}

TEST_F(MessagePackTrayTest, EnteredValuesGoEncoded) {
    showEntries();
    sendPastValidation(QStringLiteral(R"({"name":"Zoë & co"})"));
    ASSERT_EQ(sends_.size(), 1U);
    // Each byte outside the unreserved characters becomes a percent code: the brace %7B, the quote
    // %22, the colon %3A, the space %20 and the ampersand %26. The ë is two bytes in UTF-8 and so
    // gives %C3%AB.
    EXPECT_EQ(sends_[0].content, "%7B%22name%22%3A%22Zo%C3%AB%20%26%20co%22%7D");
}

TEST_F(MessagePackTrayTest, AThrottledSendWaitsAndFails) {
    qvtest::EventRecorder announced("messages.new.richmessage");
    showEntries();
    sendPastValidation(QString());
    api::MessagePackSendResult result;
    result.throttled = true;
    // In seconds, while the timers count milliseconds: 30 seconds are 30000 ms, so Send is still
    // off at 29999 and on again one later.
    result.timeToWait = 30;
    answerSend(result);
    EXPECT_EQ(host_.alerts_.alerts().back().message, "Throttled");
    EXPECT_EQ(host_.alerts_.alerts().back().informativeText,
              "Please wait 30 seconds before trying again.");
    EXPECT_TRUE(infoOf(host_.shown[0]).isFailed);
    EXPECT_FALSE(view_.mask);
    EXPECT_FALSE(view_.sendEnabled);
    timers_.advance(29999);
    EXPECT_FALSE(view_.sendEnabled);
    timers_.advance(1);
    EXPECT_TRUE(view_.sendEnabled);
    // A failed message is neither written nor announced, though it stays visible in the log,
    // marked as failed.
    EXPECT_TRUE(written_.empty());
    EXPECT_TRUE(announced.arguments.empty());
}

TEST_F(MessagePackTrayTest, FailedSendsSayWhyAndMarkTheMessage) {
    struct Case {
        std::int32_t code;
        std::string message;
        QString text;
    };
    // Code 13 has its own text and ignores the one sent along. Code 77 shows the text it came
    // with, and code 100, which came with none, falls back to the general one.
    const std::vector<Case> cases = {
        {13, "ignored", "Message sending failed. The other user may have the spam filter enabled."},
        {77, "The entry was withdrawn.", "The entry was withdrawn."},
        {100, "", "An unexpected error has occured"},
    };
    showEntries();
    for (const Case& c : cases) {
        // The entries are loaded once, before the loop, so each round also shows that a failed
        // send leaves the controller able to send again.
        sendPastValidation(QString());
        api::MessagePackSendResult result;
        result.errorCode = c.code;
        result.errorMessage = c.message;
        answerSend(result);
        EXPECT_EQ(host_.alerts_.alerts().back().message, "Error");
        EXPECT_EQ(host_.alerts_.alerts().back().informativeText, c.text);
        EXPECT_TRUE(infoOf(host_.shown.back()).isFailed);
        EXPECT_FALSE(view_.mask);
    }
    EXPECT_TRUE(written_.empty());
    // Only throttling switches Send off; these failures leave it on.
    EXPECT_TRUE(view_.sendEnabled);
}

TEST_F(MessagePackTrayTest, SendsThatCannotStartHideTheMask) {
    showEntries();
    // A refused command brings no completion, so the controller itself has to mark the message as
    // failed and lower the mask.
    refuseSends_ = true;
    sendPastValidation(QString());
    EXPECT_FALSE(view_.mask);
    ASSERT_EQ(host_.shown.size(), 1U);
    EXPECT_TRUE(infoOf(host_.shown[0]).isFailed);
    EXPECT_EQ(host_.alerts_.alerts().back().informativeText, "An unexpected error has occured");

    // Signed out between choosing and sending: no own contact, nothing goes.
    refuseSends_ = false;
    knowOwnContact(false);
    tray_.sendCurrentMessage();
    // One answer is enough here: the own contact is missed after validation, so the script for the
    // values is not asked for, as the empty queue below shows.
    view_.answer(QStringLiteral("[]"));
    EXPECT_FALSE(view_.mask);
    EXPECT_TRUE(view_.scripts.empty());
    EXPECT_EQ(host_.alerts_.alerts().back().informativeText,
              "You are not currently connected to this service.");
    EXPECT_TRUE(sends_.empty());
}

TEST_F(MessagePackTrayTest, AnExpiredPackOffersRenewalThenRemovalWithOneCancel) {
    tray_.requestMessagePackList();
    web_.replyBody(kTwoOwnedPacks);
    // Item 2 is pack 13, after the tile and pack 11. Sharing ownership keeps it alive when the
    // view gets a new list.
    const std::shared_ptr<ui::VXMessagePack> expired = view_.packs[2];
    ASSERT_TRUE(expired->isExpired());
    const std::size_t requestsBefore = web_.requests.size();

    tray_.messagePackChosen(expired);
    // Choosing an expired pack asks about it first and loads no entries.
    EXPECT_EQ(web_.requests.size(), requestsBefore);
    ASSERT_EQ(host_.alerts_.alerts().size(), 1U);
    EXPECT_EQ(host_.alerts_.alerts()[0].message, "Expired");
    EXPECT_EQ(host_.alerts_.alerts()[0].buttons, (QStringList{"Yes", "No"}));
    // Answers go by the button's position, so 1 is "No": no renewal, which leads to the second
    // question.
    host_.alerts_.answer(1);
    EXPECT_EQ(host_.alerts_.alerts().size(), 1U);
    // The second question comes 500 ms after the first is answered, so nothing shows at 499.
    timers_.advance(499);
    EXPECT_EQ(host_.alerts_.alerts().size(), 1U);
    timers_.advance(1);
    ASSERT_EQ(host_.alerts_.alerts().size(), 2U);
    EXPECT_EQ(host_.alerts_.alerts()[1].message, "Remove from Tray?");
    host_.alerts_.answer(0);
    ASSERT_EQ(cancels_.size(), 1U);
    EXPECT_EQ(cancels_[0].packId, 13);
    // Declining the renewal must not open the store.
    EXPECT_TRUE(host_.urls.empty());

    // Removed: the list comes again, past the cache.
    api::MessagePackCancelResult removed;
    removed.succeeded = true;
    cancels_[0].completion(removed);
    // Dropping the cached list first is what makes the new request show the tray without the pack;
    // the cached answer would still hold it for up to a day.
    EXPECT_EQ(web_.removed.size(), 1U);
    EXPECT_EQ(web_.waiting(), 1);
    EXPECT_EQ(cancels_.size(), 1U);
}

TEST_F(MessagePackTrayTest, RenewingAnExpiredPackOpensTheStoreAndAFailedRemovalSaysSo) {
    tray_.requestMessagePackList();
    web_.replyBody(kTwoOwnedPacks);
    tray_.messagePackChosen(view_.packs[2]);
    // Button 0 is "Yes", which opens the store and must cancel nothing.
    host_.alerts_.answer(0);
    EXPECT_EQ(host_.urls.size(), 1U);
    EXPECT_TRUE(cancels_.empty());

    // The pack is still in the list after the renewal question, so it can be chosen again for the
    // other path.
    tray_.messagePackChosen(view_.packs[2]);
    host_.alerts_.answer(1);
    timers_.advance(500);
    host_.alerts_.answer(0);
    ASSERT_EQ(cancels_.size(), 1U);
    api::MessagePackCancelResult refused;
    refused.errorCode = 42;
    // The error code ends up in brackets at the end of the alert's text.
    cancels_[0].completion(refused);
    EXPECT_EQ(host_.alerts_.alerts().back().informativeText,
              "The Pack could not be removed from the tray. (42)");
}

// Needs no fixture, since the page is built by a static function from the entry alone.
TEST(MessagePackEntryPage, TheTemplateTakesTheBundleFilesAndTheContent) {
    const ui::VXMessagePackMessage entry(1, 2, QStringLiteral("n"), QStringLiteral("<b>Hello</b>"));
    // Compared as a whole, because order matters: the guard comes first in the head, before the
    // stylesheet and the scripts, and MessagePack.js precedes both jQuery files. The content goes
    // into the body as markup, so its tags appear unescaped.
    EXPECT_EQ(
        media::MessagePackTrayController::entryPageHTML(entry).toStdString(),
        "<html><head>" + chatlog::peerContentGuardHead(true).toStdString() +
            "<link rel='stylesheet' type='text/css' "
            "href='quorvane-bundle://app/chatlog/theme_messages.css' /><script "
            "language='javascript' src='quorvane-bundle://app/web/messagepack/MessagePack.js'>"
            "</script><script language='javascript' "
            "src='quorvane-bundle://app/web/messagepack/jquery-1.6.2.min.js'></script><script "
            "language='javascript' "
            "src='quorvane-bundle://app/web/messagepack/jquery-ui-1.8.16.custom.min.js'>"
            "</script></head><body class='mac'><b>Hello</b></body></html>");
}

} // namespace
