#pragma once

#include "core/api/HistoryPort.h"
#include "core/api/ScopedSubscription.h"
#include "core/api/counted_ptr.h"
#include "core/libcommon/Singleton.h"
#include "core/quorvane/ConversationWriter.h"
#include "core/quorvane/UnwrittenMessages.h"
#include "core/quorvane/UnwrittenSpill.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Q {
class Contactable;
class Message;
} // namespace Q

namespace vexilon {
class Subscription;
} // namespace vexilon

// One conversation of the conversation list.
struct ConversationListEntry {
    // Not retained: the data store and the protocol client keep it alive.
    Q::Contactable* partner = nullptr;
    std::int32_t unreadCount = 0;
    // Of the conversation's newest row.
    std::int32_t discontinuity = 0;
    // The newest message, owned by the receiver of the list, who releases it.
    Q::Message* message = nullptr;
};

// The process-wide entry to the conversation history: stores every message that is sent or
// completely received (it hears "messages.new.complete" and "messages.new.outgoing"), marks
// session breaks (at start-up and on "Connection/SessionEnded"), and keeps one writer per
// conversation. A message that cannot be written is kept and written again later, in order
// (UnwrittenMessages, which also tells the user). It is the history port that the session
// hands to the protocol client (HistoryPort). Main thread only.
class ConversationStore final : public fwk::Singleton<ConversationStore>, public HistoryPort {
public:
    // Made by its owner (the client session, or a test), which installs it.
    ConversationStore();
    // Ends the subscriptions and drops the writers.
    ~ConversationStore() override;

    // Stores a sent or received message in its conversation (api::partnerOf). Skips messages
    // read back from this store (delivery type 3), adverts, and messages without a partner. A
    // message that cannot be written now, or that must wait behind one that could not, is
    // kept to be written later.
    void WriteMessage(Q::Message* message);

    // The messages that wait to be written.
    [[nodiscard]] UnwrittenMessages& Unwritten() { return unwritten_; }

    // Whether a received message was delivered before: what the server sent after the last
    // acknowledgement it took comes again after a crash, a kill, a power cut or a resume, and
    // it must not be written, shown, counted or notified twice. Looked up in its conversation
    // (a group message in its group) by an index, among every row of the history however many
    // (ConversationWriter::Holds), and among the messages that wait to be written, by sender,
    // server time, type and data; the first part of a message in parts matches a row that
    // starts with it and has the whole message's size. Only received messages with a server
    // time are compared. Its cost does not grow with the number or the size of the stored
    // messages, so every received message is compared, not only those of a login.
    [[nodiscard]] bool DeliveredBefore(const VX_MESSAGEDATA& data) override;

    // ---- the history port ----
    // A receive's messages are written in one batch (ConversationDatabase's batch scope).
    void BeginReceive() override;
    void EndReceive() override;
    // Commits the batch and hands what waits to the spill file's worker; never waits for it.
    void BeforeSend() override;
    // Commits the batch and has the history's sync worker sync its commits; lasting when,
    // besides, nothing waited in memory only: what waits to be written lasts only once the
    // spill file holds it, synced (the lasting listener hears when it does).
    void MakeLasting(std::function<void(bool lasting)> done) override;
    // The same, waiting for the sync and the spill file's worker (the sign-out's "BYE").
    [[nodiscard]] bool MakeLastingNow() override;
    void SetLastingListener(std::function<void()> listener) override {
        lastingListener_ = std::move(listener);
    }

    // The partner's writer, made on first request.
    counted_ptr<ConversationWriter> GetWriter(Q::Contactable* partner);

    // Sets the conversation's stored unread count to 0.
    void MarkRead(Q::Contactable* partner);

    // The user has read the conversation: its unread count (ConversationUnreadCount) and its
    // stored one both go to 0. What every reader of a conversation calls; the two never part.
    void MarkConversationRead(Q::Contactable* partner);

    // The conversation's stored unread count; 0 when it has none or it cannot be read.
    [[nodiscard]] std::int32_t UnreadCount(Q::Contactable* partner);

    // Marks the newest row of every conversation as a session break, in one transaction.
    void MarkSessionBreaks();

    // The signed-in account's conversations that have rows and whose partner the client
    // knows, each with its newest message, oldest first.
    [[nodiscard]] std::vector<ConversationListEntry> LoadConversationList();

    // Drops the partner's writer, its table and its row of `conversations`.
    void DeleteConversation(Q::Contactable* partner);

    // Drops every writer and replaces the file by an empty one.
    void DeleteAll();

    // Sets the unread counts of ConversationUnreadCount from the stored ones.
    void RestoreUnreadCounts();

private:
    // The conversation of a message to store; null for one that is not stored.
    static Q::Contactable* PartnerOf(Q::Message* message);
    static Q::Contactable* PartnerOf(const VX_MESSAGEDATA& data);
    // Keeps what waits in a spill file from now on, and writes first what an earlier run left
    // there.
    void KeepUnwrittenOnDisk();
    // Takes the rows that an earlier version kept in its own place (UnwrittenSpill::
    // PreviousPlaces) into `spill`, ahead of those it holds (`left`), and then removes that
    // file: read once, into the program's own history.
    static void TakePreviousSpill(UnwrittenSpill& spill, UnwrittenSpill::Contents& left);
    // Writes the message's row; true also for a message that is not stored.
    bool WriteNow(Q::Message* message);

    std::function<void()> lastingListener_;
    // Dropped first: syncs that end after the store ignore it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::map<Q::Contactable*, counted_ptr<ConversationWriter>> writers_;
    api::ScopedSubscription newComplete_;
    api::ScopedSubscription newOutgoing_;
    api::ScopedSubscription sessionEnded_;
    UnwrittenMessages unwritten_;
};
