#pragma once

#include <cstdint>

namespace api {

// One process-wide count of the counted handles that cross the api boundary (DataMaps,
// services, service types): raised when a handle is made, lowered when it is freed. A
// count that does not return to its starting value points at a leaked handle.
void LiveHandleCreated();
void LiveHandleFreed();
[[nodiscard]] uint32_t LiveHandleCount();

} // namespace api
