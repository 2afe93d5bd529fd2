/*
 * Routes the packet names "CALLBACK" and "UPDATE" to the client's callback queue and the shared
 * data update manager, whose results the handlers pass back unchanged.
 */
#include "core/connection/JsonPacketHandlers.h"

#include "core/connection/CallbackQueue.h"
#include "core/connection/DataUpdateManager.h"

bool OnPacket_Callback(VexilonClient* client, fwk::VexilonPacket& packet) {
    return client->Callbacks().ProcessCallbackPacket(packet);
}

bool OnPacket_Update(VexilonClient* /*client*/, fwk::VexilonPacket& packet) {
    return Q::DataUpdateManager::Instance()->HandlePacket(packet);
}

void AddJsonPacketHandlers(VexilonClient::HandlerTable& handlers) {
    handlers["CALLBACK"] = &OnPacket_Callback;
    handlers["UPDATE"] = &OnPacket_Update;
}
