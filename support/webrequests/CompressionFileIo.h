#pragma once

#include "support/webrequests/CompressionError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Plain descriptor reads and writes for the file-to-file compressors.
namespace webrequests::fileio {

// An open descriptor, closed when the holder goes.
class ScopedFd final {
public:
    explicit ScopedFd(int fd = -1) : fd_(fd) {}
    ~ScopedFd();
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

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

// The two files of a file-to-file compression or decompression, and the failures it reports,
// worded for its action ("Compression", "Decompression").
class FileTransfer final {
public:
    FileTransfer(const char* action, std::string sourcePath, std::string destinationPath);

    // Makes (or empties) the destination and checks that the source exists.
    bool begin(WRError* error);
    // Opens the source for reading.
    bool openSource(WRError* error);
    // The next piece of the source into the buffer; its length, or -1 after reporting.
    long long read(std::vector<std::uint8_t>& buffer, WRError* error);
    bool write(const std::vector<std::uint8_t>& bytes, WRError* error);
    // Closes the destination, reporting a write the system could not complete.
    bool end(WRError* error);

private:
    [[nodiscard]] WRError failure(const std::string& what, int errnoValue) const;

    std::string action_;
    std::string sourcePath_;
    std::string destinationPath_;
    ScopedFd source_;
    ScopedFd destination_;
};

} // namespace webrequests::fileio
