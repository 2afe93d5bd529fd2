/*
 * Turns a handle's address into text without dereferencing it, so a null or freed handle still
 * gives a name.
 */
#include "core/api/FunctionNames.h"

#include <charconv>
#include <cstdint>

namespace api {

std::string HandleFunctionName(std::string_view kind, const void* handle,
                               std::string_view command) {
    // Two hex digits per byte fit the largest address.
    char digits[2 * sizeof(std::uintptr_t)] = {};
    const auto address = reinterpret_cast<std::uintptr_t>(handle);
    const auto written = std::to_chars(std::begin(digits), std::end(digits), address, 16);
    std::string name;
    // The 4 covers "/0x" and the second slash.
    name.reserve(kind.size() + command.size() + sizeof(digits) + 4);
    name.append(kind).append("/0x").append(digits, written.ptr).append("/").append(command);
    return name;
}

} // namespace api
