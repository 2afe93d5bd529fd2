#pragma once

#include <cstddef>
#include <cstdint>

namespace api {

// Named variables of the data store. A name that was never set is made on first use and
// reads as the empty text, 0. A setter's change signal fires only when the text changes.

[[nodiscard]] int VX_GetVariableInt(const char* name);
// "my_profile/user_acl" and "my_profile/user_data" hold DataMap handles in this form.
[[nodiscard]] std::int64_t VX_GetVariableInt64(const char* name);

// Returns the text's length. Copies the text with its NUL into the buffer only when the
// buffer is given and the length is less than size; otherwise the buffer is untouched.
std::size_t VX_GetVariableString(const char* name, char* buffer, std::size_t size);

void VX_SetVariableInt(const char* name, int value);
void VX_SetVariableInt64(const char* name, std::int64_t value);
// A null text counts as the empty text.
void VX_SetVariableString(const char* name, const char* text);

} // namespace api
