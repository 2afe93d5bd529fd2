#pragma once

#include "core/quorvane/TimeBlob.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// One message as the history stores it, in values of its own: the conversation (the name of
// its table and its id in `conversations`), the row's columns and what it adds to the unread
// count. A message that waits to be written is kept in this form outside the history, where
// no contact or group of a later run needs to be known to write it.
struct HistoryRow {
    std::string conversation;
    // Empty for the user's own message (NULL); else the text the column keeps.
    std::optional<std::string> sender;
    TimeBlob serverTime{};
    TimeBlob localTime{};
    std::string type;
    std::string data;
    // 1 for a received message not read yet, else 0.
    std::uint8_t unreadAdd = 0;

    bool operator==(const HistoryRow&) const = default;
};

// Whether two rows of one conversation are one message delivered twice: the same sender,
// server time, type and data. The local time is left out (it follows the clock offset of the
// login that received it), and so is the unread count; two equal texts sent at different
// server times are two messages.
[[nodiscard]] inline bool SameDelivery(const HistoryRow& a, const HistoryRow& b) {
    return a.sender == b.sender && a.serverTime == b.serverTime && a.type == b.type &&
           a.data == b.data;
}

// The same for the first part of a message that arrives in parts: `start` holds the first
// bytes of its data and `total` the size that the whole will have.
[[nodiscard]] inline bool SameDeliveryStart(const HistoryRow& stored, const HistoryRow& start,
                                            std::size_t total) {
    return stored.sender == start.sender && stored.serverTime == start.serverTime &&
           stored.type == start.type && stored.data.size() == total &&
           stored.data.compare(0, start.data.size(), start.data) == 0;
}
