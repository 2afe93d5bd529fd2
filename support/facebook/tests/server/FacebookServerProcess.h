#pragma once

#include "tests/support/ScriptProcess.h"

#include <string>
#include <string_view>

namespace facebooktest {

// The fake social network (tests/server/facebook.py) on the loopback HTTP test
// server, as a child process driven over its control channel. Closing its input stops it.
class FacebookServerProcess final {
public:
    FacebookServerProcess();
    ~FacebookServerProcess();
    FacebookServerProcess(const FacebookServerProcess&) = delete;
    FacebookServerProcess& operator=(const FacebookServerProcess&) = delete;

    // False when the server did not start (its port line never came).
    [[nodiscard]] bool started() const { return port_ != 0; }
    [[nodiscard]] int port() const { return port_; }

    // The reply line ("OK ..." or "ERR ..."); "ERR no reply" on a dead server.
    std::string command(std::string_view line);
    // The rest of an "OK" reply; empty for anything else.
    std::string ok(std::string_view line);

private:
    qvtest::ScriptProcess process_;
    int port_ = 0;
};

} // namespace facebooktest
