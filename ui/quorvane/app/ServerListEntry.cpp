/*
 * Passes the given host, then the port, to the process's shared ServerList instance.
 */
#include "ui/quorvane/app/ServerListEntry.h"

#include "core/connection/ServerList.h"

namespace app {

void ServerListEntry::setCurrentServer(const std::string& host, int port) {
    ServerList& list = *ServerList::Instance();
    list.SetHost(host);
    list.SetPort(port);
}

} // namespace app
