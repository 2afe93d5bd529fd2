/*
 * Answers questions about the client and its machine as text in caller-supplied buffers: version,
 * device type, system version and a client id. The global functions at the end build the text with
 * the platforminfo helpers and mostly hand it to CopyText, which cuts it to fit. The client id
 * comes from the system's machine id file, or else from a fallback file that is created with a
 * random id on first need, so that later calls find the same id again.
 */
#include "core/libcommon/PlatformInfo.h"

#include "core/libcommon/StringUtils.h"
#include "platform/foundation/Paths.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifndef QV_CLIENT_VERSION
#error "QV_CLIENT_VERSION must be defined by the build"
#endif
#ifndef QV_VERSION_TYPE
#error "QV_VERSION_TYPE must be defined by the build"
#endif

namespace platforminfo {

namespace {

// The server and the product requests know this client by this text; keep it.
constexpr std::string_view kDeviceType = "Apple/Intel";
constexpr std::string_view kUnknown = "Unknown";
// The texts are held in buffers of this size: at most 9 characters.
constexpr std::size_t kOSVersionBuffer = 10;

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Accepts 32 hexadecimal digits followed by nothing but white space, such as the newline that ends
// an id file. Leading space or a 33rd digit makes the text invalid.
std::optional<MachineId> parseMachineId(std::string_view text) {
    constexpr std::size_t kDigits = 32;
    if (text.size() < kDigits) {
        return std::nullopt;
    }
    MachineId id{};
    for (std::size_t n = 0; n < id.size(); ++n) {
        const int high = fwk::HexDigitValue(text[2 * n]);
        const int low = fwk::HexDigitValue(text[2 * n + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        id[n] = uint8_t(high << 4 | low);
    }
    for (const char c : text.substr(kDigits)) {
        if (!isTrimmed(c)) {
            return std::nullopt;
        }
    }
    return id;
}

std::string toLowerHex(const MachineId& id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : id) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

// write may take only part of the text, so the loop drops what was taken and goes on; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(std::size_t(written));
    }
    return true;
}

// Stores a new random id unless another process got there first; either way the stored id
// is the answer. The file appears whole or not at all: it is written under a private name
// and linked into place, which fails when a file is already there.
std::optional<MachineId> createFallbackId(const std::filesystem::path& file) {
    // The error is not examined: if the folder is still missing, the open below fails and the
    // result is no id.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);

    MachineId id{};
    std::random_device random;
    // Each random word fills four bytes, so the id's size must be a multiple of four.
    for (std::size_t n = 0; n < id.size(); n += 4) {
        const uint32_t word = random();
        for (std::size_t k = 0; k < 4; ++k) {
            id[n + k] = uint8_t(word >> (8 * k));
        }
    }

    // The temporary file sits beside the final one because link and rename work only within one
    // file system. The process id keeps two processes from writing to the same name.
    std::filesystem::path temporary = file;
    temporary += ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    // fsync comes before the link so that the final name does not appear ahead of the contents on
    // disk.
    const bool written = writeAll(fd, toLowerHex(id) + "\n") && ::fsync(fd) == 0;
    ::close(fd);
    // When link fails but a valid id can be read, another process was first and its id stays. The
    // rename is left for a damaged file, or for a file system that has no hard links.
    if (written && ::link(temporary.c_str(), file.c_str()) != 0 && !ReadMachineId(file)) {
        // A damaged id file would keep the client without an id for good: replace it.
        (void)::rename(temporary.c_str(), file.c_str());
    }
    ::unlink(temporary.c_str());
    // Reads the file back instead of returning id, which may have lost to another process's.
    return ReadMachineId(file);
}

} // namespace

ClientIdSources DefaultClientIdSources() {
    ClientIdSources sources;
    sources.machineIdFile = "/etc/machine-id";
    sources.fallbackFile =
        std::filesystem::path(platform::Paths::Folder(platform::Paths::Kind::Config)) / "client-id";
    return sources;
}

std::optional<MachineId> ReadMachineId(const std::filesystem::path& file) {
    if (file.empty()) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // An id file is 33 bytes; anything much longer is not one.
    char text[64] = {};
    // A file shorter than the buffer puts the stream in a failed state, yet gcount still tells how
    // many bytes arrived, so the state is not checked.
    in.read(text, sizeof text);
    return parseMachineId(std::string_view(text, std::size_t(in.gcount())));
}

std::optional<MachineId> ObtainMachineId(const ClientIdSources& sources) {
    if (auto id = ReadMachineId(sources.machineIdFile)) {
        return id;
    }
    if (sources.fallbackFile.empty()) {
        return std::nullopt;
    }
    if (auto id = ReadMachineId(sources.fallbackFile)) {
        return id;
    }
    return createFallbackId(sources.fallbackFile);
}

std::string FormatClientId(const MachineId& id) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "MC";
    for (const uint8_t byte : id) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

bool GetClientIdFrom(const ClientIdSources& sources, char* buffer, std::size_t size) {
    // Checked first, so that a call with a buffer too small does not create the fallback file.
    if (buffer == nullptr || size < kClientIdLength + 1) {
        return false;
    }
    const std::optional<MachineId> id = ObtainMachineId(sources);
    if (!id) {
        return false;
    }
    CopyText(FormatClientId(*id), buffer, size);
    return true;
}

std::string JoinClientVersion(std::string_view version, std::string_view type) {
    std::string text;
    text.reserve(version.size() + 1 + type.size());
    text.append(version);
    text += ' ';
    text.append(type);
    // Trimming the joined text also removes the separating space when one part is empty: "5.1" and
    // "" give "5.1". If all of it is blank, first reaches the end and the result is empty.
    std::size_t first = 0;
    while (first < text.size() && isTrimmed(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && isTrimmed(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// Keeps the three leading numbers and ignores what follows: "6.8.0-45-generic" gives "6.8.0",
// while "6.8" gives "Unknown" for want of a third.
std::string OSVersionFromRelease(std::string_view release) {
    int numbers[3] = {};
    const char* at = release.data();
    const char* const end = release.data() + release.size();
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (at == end || *at != '.') {
                return std::string(kUnknown);
            }
            ++at;
        }
        // from_chars would accept a minus sign, so a digit is required first. A number too large
        // for int fails in from_chars below.
        if (at == end || *at < '0' || *at > '9') {
            return std::string(kUnknown);
        }
        const auto [next, error] = std::from_chars(at, end, numbers[n]);
        if (error != std::errc()) {
            return std::string(kUnknown);
        }
        at = next;
    }
    char text[kOSVersionBuffer] = {};
    const int length =
        std::snprintf(text, sizeof text, "%i.%i.%i", numbers[0], numbers[1], numbers[2]);
    // Only a negative length is an error. A longer text is cut to 9 characters: "5.10.12345"
    // becomes "5.10.1234".
    if (length < 0) {
        return std::string(kUnknown);
    }
    return std::string(text);
}

// Returns the full length even when the copy is cut, so a result of size or more means truncation:
// "Unknown" with size 4 stores "Unk" and returns 7. A null buffer or zero size just asks for the
// length.
std::size_t CopyText(std::string_view text, char* buffer, std::size_t size) {
    if (buffer != nullptr && size != 0) {
        const std::size_t count = text.size() < size ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    return text.size();
}

} // namespace platforminfo

std::size_t GetClientVersion(char* buffer, std::size_t size) {
    return platforminfo::CopyText(
        platforminfo::JoinClientVersion(QV_CLIENT_VERSION, QV_VERSION_TYPE), buffer, size);
}

std::size_t GetDeviceType(char* buffer, std::size_t size) {
    return platforminfo::CopyText(platforminfo::kDeviceType, buffer, size);
}

std::size_t GetOSVersion(char* buffer, std::size_t size) {
    utsname name{};
    const std::string text = ::uname(&name) == 0 ? platforminfo::OSVersionFromRelease(name.release)
                                                 : std::string(platforminfo::kUnknown);
    return platforminfo::CopyText(text, buffer, size);
}

bool GetClientId(char* buffer, std::size_t size) {
    return platforminfo::GetClientIdFrom(platforminfo::DefaultClientIdSources(), buffer, size);
}

// Reports failure in all cases, but still fills a given buffer with "Unknown".
bool GetOperatorName(char* buffer, std::size_t size) {
    if (buffer != nullptr) {
        platforminfo::CopyText(platforminfo::kUnknown, buffer, size);
    }
    return false;
}
