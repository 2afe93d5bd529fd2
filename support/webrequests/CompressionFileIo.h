#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Plain descriptor reads and writes for the file-to-file compressors.
namespace webrequests::fileio {

// An open descriptor, closed when the holder goes.
class ScopedFd final {
public:
    explicit ScopedFd(int fd = -1) : fd_(fd) {}
    ~ScopedFd();
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }

    // Closes now; false (errno set) when the system reports a failure, such as a write that
    // could not be completed.
    bool close();

private:
    int fd_ = -1;
};

// Creates the file or empties it; an invalid holder (errno set) on failure. Refused (EINVAL)
// when the file is the one at `keep`: emptying it would lose the data about to be read.
[[nodiscard]] ScopedFd createOrTruncate(const std::string& path, const std::string& keep);

// Opens the file for reading; an invalid holder (errno set) on failure.
[[nodiscard]] ScopedFd openForReading(const std::string& path);

[[nodiscard]] bool fileExists(const std::string& path);

// Reads until the buffer is full or the file ends; the byte count, or -1 with errno set.
[[nodiscard]] long long readFully(int fd, std::uint8_t* buffer, std::size_t size);

// Writes every byte; false with errno set on failure.
[[nodiscard]] bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size);

} // namespace webrequests::fileio
