/*
 * Creates, updates, reads and frees the reference-counted handles behind which services and
 * service types live, and keeps the data store's two lists of them in step. A creator makes a
 * handle of count 1, appends it to its list and passes the caller's record to the matching update
 * function, which copies the fields selected by uFlags. The lists differ in ownership: the service
 * list owns the first reference to each service, while the type list owns none. Releasing the last
 * reference unlists the handle before its memory is freed.
 */
#include "core/api/ApiServices.h"

#include "core/api/Data.h"
#include "core/api/DataMapHandle.h"
#include "core/api/LiveHandles.h"
#include "core/libcommon/Md5.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace api {

namespace {

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// Copies the text into a 33-byte record field, cut to fit and always terminated.
void copyDigest(const std::string& text, char (&field)[kMD5HexSize]) {
    // At most 32 characters are copied and the rest of the field is zeroed: a 32-digit digest
    // leaves one zero byte, the empty text leaves 33.
    const std::size_t length = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, sizeof field - length);
}

// A record's digest field as a string: at most 32 characters, whether or not the caller
// terminated it.
std::string digestOf(const char (&field)[kMD5HexSize]) {
    // The search for the NUL stops after 32 characters, so a field without one is never read past
    // its end.
    return std::string(field, ::strnlen(field, sizeof field - 1));
}

// Copies each entry of the record's map into the service's map; entries already there and
// absent from the record's map stay.
void mergeOtherSettings(DataMapHandle* from, DataMapHandle* into) {
    const char* key = nullptr;
    const char* value = nullptr;
    std::uint32_t length = 0;
    for (bool more = DataMap_First(from, &key, &value, &length); more;
         more = DataMap_Next(from, &key, &value, &length)) {
        DataMap_SetBytes(into, key, value, length);
    }
}

// Shared by VX_GetServices and VX_GetServiceAt, so that an index counts the same services in the
// same order as the array.
bool isListed(const ServiceHandle* handle) {
    return handle->service != nullptr && handle->service->onlineStatus != kHiddenOnlineStatus;
}

template <class Handle>
void eraseFrom(std::vector<Handle*>& list, Handle* handle) {
    // Leaves the handle's reference count alone, and does nothing when the handle is not in the
    // list.
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
}

} // namespace

ServiceHandle* NewServiceHandle() {
    auto* handle = new ServiceHandle{1, new vexilon::Service()};
    // Balanced by LiveHandleFreed in VX_ReleaseService; a new path that makes or frees a handle
    // must keep the pair.
    LiveHandleCreated();
    vexilon::Data::Instance()->Services().push_back(handle);
    return handle;
}

ServiceHandle* VX_GetMyService() {
    vexilon::Data* data = vexilon::Data::Instance();
    if (data->MyService() == nullptr) {
        // With uFlags 0 the update copies nothing, so the user's service starts with its default
        // fields.
        VX_SERVICEDATA empty{};
        data->SetMyService(VX_CreateService(&empty));
    }
    // This reference is on top of the one from creation, so each call needs its own
    // VX_ReleaseService.
    return VX_RetainService(data->MyService());
}

ServiceHandle* VX_CreateService(VX_SERVICEDATA* data) {
    ServiceHandle* const handle = NewServiceHandle();
    VX_UpdateService(handle, data);
    return handle;
}

