#include "core/api/ApiServices.h"

#include "core/api/Data.h"
#include "core/api/LiveHandles.h"

#include <algorithm>

namespace api {

ServiceHandle* NewServiceHandle() {
    auto* handle = new ServiceHandle{1, new vexilon::Service()};
    LiveHandleCreated();
    vexilon::Data::Instance()->Services().push_back(handle);
    return handle;
}

ServiceHandle* VX_GetMyService() {
    vexilon::Data* data = vexilon::Data::Instance();
    if (data->MyService() == nullptr) {
        data->SetMyService(NewServiceHandle());
    }
    return VX_RetainService(data->MyService());
}

ServiceHandle* VX_RetainService(ServiceHandle* handle) {
    if (handle != nullptr) {
        ++handle->refCount;
    }
    return handle;
}

void VX_ReleaseService(ServiceHandle* handle) {
    if (handle == nullptr) {
        return;
    }
    // The store may already be gone when the last holder lets go late; making a new one
    // here would be wrong.
    vexilon::Data* data = vexilon::Data::Existing();
    if (handle->refCount == 1 && data != nullptr) {
        auto& services = data->Services();
        services.erase(std::remove(services.begin(), services.end(), handle), services.end());
    }
    if (--handle->refCount != 0) {
        return;
    }
    if (data != nullptr && data->MyService() == handle) {
        data->SetMyService(nullptr);
    }
    LiveHandleFreed();
    delete handle->service;
    delete handle;
}

} // namespace api
