#pragma once

#include "core/api/Service.h"

#include <string>
#include <string_view>

namespace api {

// "<kind>/<address>/<command>", the name under which per-handle functions are registered
// ("Service/0x55d0c0a8/GetMyHandle"). The address is written as "0x" and lower-case hex
// digits, so a null handle gives "0x0" rather than the C library's "(nil)".
[[nodiscard]] std::string HandleFunctionName(std::string_view kind, const void* handle,
                                             std::string_view command);

// "Service/<address of the service handle>/<command>".
[[nodiscard]] inline std::string ServiceFunctionName(const ServiceHandle* service,
                                                     std::string_view command) {
    return HandleFunctionName("Service", service, command);
}

// "ServiceType/<address of the service handle>/<command>": the account registration is
// registered under the user's own service handle, as the per-account commands are.
[[nodiscard]] inline std::string ServiceTypeFunctionName(const ServiceHandle* service,
                                                         std::string_view command) {
    return HandleFunctionName("ServiceType", service, command);
}

} // namespace api
