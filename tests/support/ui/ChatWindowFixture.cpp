/*
 * Opens chat windows on the fake desktop and plays the connection's part for them. Incoming
 * messages are sent as API events, and history requests are recorded in historyRequests_ until the
 * test answers them through the stored callback. The constructor sets the desktop before it makes
 * the window registry, and the destructor ends whatever requests are still open before it takes
 * the desktop away.
 */
#include "tests/support/ui/ChatWindowFixture.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/CommandRecords.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/TimerService.h"
#include "tests/support/TestApplication.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/PushToTalkController.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogMessageItems.h"
#include "ui/quorvane/chatlog/VoiceRx.h"

#include <QApplication>
#include <QImage>

#include <climits>
#include <cstring>
#include <memory>

namespace chattest {

// ---- ChatWindowFixture ----

ChatWindowFixture::ChatWindowFixture() {
    (void)qvtest::testApplication<QApplication>();
    ConversationUnreadCount::BindToApi();
    (void)ConversationStore::Instance();
    chat::ChatWindows::SetDesktop(&desktop_);
    registry_.emplace(std::make_unique<chat::ChatWindows>());
    // The fixture is the context of this function, so it has to be unregistered before the fixture
    // is gone.
    api::VX_RegisterFunction(
        "Connection/RequestMessageHistory",
        [](void* context, void* argument) -> std::size_t {
            auto* const self = static_cast<ChatWindowFixture*>(context);
            const auto* const request = static_cast<const api::MessageHistoryRequest*>(argument);
            // The fields are copied, so the record does not depend on the caller's request after
            // this call returns.
            HistoryRequest copy;
            copy.count = request->count;
            copy.skip = request->skip;
            copy.target = request->hTarget;
            copy.targetIsGroup = request->targetIsGroup;
            copy.seconds = request->fromTime.seconds;
            copy.microseconds = request->fromTime.microseconds;
            copy.includeSelf = request->includeSelf;
            copy.callback = request->callback;
            copy.context = request->context;
            // With a result of 0 the request counts as ended at once and no callback follows. Any
            // other result leaves it open for answerHistory or failOpenHistoryRequests.
            copy.ended = self->historyResult_ == 0;
            self->historyRequests_.push_back(copy);
            return self->historyResult_;
        },
        this);
    setConnectionState(100);
}

ChatWindowFixture::~ChatWindowFixture() {
    registry_.reset();
    // A window with a request in flight outlives the registry until the request ends.
    failOpenHistoryRequests();
    // Work posted by the closing windows and ended requests runs here, while the desktop and the
    // registered function are still in place.
    main_.pump();
    chat::ChatWindows::SetDesktop(nullptr);
    api::VX_UnregisterFunction("Connection/RequestMessageHistory");
}

chat::ChatWindowController& ChatWindowFixture::openChat(Q::Contactable* target, bool isGroup) {
    if (isGroup) {
        api::call<api::commands::OpenGroupChat>(static_cast<Q::Group*>(target));
    } else {
        api::call<api::commands::OpenContactChat>(static_cast<Q::Contact*>(target));
    }
    chat::ChatWindowController* const controller = chat::ChatWindows::Instance()->FindChat(target);
    EXPECT_NE(controller, nullptr);
    FakeChatWindowView& view = viewOf(*controller);
    if (view.memory != nullptr) {
        // Opening a chat again must not finish its page's loading a second time.
        if (!view.memory->view.isLoaded()) {
            view.memory->page.finishLoading();
        }
    } else if (controller->chatLog().itemCount() == 0 && !view.isMiniaturised()) {
        // An empty fake log is taken as not loaded yet, so a chat opened again with rows in it is
        // not reported again. A miniaturised window is left unloaded.
        controller->chatLogLoaded();
    }
    return *controller;
}

FakeChatWindowView& ChatWindowFixture::viewOf(chat::ChatWindowController& controller) const {
    // The cast relies on FakeDesktop having made the view, which holds for windows opened while it
    // is the desktop.
    return static_cast<FakeChatWindowView&>(controller.view());
}

Q::Message* ChatWindowFixture::receive(Q::Contact* sender, Q::Contactable* target,
                                       const std::string& payload, std::int64_t serverSeconds,
                                       int deliveryType, const std::string& type) {
    Q::Message* const message = receivedMessage(sender, target, type, payload);
    // The time and delivery type must be set before the event, because its handlers get this same
    // message.
    message->serverTime.Set(serverSeconds, 0);
    message->deliveryType = deliveryType;
    api::VX_EmitEvent("messages.new", message);
    // The caller takes over the reference and has to release it, as receiveComplete does.
    return message;
}

void ChatWindowFixture::receiveComplete(Q::Contact* sender, Q::Contactable* target,
                                        const std::string& payload, std::int64_t serverSeconds) {
    Q::Message* const message = receive(sender, target, payload, serverSeconds);
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    // The handlers of "messages.new" come first and may have marked the message read. Only one
    // still unread is added to the unread messages, and this happens before the completing event.
    if (!record.isRead) {
        api::VX_AddUnreadMessage(message);
    }
    api::VX_EmitEvent("messages.new.complete", message);
    api::VX_ReleaseMessage(message);
}

void ChatWindowFixture::answerHistory(long long code) {
    ASSERT_FALSE(historyRequests_.empty());
    HistoryRequest& request = historyRequests_.back();
    ASSERT_FALSE(request.ended);
    // Only the latest request is answered. Code 0 leaves it open, so more answers can follow; any
    // other code ends it. The mark is set before the callback, which may itself ask for more
    // history and add to the list.
    request.ended = code != 0;
    long long value = code;
    // The callback gets a pointer to a local value, good only during the call.
    request.callback(request.context, &value);
}

void ChatWindowFixture::failOpenHistoryRequests() {
    for (HistoryRequest& request : historyRequests_) {
        if (!request.ended) {
            // Marked first, so that a request is not told of its failure twice.
            request.ended = true;
            long long notSent = 100;
            request.callback(request.context, &notSent);
        }
    }
}

void ChatWindowFixture::setConnectionState(int state) {
    api::VX_SetVariableInt("connection.state", state);
}

} // namespace chattest
