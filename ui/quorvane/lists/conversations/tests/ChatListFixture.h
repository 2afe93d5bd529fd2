#pragma once

#include "tests/support/core/ConversationFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/lists/conversations/ChatListServices.h"
#include "ui/quorvane/lists/conversations/ChatListSource.h"
#include "ui/quorvane/lists/conversations/ChatListTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lists {
class ChatListController;
} // namespace lists

namespace liststest {

// Records what the data source tells its view, one line per call ("insert", "move 2",
// "changed 0", "reload", "display").
class FakeChatListTable final : public lists::ChatListTable {
public:
    [[nodiscard]] bool animatesUpdates() const override { return animated; }
    void willMoveRowToTop(int from) override { calls.push_back("move " + std::to_string(from)); }
    void didMoveRowToTop() override {}
    void willInsertTopRow() override { calls.push_back("insert"); }
    void didInsertTopRow() override {}
    void rowChanged(int row) override { calls.push_back("changed " + std::to_string(row)); }
    void reloadData() override { calls.push_back("reload"); }
    void setNeedsDisplay() override { calls.push_back("display"); }

    bool animated = true;
    std::vector<std::string> calls;
};

class FakeContactRoster final : public lists::ContactRoster {
public:
    [[nodiscard]] std::size_t knownContactCount() const override { return count; }
    std::size_t count = 0;
};

class FakeChatListWindows final : public lists::ChatListWindows {
public:
    void closeChat(Q::Contactable* partner) override { closed.push_back(partner); }
    void showGroupProperties(Q::Group* group) override { groupPages.push_back(group); }
    void showContactDetails(Q::Contact* contact) override { contactDetails.push_back(contact); }

    std::vector<Q::Contactable*> closed;
    std::vector<Q::Group*> groupPages;
    std::vector<Q::Contact*> contactDetails;
};

// The conversation store and unread counter of a signed-in user (ConversationFixture) with a
// conversation list on fake timers, a fake table, roster and windows.
class ChatListFixture : public qvtest::ConversationFixture {
protected:
    ChatListFixture();
    ~ChatListFixture() override;

    // Made on first use, its data source showing on the fake table.
    lists::ChatListController& controller();
    lists::ChatListSource& source();

    // A received message announced with "messages.new" at local time `seconds`; with store
    // it is also kept by the conversation store and counted unread, as a complete message is.
    void receive(Q::Contact* sender, Q::Contactable* target, const std::string& payload,
                 std::int64_t seconds, bool store = false);
    // The user's own message, announced with "messages.new.outgoing" (which the store keeps).
    void send(Q::Contactable* target, const std::string& payload, std::int64_t seconds);

    // The partners of the rows, top first.
    [[nodiscard]] std::vector<Q::Contactable*> rows();
    [[nodiscard]] std::vector<QString> previews();

    // Runs the delayed update.
    void settle();
    void setOnlineStatus(int status);
    [[nodiscard]] int memoryUnread(Q::Contactable* partner) const;
    [[nodiscard]] int storedUnread(Q::Contactable* partner);

    FakeChatListTable table_;
    FakeContactRoster roster_;
    FakeChatListWindows windows_;
    ui::RecordingAlertPresenter alerts_;
    std::unique_ptr<lists::ChatListController> controller_;
};

} // namespace liststest
