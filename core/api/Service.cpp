/*
 * Ties the settings map to the service's lifetime and drops the type reference at its end.
 */
#include "core/api/Service.h"

#include "core/api/ApiServices.h"
#include "core/api/DataMapHandle.h"

namespace vexilon {

Service::Service() : otherSettings(DataMap_Create()) {}

Service::~Service() {
    api::VX_ReleaseServiceType(type);
    DataMap_Release(otherSettings);
}

} // namespace vexilon
