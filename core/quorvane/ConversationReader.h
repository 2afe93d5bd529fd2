#pragma once

#include "core/quorvane/ConversationName.h"
#include "core/quorvane/SqlStatement.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct ServiceHandle;

namespace Q {
class Contactable;
class Message;
} // namespace Q

// A cursor over one conversation's rows, kept on the caller's stack. Rows come back as new
// messages: read-back history (delivery type 3) while the history flag is set, or as if
// just received or sent when the caller clears it before the first Next (the conversation
// list shows its newest messages so).
class ConversationReader final {
public:
    // Retains the partner and its owning service.
    explicit ConversationReader(Q::Contactable* partner);
    // Finalises the query, then releases the partner and the service.
    ~ConversationReader();

    ConversationReader(const ConversationReader&) = delete;
    ConversationReader& operator=(const ConversationReader&) = delete;

    [[nodiscard]] bool History() const { return history_; }
    void SetHistory(bool history) { history_ = history; }

    // The next row as a new message with one reference for the caller, or null at the end,
    // when the table cannot be read, or once the database has been closed. Only the first
    // call's order counts: newest first (highest rowid first) or oldest first.
    [[nodiscard]] Q::Message* Next(bool newestFirst);

    // Of the last row read: its discontinuity (0, -1 for a session break, or the number of
    // messages missed after it) and its rowid; both 0 before the first row.
    [[nodiscard]] std::int32_t Discontinuity() const { return discontinuity_; }
    [[nodiscard]] std::int64_t RowId() const { return rowId_; }
    // Whether the last row read is a received message (it has a sender), not the user's own.
    [[nodiscard]] bool Received() const { return received_; }

private:
    // The message of the current row, whose sender column has been looked at (received_).
    Q::Message* MessageOfRow();

    Q::Contactable* partner_ = nullptr;
    ServiceHandle* service_ = nullptr;
    bool history_ = true;
    std::optional<ConversationName> name_;
    sql::Statement select_;
    bool started_ = false;
    bool finished_ = false;
    std::int32_t discontinuity_ = 0;
    std::int64_t rowId_ = 0;
    bool received_ = false;
};
