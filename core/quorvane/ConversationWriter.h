#pragma once

#include "core/quorvane/ConversationName.h"
#include "core/quorvane/HistoryRow.h"
#include "core/quorvane/SqlStatement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Q {
class Contactable;
class Message;
} // namespace Q
struct VX_MESSAGEDATA;

// Writes one conversation: its table of messages and its row in `conversations`. Held
// through counted_ptr handles (the store's map and whoever asked for it).
//
// The three write statements are prepared once and reused for every message. When the
// database behind them is closed or replaced (ConversationDatabase::Reset finalises them),
// the writer makes its table and prepares them again on its next write, in the file that
// is open then: it never writes into a file that is gone.
//
// A partner that gives no valid conversation name (an account without a hash yet) gets a
// writer that refuses every operation; the refusal is logged when the writer is made.
class ConversationWriter final {
public:
    // Retains the partner, builds the conversation's name, makes its table and prepares the
    // statements.
    explicit ConversationWriter(Q::Contactable* partner);
    // Finalises the statements, then releases the partner.
    ~ConversationWriter();

    ConversationWriter(const ConversationWriter&) = delete;
    ConversationWriter& operator=(const ConversationWriter&) = delete;

    // Appends the message as the newest row, then adds 1 to the unread count for a received
    // message that is not read yet (delivery type 1 or 2), else 0, which enters a
    // conversation of only the user's own messages in `conversations`. False when the row
    // could not be written (nothing of it is kept then, unless a transaction of the caller's
    // goes on: the caller decides what becomes of that); inside a batch, true says only that
    // the row waits for the batch's commit.
    [[nodiscard]] bool WriteMessage(Q::Message* message);
    // The same, with the message's record as api::VX_GetMessageInfo fills it, for a caller
    // that has read it already.
    [[nodiscard]] bool WriteMessage(Q::Message* message, const VX_MESSAGEDATA& data);

    // Adds n to the conversation's unread count, making its row when there is none.
    void UnreadCountAdd(int n);

    // Sets the conversation's unread count to 0.
    void ResetUnreadCount();

    // Inside a batch, counts added to a conversation whose row exists wait in the writer and
    // are written once, when the batch commits (ConversationDatabase calls this).
    void WriteDeferredCount();
    // Forgets a waiting count (the conversation is being deleted).
    void DropDeferredCount();

    // Marks the newest row: n = -1 makes it a session break, any other n adds n missed
    // messages after it. Nothing when n is 0, the table has no row, or the newest row is
    // already a session break (-1 is final).
    void AddDiscontinuity(int n);

    // The row that WriteMessage would append for the message, with the unread count it adds;
    // empty for a refusing writer.
    [[nodiscard]] std::optional<HistoryRow> RowOf(const VX_MESSAGEDATA& data) const;

    // Appends a row kept from an earlier run (its table and conversation row made when
    // missing) in a transaction of its own, or the caller's. False when it was not written.
    [[nodiscard]] static bool WriteRow(const HistoryRow& row);
    // The newest rows of the conversation, at most `most`, oldest first; empty when it has
    // none or cannot be read. The discontinuity is not part of a row.
    [[nodiscard]] static std::vector<HistoryRow> NewestRows(const ConversationName& name,
                                                            std::size_t most);

    // Whether the conversation holds the message of the row: the same sender, server time,
    // type and data. `total` is the size of the whole message, of which the row holds the
    // first bytes (all of them for a whole message). An indexed look-up that reads the data of
    // the rows of the same sender, server time and type only: its cost does not grow with the
    // conversation or the size of what it holds.
    [[nodiscard]] bool Holds(const HistoryRow& row, std::size_t total);
    // The same in any conversation, by its name (an earlier run's rows).
    [[nodiscard]] static bool Holds(const ConversationName& name, const HistoryRow& row,
                                    std::size_t total);

    // Makes the conversation's table with its index when missing, and the index of a table
    // of an older file (outside a transaction).
    static void MakeTable(const ConversationName& name);
    // Makes the index of the conversation's table when missing; false when it could not.
    static bool MakeIndex(sql::Connection& db, const ConversationName& name);

    [[nodiscard]] Q::Contactable* Partner() const { return partner_; }
    // Empty for a refusing writer.
    [[nodiscard]] const std::optional<ConversationName>& Name() const { return name_; }

private:
    // Makes the table and prepares the statements unless they are prepared on the open
    // connection. False when the name was refused or a statement cannot be prepared.
    bool Prepare();
    // Adds n to the stored count, making the conversation's row when there is none.
    void AddToStoredCount(std::int64_t n);

    Q::Contactable* partner_ = nullptr;
    std::optional<ConversationName> name_;
    sql::Statement insertMessage_;
    sql::Statement insertConversation_;
    sql::Statement addUnread_;
    sql::Statement findDelivery_;
    // The database's epoch in which this conversation's row of `conversations` was last seen
    // to exist; 0: not known. Adding 0 to a count that exists changes nothing and is skipped.
    std::uint64_t rowKnownIn_ = 0;
    // The database's epoch in which the table was made and the statements prepared.
    std::uint64_t preparedIn_ = 0;
    // A count added inside a batch, not written yet; registered with the database meanwhile.
    // Wide, so that counts added up within one batch cannot overflow before the store clamps.
    std::int64_t deferredUnread_ = 0;
    bool deferred_ = false;
};