void VX_UpdateService(ServiceHandle* handle, VX_SERVICEDATA* data) {
    if (handle == nullptr || handle->service == nullptr || data == nullptr) {
        return;
    }
    // The fields are written first and the signal is emitted once at the end, so a listener sees
    // the whole update and not a half-filled service. Numbers and the service type count as a
    // change only when they differ; the icon and the settings map count whenever their flag is
    // set.
    vexilon::Service& service = *handle->service;
    const std::uint32_t mask = data->uFlags;
    bool changed = false;

    if ((mask & VX_SERVICEDATA::kOnlineStatus) != 0) {
        changed |= service.onlineStatus != data->nOnlineStatus;
        service.onlineStatus = data->nOnlineStatus;
    }
    if ((mask & VX_SERVICEDATA::kServiceType) != 0 && service.type != data->hServiceType) {
        changed = true;
        ServiceTypeHandle* const old = service.type;
        // The service holds a reference to its type. The new type is in place before the old one
        // is released, since that release may free the old type; null is accepted on either side.
        service.type = VX_RetainServiceType(data->hServiceType);
        VX_ReleaseServiceType(old);
    }
    if ((mask & VX_SERVICEDATA::kDesiredOnlineStatus) != 0) {
        changed |= service.desiredOnlineStatus != data->nDesiredOnlineStatus;
        service.desiredOnlineStatus = data->nDesiredOnlineStatus;
    }
    // Texts count as a change whether or not they differ: the user interface relies on
    // hearing every identity update.
    if ((mask & VX_SERVICEDATA::kNickName) != 0) {
        // textOf makes its own copy before the assignment, so a record filled by
        // VX_GetServiceInfo, whose texts point into this same service, can be passed back.
        service.nickName = textOf(data->szNickName);
        changed = true;
    }
    if ((mask & VX_SERVICEDATA::kUserName) != 0) {
        service.userName = textOf(data->szUserName);
        changed = true;
    }
    if ((mask & VX_SERVICEDATA::kNotify) != 0) {
        changed |= service.notify != data->bNotify;
        service.notify = data->bNotify;
    }
    if ((mask & VX_SERVICEDATA::kPassword) != 0) {
        service.password = textOf(data->szPassword);
        // The digest follows the password: an empty password clears it and leaves the record's
        // md5Password as it was, any other is hashed into the record and from there into the
        // service.
        if (service.password.empty()) {
            service.passwordDigest.clear();
        } else {
            copyDigest(MD5HexDigest(service.password), data->md5Password);
            service.passwordDigest = digestOf(data->md5Password);
        }
        changed = true;
    }
    // Runs after the password step. With both flags and a non-empty password it reads back the
    // digest just computed, so the password wins; with an empty password the record's own digest
    // is taken.
    if ((mask & VX_SERVICEDATA::kPasswordDigest) != 0) {
        service.passwordDigest = digestOf(data->md5Password);
        changed = true;
    }
    if ((mask & VX_SERVICEDATA::kFailReason) != 0) {
        service.failReason = textOf(data->szFailReason);
        changed = true;
    }
    if ((mask & VX_SERVICEDATA::kStatusMessage) != 0) {
        service.statusMessage = textOf(data->szStatusMessage);
        changed = true;
    }
    if ((mask & VX_SERVICEDATA::kFailCode) != 0) {
        changed |= service.failCode != data->nFailCode;
        service.failCode = data->nFailCode;
    }
    if ((mask & VX_SERVICEDATA::kIcon) != 0) {
        service.icon = data->resIcon;
        changed = true;
    }
    if ((mask & VX_SERVICEDATA::kOtherSettings) != 0) {
        // VX_GetServiceInfo hands out the service's own map, so a record passed back may carry it;
        // merging it would write to the map while walking it.
        if (data->hOtherSettings != service.otherSettings) {
            mergeOtherSettings(data->hOtherSettings, service.otherSettings);
        }
        changed = true;
    }
    // The hash is made from the user name alone and is refreshed before the signal, so listeners
    // read the one that belongs to the new name.
    if ((mask & (VX_SERVICEDATA::kServiceType | VX_SERVICEDATA::kUserName)) != 0) {
        service.hash = MD5HexDigest(service.userName);
    }
    if (changed) {
        void* const argument = handle;
        service.changed.Emit(argument);
    }
}

void VX_GetServiceInfo(ServiceHandle* handle, VX_SERVICEDATA* data) {
    if (data == nullptr) {
        return;
    }
    if (handle == nullptr || handle->service == nullptr) {
        data->hServiceType = nullptr;
        return;
    }
    const vexilon::Service& service = *handle->service;
    // The type and the settings map are lent without a reference, and the texts stay valid only
    // until the service changes them or is freed. A caller that keeps any of them must retain or
    // copy it.
    data->hServiceType = service.type;
    data->szUserName = service.userName.c_str();
    data->szPassword = service.password.c_str();
    data->szNickName = service.nickName.c_str();
    data->szStatusMessage = service.statusMessage.c_str();
    data->szFailReason = service.failReason.c_str();
    data->nFailCode = service.failCode;
    data->nOnlineStatus = service.onlineStatus;
    data->nDesiredOnlineStatus = service.desiredOnlineStatus;
    data->resIcon = service.icon;
    data->bNotify = service.notify;
    data->hOtherSettings = service.otherSettings;
    copyDigest(service.passwordDigest, data->md5Password);
    copyDigest(service.hash, data->szHash);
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
    // A count of 1 means this call frees the handle, so it leaves the list while it is still
    // valid.
    if (handle->refCount == 1 && data != nullptr) {
        eraseFrom(data->Services(), handle);
    }
    if (--handle->refCount != 0) {
        return;
    }
    // Clears the store's pointer before the memory goes; the next VX_GetMyService then finds null
    // and makes a new service.
    if (data != nullptr && data->MyService() == handle) {
        data->SetMyService(nullptr);
    }
    LiveHandleFreed();
    delete handle->service;
    delete handle;
}

void VX_GetServices(ServiceHandle** services, std::uint32_t* count) {
    if (count == nullptr) {
        return;
    }
    std::uint32_t found = 0;
    for (ServiceHandle* handle : vexilon::Data::Instance()->Services()) {
        if (!isListed(handle)) {
            continue;
        }
        if (services != nullptr) {
            // Tested before the write, so the array is never overrun: with room for 2 and three
            // listed services, the loop stops with found at 2. Every handle written carries a
            // reference the caller must release.
            if (found == *count) {
                break;
            }
            services[found] = VX_RetainService(handle);
        }
        ++found;
    }
    *count = found;
}

