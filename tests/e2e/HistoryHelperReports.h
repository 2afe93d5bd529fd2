#pragma once

// What the end-to-end history tests read from the helper client's reports and from the test
// chat server's view of its session.

#include "tests/e2e/ChatServerProcess.h"
#include "tests/e2e/StoredHistory.h"
#include "tests/support/ScriptProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

namespace connectiontest {

// What the helper client has reported.
struct Progress {
    long got = 0;
    long unwritten = 0;
};

// Reads the helper's reports until the condition holds; false when it falls silent first.
inline bool readUntil(qvtest::ScriptProcess& helper, Progress& progress,
                      const std::function<bool(const Progress&)>& done) {
    while (!done(progress)) {
        const std::string line = helper.readLine(std::chrono::seconds(30));
        if (line.rfind("GOT ", 0) == 0) {
            progress.got = std::strtol(line.c_str() + 4, nullptr, 10);
        } else if (line.rfind("UNWRITTEN ", 0) == 0) {
            progress.unwritten = std::strtol(line.c_str() + 10, nullptr, 10);
        } else {
            ADD_FAILURE() << "the helper said \"" << line << "\" after " << progress.got
                          << " messages with " << progress.unwritten << " unwritten";
            return false;
        }
    }
    return true;
}

// SESSION's reply: client id, packets sent, packets acknowledged, ...
struct SessionCounts {
    long sent = 0;
    long acknowledged = 0;
};

inline SessionCounts sessionOf(ChatServerProcess& server, const char* user) {
    std::istringstream words(ok(server.command(std::string("SESSION ") + user)));
    std::string client;
    SessionCounts counts;
    words >> client >> counts.sent >> counts.acknowledged;
    return counts;
}

} // namespace connectiontest
