#pragma once

#include "core/api/Records.h"
#include "core/libcommon/Signal.h"

#include <cstdint>
#include <string>

struct DataMapHandle;

namespace vexilon {
class Service;
class ServiceType;
} // namespace vexilon

// The counted handles through which services and service types cross the api boundary. A
// new handle has one reference; every live handle is counted by api::LiveHandleCount().
struct ServiceHandle {
    std::uint32_t refCount = 0;
    vexilon::Service* service = nullptr;
};

struct ServiceTypeHandle {
    std::uint32_t refCount = 0;
    vexilon::ServiceType* type = nullptr;
};

namespace vexilon {

// A signed-in account: who the user is, his presence and the failure of his last sign-in.
// Filled and read through VX_SERVICEDATA (api::VX_UpdateService, api::VX_GetServiceInfo).
class Service final {
public:
    // Made with an empty map of other settings.
    Service();
    // Releases the type handle and the map of other settings.
    ~Service();

    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The service's kind; null for every service of the running program. The service holds
    // one reference of it.
    ServiceTypeHandle* type = nullptr;
    // Extra per-account values; the service holds one reference.
    DataMapHandle* otherSettings = nullptr;
    std::int32_t onlineStatus = 0;
    std::int32_t desiredOnlineStatus = 0;
    std::string nickName;
    // The account name.
    std::string userName;
    // The clear password.
    std::string password;
    std::string statusMessage;
    // MD5 of the password as 32 lower-case hexadecimal digits, or empty.
    std::string passwordDigest;
    bool notify = false;
    // Text and code of the last sign-in failure.
    std::string failReason;
    std::int32_t failCode = 0;
    VX_RESOURCE icon = nullptr;
    // MD5 of the user name as 32 lower-case hexadecimal digits: names the account's avatar
    // cache files and conversations.
    std::string hash;
    // Emitted with the service's handle after an update that changed something.
    fwk::Signal<void*> changed;
};

// A kind of service: names, avatar size and icons.
class ServiceType final {
public:
    std::string shortName;
    std::string name;
    std::int32_t bridgeType = 0;
    std::uint32_t capFlags = 0;
    std::string avatarType;
    std::int32_t avatarWidth = 0;
    std::int32_t avatarHeight = 0;
    VX_RESOURCE serviceIcon = nullptr;
    VX_RESOURCE icon = nullptr;
};

} // namespace vexilon
