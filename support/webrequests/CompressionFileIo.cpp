/*
 * Moves the bytes of a file-to-file compression or decompression and words each failure for the
 * user. A transfer calls begin, then openSource, then read and write in turn, and last end; the
 * FileTransfer owns both descriptors throughout. The free functions leave the cause of a failure
 * in errno, and the methods from openSource onwards wrap it as the underlying error, while the
 * errors of begin carry text only.
 */
#include "support/webrequests/CompressionFileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace webrequests::fileio {

ScopedFd::~ScopedFd() {
    close();
}

bool ScopedFd::close() {
    if (fd_ < 0) {
        return true;
    }
    // The field is cleared before the system call, so the destructor running after end() finds
    // nothing to close and cannot hit a number the system has since given to another file.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

ScopedFd createOrTruncate(const std::string& path, const std::string& keep) {
    struct stat target {};
    struct stat kept {};
    // Device and inode are compared, not the paths, so a symbolic or hard link to the source also
    // counts as the same file. If either stat fails, as for a destination not made yet, the open
    // goes ahead.
    if (::stat(path.c_str(), &target) == 0 && ::stat(keep.c_str(), &kept) == 0 &&
        target.st_dev == kept.st_dev && target.st_ino == kept.st_ino) {
        errno = EINVAL;
        return ScopedFd();
    }
    return ScopedFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

ScopedFd openForReading(const std::string& path) {
    return ScopedFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A short read is not taken for the end: with size 10, reads of 4 and 6 bytes give 10, while 4 and
// then 0 give 4.
long long readFully(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, buffer + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(filled);
}

// A partial write goes on from where it stopped, and size 0 succeeds without a system call.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(fd, bytes + written, size - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    return true;
}

FileTransfer::FileTransfer(const char* action, std::string sourcePath, std::string destinationPath)
    : action_(action), sourcePath_(std::move(sourcePath)),
      destinationPath_(std::move(destinationPath)) {}

bool FileTransfer::begin(WRError* error) {
    destination_ = createOrTruncate(destinationPath_, sourcePath_);
    if (!destination_.valid()) {
        setError(error, compressionError(action_ + " of " + sourcePath_ +
                                         " failed because we were to create a file at " +
                                         destinationPath_));
        return false;
    }
    if (!fileExists(sourcePath_)) {
        setError(error, compressionError(action_ + " of " + sourcePath_ +
                                         " failed the file does not exist"));
        return false;
    }
    return true;
}

bool FileTransfer::openSource(WRError* error) {
    source_ = openForReading(sourcePath_);
    if (!source_.valid()) {
        setError(error, failure(" failed because we were unable to read from the source data file",
                                errno));
        return false;
    }
    return true;
}

// The buffer's size sets the length of the piece, and the buffer is not shrunk: after a short read
// only the first returned bytes are new.
long long FileTransfer::read(std::vector<std::uint8_t>& buffer, WRError* error) {
    const long long got = readFully(source_.get(), buffer.data(), buffer.size());
    if (got < 0) {
        setError(error, failure(" failed because we were unable to read from the source data file",
                                errno));
    }
    return got;
}

bool FileTransfer::write(const std::vector<std::uint8_t>& bytes, WRError* error) {
    if (!writeAll(destination_.get(), bytes.data(), bytes.size())) {
        setError(error, failure(" failed because we were unable to write to the destination data "
                                "file at " +
                                    destinationPath_,
                                errno));
        return false;
    }
    return true;
}

// Needs to run before success is reported, because the destructor also closes the file but drops
// the result.
bool FileTransfer::end(WRError* error) {
    if (!destination_.close()) {
        setError(error, failure(" failed because we were unable to write to the destination data "
                                "file at " +
                                    destinationPath_,
                                errno));
        return false;
    }
    return true;
}

WRError FileTransfer::failure(const std::string& what, int errnoValue) const {
    return compressionError(action_ + " of " + sourcePath_ + what,
                            std::make_shared<const WRError>(posixError(errnoValue)));
}

} // namespace webrequests::fileio
