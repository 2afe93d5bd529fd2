#pragma once

#include <string>
#include <string_view>

namespace account {

// Where a server override typed at sign-in goes: the current entry of the chat server list.
class ServerEntry {
public:
    virtual ~ServerEntry() = default;

    virtual void setCurrentServer(const std::string& host, int port) = 0;

protected:
    ServerEntry() = default;
    ServerEntry(const ServerEntry&) = default;
    ServerEntry& operator=(const ServerEntry&) = default;
};

// A text of the form host:port (exactly one colon; a port that is no number counts as 0) sets
// the current server; an empty text or any other form changes nothing. True when it was set.
bool applyServerOverride(std::string_view text, ServerEntry& servers);

} // namespace account