ServiceHandle* VX_GetServiceAt(std::uint32_t index) {
    for (ServiceHandle* handle : vexilon::Data::Instance()->Services()) {
        // The index drops only for listed services, because && skips the decrement otherwise. With
        // statuses 101, 0, 0 and index 1, the first is passed over, the second lowers the index to
        // 0 and the third is returned.
        if (isListed(handle) && index-- == 0) {
            return VX_RetainService(handle);
        }
    }
    return nullptr;
}

std::uint32_t VX_GetRefCount(const ServiceHandle* handle) {
    return handle != nullptr ? handle->refCount : 0;
}

std::uint32_t VX_GetRefCount(const ServiceTypeHandle* handle) {
    return handle != nullptr ? handle->refCount : 0;
}

std::uint32_t VX_GetRefCount(const DataMapHandle* handle) {
    return handle != nullptr ? handle->refCount : 0;
}

ServiceTypeHandle* VX_CreateServiceType(const VX_SERVICETYPEDATA* data) {
    auto* handle = new ServiceTypeHandle{1, new vexilon::ServiceType()};
    LiveHandleCreated();
    vexilon::Data::Instance()->ServiceTypes().push_back(handle);
    // A null record is ignored here, which leaves an empty type that is still listed and returned.
    VX_UpdateServiceType(handle, data);
    return handle;
}

void VX_UpdateServiceType(ServiceTypeHandle* handle, const VX_SERVICETYPEDATA* data) {
    if (handle == nullptr || handle->type == nullptr || data == nullptr) {
        return;
    }
    vexilon::ServiceType& type = *handle->type;
    const std::uint32_t mask = data->uFlags;
    if ((mask & VX_SERVICETYPEDATA::kName) != 0) {
        type.name = textOf(data->szName);
    }
    if ((mask & VX_SERVICETYPEDATA::kShortName) != 0) {
        type.shortName = textOf(data->szShortName);
    }
    if ((mask & VX_SERVICETYPEDATA::kIcon) != 0) {
        type.icon = data->resIcon;
    }
    if ((mask & VX_SERVICETYPEDATA::kCapFlags) != 0) {
        type.capFlags = data->uCapFlags;
    }
    if ((mask & VX_SERVICETYPEDATA::kServiceIcon) != 0) {
        type.serviceIcon = data->resServiceIcon;
    }
    // One flag covers the avatar's type, width and height, so a record that sets it must fill all
    // three.
    if ((mask & VX_SERVICETYPEDATA::kAvatar) != 0) {
        type.avatarType = textOf(data->szAvatarType);
        type.avatarWidth = data->avatarWidth;
        type.avatarHeight = data->avatarHeight;
    }
    // Copied without a flag: a record meant to change only the name must still carry the current
    // bridge type.
    type.bridgeType = data->bridgeType_;
}

void VX_GetServiceTypeInfo(ServiceTypeHandle* handle, VX_SERVICETYPEDATA* data) {
    if (handle == nullptr || handle->type == nullptr || data == nullptr) {
        return;
    }
    const vexilon::ServiceType& type = *handle->type;
    data->uCapFlags = type.capFlags;
    data->szName = type.name.c_str();
    data->szShortName = type.shortName.c_str();
    data->szAvatarType = type.avatarType.c_str();
    data->avatarWidth = type.avatarWidth;
    data->avatarHeight = type.avatarHeight;
    data->bridgeType_ = type.bridgeType;
    data->resServiceIcon = type.serviceIcon;
    data->resIcon = type.icon;
}

ServiceTypeHandle* VX_RetainServiceType(ServiceTypeHandle* handle) {
    if (handle != nullptr) {
        ++handle->refCount;
    }
    return handle;
}

void VX_ReleaseServiceType(ServiceTypeHandle* handle) {
    // The count drops only for a non-null handle, and every release but the last ends here.
    if (handle == nullptr || --handle->refCount != 0) {
        return;
    }
    // Only the last reference takes the type off the list: a type still held by a service
    // must stay listed.
    if (vexilon::Data* data = vexilon::Data::Existing(); data != nullptr) {
        eraseFrom(data->ServiceTypes(), handle);
    }
    LiveHandleFreed();
    delete handle->type;
    delete handle;
}

void VX_GetServiceTypes(ServiceTypeHandle** types, std::uint32_t* count) {
    if (count == nullptr) {
        return;
    }
    const auto& list = vexilon::Data::Instance()->ServiceTypes();
    const auto available = static_cast<std::uint32_t>(list.size());
    if (types == nullptr) {
        *count = available;
        return;
    }
    // With 5 types and room for 3, three handles are copied. They are borrowed, so a caller that
    // keeps one must retain it.
    const std::uint32_t written = std::min(*count, available);
    std::copy_n(list.begin(), written, types);
    *count = written;
}

} // namespace api
