#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Texts that describe the client and the machine it runs on: the LOGON headers, account
// registration and product requests send them, and the enciphered settings derive their
// key from the client id.
//
// Each function writes a zero-terminated text into the caller's buffer and never past
// size bytes: a text that does not fit is cut short and still terminated.

// "<version> <version type>", trimmed of blanks and line breaks at both ends. Returns the
// full text's length whether or not the buffer was null or too small.
std::size_t GetClientVersion(char* buffer, std::size_t size);

// The platform text of the LOGON "App-Type" header and the product requests; returns 11.
std::size_t GetDeviceType(char* buffer, std::size_t size);

// The running kernel's "major.minor.patch" (at most 9 characters), or "Unknown"; returns
// the text's length.
std::size_t GetOSVersion(char* buffer, std::size_t size);

// "MC" and the machine's 16-byte id as 32 upper-case hexadecimal digits. False, with the
// buffer untouched, when buffer is null, size is below 35 or no id can be had.
bool GetClientId(char* buffer, std::size_t size);

// No operator is known on this platform: writes "Unknown" (when size allows) and returns
// false, so the caller uses its own operator text.
bool GetOperatorName(char* buffer, std::size_t size);

namespace platforminfo {

using MachineId = std::array<uint8_t, 16>;

inline constexpr std::size_t kClientIdLength = 34;

// Where the client id comes from. The machine id file is read first; when it holds no id,
// an id is drawn at random once and kept in the fallback file (owner-only permissions),
// so that the client id stays the same from run to run.
struct ClientIdSources {
    std::filesystem::path machineIdFile;
    std::filesystem::path fallbackFile;
};

// /etc/machine-id, and "quorvane/client-id" under the XDG config folder.
[[nodiscard]] ClientIdSources DefaultClientIdSources();

// 32 hexadecimal digits at the start of the file, then only blanks; nullopt otherwise.
[[nodiscard]] std::optional<MachineId> ReadMachineId(const std::filesystem::path& file);

// The machine id, else the stored fallback id, else a new random id stored in the
// fallback file; nullopt when none can be read or stored.
[[nodiscard]] std::optional<MachineId> ObtainMachineId(const ClientIdSources& sources);

[[nodiscard]] std::string FormatClientId(const MachineId& id);

// GetClientId over the given sources.
bool GetClientIdFrom(const ClientIdSources& sources, char* buffer, std::size_t size);

// The two version texts joined by one space, trimmed of blanks and line breaks at the two
// ends only.
[[nodiscard]] std::string JoinClientVersion(std::string_view version, std::string_view type);

// "major.minor.patch" of a kernel release text such as "6.1.0-18-amd64", cut to 9
// characters; "Unknown" when the text does not start with three numbers.
[[nodiscard]] std::string OSVersionFromRelease(std::string_view release);

// Copies text into buffer, cut short to fit with its terminator; returns the text's length.
std::size_t CopyText(std::string_view text, char* buffer, std::size_t size);

} // namespace platforminfo
