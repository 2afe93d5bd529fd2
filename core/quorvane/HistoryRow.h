#pragma once

#include "core/quorvane/TimeBlob.h"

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
