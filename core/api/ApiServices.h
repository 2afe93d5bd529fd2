#pragma once

#include "core/api/Service.h"

namespace api {

// A new empty service in a handle of count 1 (the reference of the store's service list),
// appended to that list.
[[nodiscard]] ServiceHandle* NewServiceHandle();

// The user's own service with one more reference for the caller; made on first use and
// kept by the data store.
[[nodiscard]] ServiceHandle* VX_GetMyService();

// One more reference; returns the handle (null stays null).
ServiceHandle* VX_RetainService(ServiceHandle* handle);

// One reference less (null ignored). The last reference takes the handle off the store's
// service list and frees the service and the handle.
void VX_ReleaseService(ServiceHandle* handle);

} // namespace api
