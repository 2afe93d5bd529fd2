#pragma once

#include "ui/quorvane/account/ServerEntry.h"

namespace app {

// The protocol client's server list as the sign-in window and the command line set it.
class ServerListEntry final : public account::ServerEntry {
public:
    void setCurrentServer(const std::string& host, int port) override;
};

} // namespace app
