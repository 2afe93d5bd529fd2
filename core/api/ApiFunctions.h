#pragma once

#include <cstddef>

namespace api {

// A function registered under a name: called with its registered context and one argument;
// the caller decides what the result means (a count, a flag or a pointer).
using VX_Function = std::size_t (*)(void* context, void* argument);

// Registers the function under the name, replacing an earlier registration of that name.
void VX_RegisterFunction(const char* name, VX_Function function, void* context);

// Removes the name's registration, if any.
void VX_UnregisterFunction(const char* name);

// True when the name is registered; writes the function and its context through the out
// pointers that are not null.
bool VX_FunctionExists(const char* name, VX_Function* function, void** context);

// Calls the function registered under the name with its context and the argument and
// returns its result; 0 (and an error logged) when the name is not registered.
std::size_t VX_CallFunction(const char* name, void* argument);

} // namespace api
