#pragma once

#include <cstdint>

namespace api {

// Emits the named event (made when it does not exist) with the argument: its early
// subscribers first, then the ordinary ones, synchronously and in order. Returns the number
// of ordinary subscribers; with no subscribers at all nothing happens and 0 is returned.
// Subscribing is api::VX_SubscribeEvent (core/api/Subscriptions.h).
std::uint64_t VX_EmitEvent(const char* name, void* argument);

} // namespace api
