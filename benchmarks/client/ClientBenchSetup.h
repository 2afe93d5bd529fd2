#pragma once

// What the programs that drive the protocol client through the test chat server share: a
// temporary folder for the session's files and the server's two accounts.

#include "benchmarks/common/Quick.h"
#include "tests/e2e/ChatServerProcess.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace qvbench {

// A new folder in the system's temporary folder (`pattern` ends in XXXXXX), removed at any end
// of the program, a failed set-up's included.
inline std::string TemporaryFolder(const char* program, const char* pattern) {
    std::string folder = (std::filesystem::temp_directory_path() / pattern).string();
    if (::mkdtemp(folder.data()) == nullptr) {
        SetupFailed(program, std::string("mkdtemp: ") + std::strerror(errno));
    }
    static std::string removedAtExit;
    removedAtExit = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removedAtExit, ignored);
    });
    return folder;
}

// The server's reply past its "OK"; any other reply ends the program as a failed set-up.
inline std::string ServerOk(const char* program, const std::string& reply) {
    if (reply.substr(0, 2) != "OK") {
        SetupFailed(program, "the test chat server said " + reply);
    }
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

// alice and bob, each in the other's contacts.
inline void AddAliceAndBob(const char* program, connectiontest::ChatServerProcess& server) {
    ServerOk(program, server.command("ACCOUNT alice secret id=2001 nick=Alice"));
    ServerOk(program, server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
    ServerOk(program, server.command("CONTACT alice bob"));
    ServerOk(program, server.command("CONTACT bob alice"));
}

} // namespace qvbench
