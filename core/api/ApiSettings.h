#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace api {

// Persistent settings: variables kept in the user defaults under "vexilon." followed by the
// name. A setting is made on first read with the given default and then loaded from the
// user defaults; every set saves it.

[[nodiscard]] int VX_GetSettingInt(const char* name, int defaultValue);
void VX_SetSettingInt(const char* name, int value);

// Returns the text's length. Copies the text with its NUL into the buffer only when the
// buffer is given and the length is less than size; otherwise the buffer is untouched. A
// null default counts as the empty text.
std::size_t VX_GetSettingString(const char* name, const char* defaultText, char* buffer,
                                std::size_t size);
// A null text counts as the empty text.
void VX_SetSettingString(const char* name, const char* text);

// Stores the clear text enciphered with the client's key and an IV made from the name: the
// lower-case hexadecimal digits of the cipher text of the text and its terminating NUL. An
// empty (or null) text is stored as the empty text.
void VX_SetSettingEncrypted(const char* name, const char* clearText);

// Deciphers the stored value (the default when the setting does not exist) and returns the
// clear text's length. With a buffer of size at least 1 the buffer always ends up
// terminated: it holds the clear text when length + 1 <= size and the empty text otherwise,
// so a caller detects a text that did not fit by length >= size. A null buffer asks for the
// length only. A stored value that is not an even number of hexadecimal digits reads as the
// empty text; the clear text ends at the first NUL of the deciphered bytes.
std::size_t VX_GetSettingEncrypted(const char* name, const char* defaultText, char* buffer,
                                   std::size_t size);

// Takes the setting objects out of the store; the user defaults keep their stored values.
void VX_RemoveSetting(const char* name);
void VX_ClearSettings();

// Whole strings enciphered with the client's key and an IV of eight zero bytes, as 2 x
// length lower-case hexadecimal digits (no NUL is enciphered); the empty text gives the
// empty text.
[[nodiscard]] std::string VX_EncryptString(std::string_view text);
// The inverse: half as many bytes as hexadecimal digits. A text that is not an even number
// of hexadecimal digits gives the empty text.
[[nodiscard]] std::string VX_DecryptString(std::string_view hexText);

// Where the key material comes from: a function that writes the client id text into a
// zeroed 64-byte buffer (GetClientId). Tests put a fixed client id here; null restores
// GetClientId.
using ClientIdSource = bool (*)(char* buffer, std::size_t size);
void SetClientIdSource(ClientIdSource source);

} // namespace api
