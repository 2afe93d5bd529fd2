#pragma once

#include "core/client/VexilonClient.h"

// The inbound packets whose bodies are JSON: "CALLBACK" goes to the client's callback queue,
// "UPDATE" to the data update manager.
bool OnPacket_Callback(VexilonClient* client, fwk::VexilonPacket& packet);
bool OnPacket_Update(VexilonClient* client, fwk::VexilonPacket& packet);

// Adds the two handlers above to the client's table.
void AddJsonPacketHandlers(VexilonClient::HandlerTable& handlers);
