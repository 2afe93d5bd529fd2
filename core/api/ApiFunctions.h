#pragma once

#include <cstddef>

namespace api {

// Calls the function registered under the name with its context and the argument and
// returns its result; 0 (and an error logged) when the name is not registered.
std::size_t VX_CallFunction(const char* name, void* argument);

} // namespace api
