/*
 * Thin adapters fit the client's callback queue and the data update manager singleton to the one
 * signature of the handler table and pass back their results.
 */
#include "core/client/JsonPacketHandlers.h"

#include "core/client/CallbackQueue.h"
#include "core/client/DataUpdateManager.h"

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
