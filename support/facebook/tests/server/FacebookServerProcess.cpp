/*
 * Starts the server script as a child process, takes its port from the first line it prints and
 * passes commands through to it.
 */
#include "support/facebook/tests/server/FacebookServerProcess.h"

#include <sstream>

#ifndef QV_FACEBOOK_SERVER_PYTHON
#define QV_FACEBOOK_SERVER_PYTHON "python3"
#endif
#ifndef QV_FACEBOOK_SERVER_SCRIPT
#error "QV_FACEBOOK_SERVER_SCRIPT names tests/server/facebook.py"
#endif

namespace facebooktest {

FacebookServerProcess::FacebookServerProcess()
    : process_(QV_FACEBOOK_SERVER_PYTHON, QV_FACEBOOK_SERVER_SCRIPT) {
    if (!process_.running()) {
        return;
    }
    std::istringstream ports(process_.readLine(std::chrono::seconds(30)));
    ports >> port_;
    // A missing or unreadable line fails the stream; port 0 then makes started() false.
    if (!ports) {
        port_ = 0;
    }
}

FacebookServerProcess::~FacebookServerProcess() = default;

std::string FacebookServerProcess::command(std::string_view line) {
    return process_.command(line);
}

std::string FacebookServerProcess::ok(std::string_view line) {
    const std::string reply = command(line);
    if (reply == "OK") {
        return {};
    }
    // "OK 42" gives "42"; "ERR ..." gives an empty string.
    return reply.rfind("OK ", 0) == 0 ? reply.substr(3) : std::string();
}

} // namespace facebooktest
