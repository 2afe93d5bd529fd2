#pragma once

#include "core/api/Records.h"
#include "core/api/Service.h"

#include <cstdint>

struct DataMapHandle;

namespace api {

// The online status that hides a service from VX_GetServices and VX_GetServiceAt.
inline constexpr std::int32_t kHiddenOnlineStatus = 101;

// A new empty service in a handle of count 1 (the reference of the store's service list),
// appended to that list.
[[nodiscard]] ServiceHandle* NewServiceHandle();

// The user's own service with one more reference for the caller; made on first use from an
// all-zero record and kept by the data store for its life.
[[nodiscard]] ServiceHandle* VX_GetMyService();

// A new service filled from the record's masked fields, in a handle of count 1 that the
// store's service list holds; the caller takes no reference of its own.
ServiceHandle* VX_CreateService(VX_SERVICEDATA* data);

// Copies the record's masked fields into the service and emits the service's change signal
// with the handle when something changed. Updating the password writes its digest into the
// record's md5Password. Null handle or record: nothing.
void VX_UpdateService(ServiceHandle* handle, VX_SERVICEDATA* data);

// Fills every field of the record but uFlags; texts point into the service. A handle
// without a service writes only hServiceType (null).
void VX_GetServiceInfo(ServiceHandle* handle, VX_SERVICEDATA* data);

// One more reference; returns the handle (null stays null).
ServiceHandle* VX_RetainService(ServiceHandle* handle);

// One reference less (null ignored). The last reference takes the handle off the store's
// service list and frees the service and the handle.
void VX_ReleaseService(ServiceHandle* handle);

// The services whose online status is not kHiddenOnlineStatus. With an array: up to *count
// of them, each with one more reference, and *count becomes the number written. With a null
// array: *count becomes their number. A null count does nothing.
void VX_GetServices(ServiceHandle** services, std::uint32_t* count);

// The index-th service (from 0) whose online status is not kHiddenOnlineStatus, with one
// more reference; null past the end.
[[nodiscard]] ServiceHandle* VX_GetServiceAt(std::uint32_t index);

// The handle's reference count; 0 for null.
[[nodiscard]] std::uint32_t VX_GetRefCount(const ServiceHandle* handle);
[[nodiscard]] std::uint32_t VX_GetRefCount(const ServiceTypeHandle* handle);
[[nodiscard]] std::uint32_t VX_GetRefCount(const DataMapHandle* handle);

// A new service type filled from the record, in a handle of count 1, appended to the
// store's service-type list. That one reference is the caller's.
ServiceTypeHandle* VX_CreateServiceType(const VX_SERVICETYPEDATA* data);

// Copies the record's masked fields (and always the bridge type) into the type.
void VX_UpdateServiceType(ServiceTypeHandle* handle, const VX_SERVICETYPEDATA* data);

// Fills every field but uFlags; texts point into the type.
void VX_GetServiceTypeInfo(ServiceTypeHandle* handle, VX_SERVICETYPEDATA* data);

// One more reference; returns the handle (null stays null).
ServiceTypeHandle* VX_RetainServiceType(ServiceTypeHandle* handle);

// One reference less (null ignored). The last reference takes the handle off the store's
// service-type list and frees the type and the handle.
void VX_ReleaseServiceType(ServiceTypeHandle* handle);

// With an array: up to *count service-type handles (no reference taken) and *count becomes
// the number written. With a null array: *count becomes the number of types.
void VX_GetServiceTypes(ServiceTypeHandle** types, std::uint32_t* count);

} // namespace api
