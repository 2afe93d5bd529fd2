#include "ui/quorvane/account/ServerEntry.h"

#include "core/connection/ServerList.h"
#include "ui/common/ServerOverride.h"

namespace account {

void ServerListEntry::setCurrentServer(const std::string& host, int port) {
    ServerList& list = *ServerList::Instance();
    list.SetHost(host);
    list.SetPort(port);
}

bool applyServerOverride(std::string_view text, ServerEntry& servers) {
    const std::optional<ui::ServerOverride> parsed = ui::ServerOverride::parse(text);
    if (!parsed) {
        return false;
    }
    servers.setCurrentServer(parsed->host, parsed->port);
    return true;
}

} // namespace account
