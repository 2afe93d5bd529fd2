#pragma once

#include "session/SessionOptions.h"

#include <functional>
#include <string>
#include <vector>

namespace session {

// The one owner of the core's process-wide objects. Each of them is a singleton that the
// rest of the core reaches through its instance accessor; this table makes them in the order
// of the program's start-up (data store, conversation store, protocol client, outgoing
// message queue, client command table, automatic away) and destroys them in reverse.
//
// Destroying takes every object that exists, whoever made it: the ones a start made, and
// the helpers that appear on first use (server list, avatar manager, registration, unread
// counts, the history file, ...), each with the part it serves. Main thread only.
class CoreObjects final {
public:
    CoreObjects() = delete;

    // The data store, then each chosen part in start-up order.
    static void start(CoreParts parts);

    // Destroys every core object that exists, in reverse start-up order; afterDestroy runs
    // after each part, when given. A following start makes fresh objects.
    static void reset(const std::function<void()>& afterDestroy = {});

    // The names of the start-up steps of the chosen parts, in order.
    [[nodiscard]] static std::vector<std::string> startOrder(CoreParts parts);

    // Whether any object of the table exists.
    [[nodiscard]] static bool anyExists();
};

} // namespace session
