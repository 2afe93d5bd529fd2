#pragma once

#include "core/api/HistoryPort.h"
#include "core/client/AvatarManager.h"
#include "core/client/DataUpdateManager.h"
#include "core/client/Registration.h"
#include "core/client/VexilonClient.h"
#include "core/connection/ServerList.h"

#include <memory>
#include <optional>
#include <string>

// The protocol client's step of the start-up: the server list (with a server put first when
// one is given, before the client reads it), the client, and the helpers that serve it (data
// updates, avatars, registration), made and installed in this order and destroyed in reverse.
// Needs the data store, and the history port that the session hands over.
class ClientObjects final {
public:
    struct Server {
        std::string host;
        int port = 0;
    };

    // history: the port the client's acknowledgement answers to; it outlives these objects.
    explicit ClientObjects(HistoryPort& history,
                           const std::optional<Server>& server = std::nullopt) {
        servers_.emplace(std::make_unique<ServerList>());
        if (server) {
            (*servers_)->SetHost(server->host);
            (*servers_)->SetPort(server->port);
        }
        client_.emplace(std::make_unique<VexilonClient>(history));
        dataUpdates_.emplace(std::make_unique<Q::DataUpdateManager>());
        avatars_.emplace(std::make_unique<AvatarManager>());
        registration_.emplace(std::make_unique<Registration>());
    }
    ~ClientObjects() {
        registration_.reset();
        avatars_.reset();
        dataUpdates_.reset();
        client_.reset();
        servers_.reset();
    }
    ClientObjects(const ClientObjects&) = delete;
    ClientObjects& operator=(const ClientObjects&) = delete;

private:
    std::optional<fwk::Singleton<ServerList>::Installed> servers_;
    std::optional<fwk::Singleton<VexilonClient>::Installed> client_;
    std::optional<fwk::Singleton<Q::DataUpdateManager>::Installed> dataUpdates_;
    std::optional<fwk::Singleton<AvatarManager>::Installed> avatars_;
    std::optional<fwk::Singleton<Registration>::Installed> registration_;
};
