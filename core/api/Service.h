#pragma once

#include <cstdint>
#include <string>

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

// A signed-in account.
class Service final {
public:
    // The service's kind; null for every service of the running program.
    ServiceTypeHandle* type = nullptr;
    // The account name.
    std::string userName;
};

} // namespace vexilon
