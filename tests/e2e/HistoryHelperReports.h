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
#include <vector>

namespace connectiontest {

// What the helper client has reported.
struct Progress {
    long got = 0;
    long unwritten = 0;
};

// Takes in one of the helper's reports ("GOT n", "UNWRITTEN n"); false for any other line.
inline bool takeReport(const std::string& line, Progress& progress) {
    if (line.rfind("GOT ", 0) == 0) {
        progress.got = std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (line.rfind("UNWRITTEN ", 0) == 0) {
        progress.unwritten = std::strtol(line.c_str() + 10, nullptr, 10);
    } else {
        return false;
    }
    return true;
}

// Reads the helper's reports until the condition holds; false when it falls silent first.
inline bool readUntil(qvtest::ScriptProcess& helper, Progress& progress,
                      const std::function<bool(const Progress&)>& done) {
    while (!done(progress)) {
        const std::string line = helper.readLine(std::chrono::seconds(30));
        if (!takeReport(line, progress)) {
            ADD_FAILURE() << "the helper said \"" << line << "\" after " << progress.got
                          << " messages with " << progress.unwritten << " unwritten";
            return false;
        }
    }
    return true;
}

// Sends the helper a command and reads its reports up to the reply ("OK ..." or "ERR ...").
inline std::string replyTo(qvtest::ScriptProcess& helper, const std::string& command,
                           Progress& progress) {
    if (!helper.send(command)) {
        return "ERR not sent";
    }
    for (;;) {
        const std::string line = helper.readLine(std::chrono::seconds(30));
        if (!takeReport(line, progress)) {
            return line;
        }
    }
}

// The helper's "SIGNED IN", past its reports of messages that came before it (stored ones).
inline std::string signedIn(qvtest::ScriptProcess& helper) {
    Progress ignored;
    for (;;) {
        const std::string line = helper.readLine(std::chrono::seconds(60));
        if (!takeReport(line, ignored)) {
            return line;
        }
    }
}

// The two accounts of the history tests: bob, the helper client, has alice among his contacts.
inline void addAliceAndBob(ChatServerProcess& server) {
    ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
    ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
    ok(server.command("CONTACT bob alice"));
}

// The helper client's command line: signed in as bob to the server, its history in `folder`.
inline std::vector<std::string> helperArguments(ChatServerProcess& server,
                                                const std::string& folder) {
    return {QV_HISTORY_CLIENT_HELPER, std::to_string(server.port()), folder, "bob", "hunter2"};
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
