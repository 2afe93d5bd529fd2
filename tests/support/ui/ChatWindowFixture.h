#pragma once

#include "tests/support/FakeTimerService.h"
#include "tests/support/PumpableMainQueue.h"
#include "tests/support/core/ConversationFixture.h"
#include "tests/support/ui/ChatWindowFakes.h"
#include "ui/quorvane/chat/ChatWindows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chattest {

// A signed-in user with contacts, groups and the conversation store in a client session on a
// pumpable main queue and fake timers (ConversationFixture), the chat window registry on the fake
// desktop, and a fake of "Connection/RequestMessageHistory" that records its requests. Like the
// connection when its session ends, the fake fails the requests still open at teardown with
// code 100, so that a window kept for its request is let go.
class ChatWindowFixture : public qvtest::ConversationFixture {
protected:
    ChatWindowFixture();
    ~ChatWindowFixture() override;

    struct HistoryRequest {
        int count = 0;
        int skip = 0;
        Q::Contactable* target = nullptr;
        bool targetIsGroup = false;
        std::int64_t seconds = 0;
        std::int32_t microseconds = 0;
        bool includeSelf = false;
        void (*callback)(void*, long long*) = nullptr;
        void* context = nullptr;
        // Refused by the fake, or answered with a code that ends it.
        bool ended = false;
    };

    // The window opened through "Messaging/Chat/Contact" or "Messaging/Chat/Group", and its
    // page loaded.
    chat::ChatWindowController& openChat(Q::Contactable* target, bool isGroup);
    [[nodiscard]] FakeChatWindowView& viewOf(chat::ChatWindowController& controller) const;

    // A received message as the protocol client announces it ("messages.new"); the caller
    // releases it.
    Q::Message* receive(Q::Contact* sender, Q::Contactable* target, const std::string& payload,
                        std::int64_t serverSeconds = 1000, int deliveryType = 1,
                        const std::string& type = "text/plain");
    // The same with "messages.new.complete", so that the store keeps it.
    void receiveComplete(Q::Contact* sender, Q::Contactable* target, const std::string& payload,
                         std::int64_t serverSeconds = 1000);
    // The answer to the last history request.
    void answerHistory(long long code);
    // Code 100 to every request not ended yet, as the connection does when its session ends.
    void failOpenHistoryRequests();

    void setConnectionState(int state);

    FakeDesktop desktop_;
    std::optional<fwk::Singleton<chat::ChatWindows>::Installed> registry_;
    std::vector<HistoryRequest> historyRequests_;
    // 0 makes the fake refuse the request, as when nobody sends history.
    std::size_t historyResult_ = 1;
};

} // namespace chattest
