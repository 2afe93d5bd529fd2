#include "core/quorvane/UnwrittenSpill.h"

#include "platform/foundation/Paths.h"
#include "support/logging/VxLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr std::string_view kMagic = "QVUNWRIT";
constexpr std::size_t kHeaderSize = 8 + 4 + 8 + 8;
constexpr std::size_t kWrittenOffset = 8 + 4 + 8;

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

template <typename T>
void put(std::string& out, T value) {
    for (std::size_t n = 0; n < sizeof(T); ++n) {
        out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * n)) & 0xFF));
    }
}

template <typename Length>
void putBytes(std::string& out, std::string_view bytes) {
    put<Length>(out, static_cast<Length>(bytes.size()));
    out.append(bytes);
}

// Reads the fields of one payload, every length checked against what is left.
class Reader final {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    template <typename T>
    bool get(T& value) {
        if (bytes_.size() - at_ < sizeof(T)) {
            return false;
        }
        std::uint64_t read = 0;
        for (std::size_t n = 0; n < sizeof(T); ++n) {
            read |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[at_ + n]))
                    << (8 * n);
        }
        at_ += sizeof(T);
        value = static_cast<T>(read);
        return true;
    }
    template <typename Length>
    bool getBytes(std::string& value) {
        Length length = 0;
        if (!get(length) || bytes_.size() - at_ < length) {
            return false;
        }
        value.assign(bytes_.substr(at_, length));
        at_ += length;
        return true;
    }
    bool getTime(TimeBlob& time) {
        if (bytes_.size() - at_ < time.size()) {
            return false;
        }
        std::memcpy(time.data(), bytes_.data() + at_, time.size());
        at_ += time.size();
        return true;
    }
    [[nodiscard]] bool atEnd() const { return at_ == bytes_.size(); }
    [[nodiscard]] std::size_t offset() const { return at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::uint32_t checksum(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string encodeRow(const HistoryRow& row) {
    std::string out;
    out.reserve(64 + row.conversation.size() + row.type.size() + row.data.size());
    putBytes<std::uint16_t>(out, row.conversation);
    put<std::uint8_t>(out, row.sender ? 1 : 0);
    if (row.sender) {
        putBytes<std::uint16_t>(out, *row.sender);
    }
    out.append(reinterpret_cast<const char*>(row.serverTime.data()), row.serverTime.size());
    out.append(reinterpret_cast<const char*>(row.localTime.data()), row.localTime.size());
    putBytes<std::uint16_t>(out, row.type);
    putBytes<std::uint32_t>(out, row.data);
    put<std::uint8_t>(out, row.unreadAdd);
    return out;
}

std::optional<HistoryRow> decodeRow(std::string_view payload) {
    Reader reader(payload);
    HistoryRow row;
    std::uint8_t hasSender = 0;
    if (!reader.getBytes<std::uint16_t>(row.conversation) || !reader.get(hasSender) ||
        hasSender > 1) {
        return std::nullopt;
    }
    if (hasSender == 1) {
        std::string sender;
        if (!reader.getBytes<std::uint16_t>(sender)) {
            return std::nullopt;
        }
        row.sender = std::move(sender);
    }
    if (!reader.getTime(row.serverTime) || !reader.getTime(row.localTime) ||
        !reader.getBytes<std::uint16_t>(row.type) || !reader.getBytes<std::uint32_t>(row.data) ||
        !reader.get(row.unreadAdd) || !reader.atEnd()) {
        return std::nullopt;
    }
    return row;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::optional<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            VX_LOG(logging::kLogError, "Cannot read %s: %s", path.c_str(), std::strerror(errno));
        }
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// The user's own folder in the temporary folder ("quorvane-<uid>", made 0700); empty when
// it cannot be made, or when what stands there is not a folder that only this user can reach
// (another user may have put it there first).
std::string privateTemporaryFolder() {
    const char* const base = std::getenv("TMPDIR");
    std::string folder = withSlash(base != nullptr && base[0] == '/' ? base : "/tmp") +
                         std::string(platform::Paths::kApplicationName) + "-" +
                         std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
        VX_LOG(logging::kLogError, "Not keeping waiting messages in %s: not a private folder",
               folder.c_str());
        return {};
    }
    return withSlash(std::move(folder));
}

} // namespace

UnwrittenSpill::UnwrittenSpill(std::vector<std::string> folders) {
    for (std::string& folder : folders) {
        if (!folder.empty()) {
            folders_.push_back(withSlash(std::move(folder)));
        }
    }
}

std::vector<std::string> UnwrittenSpill::FoldersFor(const std::string& historyFolder,
                                                    bool programHistory) {
    std::vector<std::string> folders{withSlash(historyFolder)};
    if (programHistory) {
        const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime != nullptr && runtime[0] == '/') {
            folders.push_back(withSlash(runtime) + std::string(platform::Paths::kApplicationName) +
                              "/");
        } else if (std::string temporary = privateTemporaryFolder(); !temporary.empty()) {
            // A session without a runtime folder (a console, a container) still has one
            // place off the history's disk.
            folders.push_back(std::move(temporary));
        }
    }
    return folders;
}

std::string UnwrittenSpill::PathIn(const std::string& folder) const {
    return folder + kFileName;
}

std::string UnwrittenSpill::Encode(std::uint64_t generation, const std::vector<HistoryRow>& rows,
                                   std::uint64_t written) {
    std::string out(kMagic);
    put<std::uint32_t>(out, kVersion);
    put<std::uint64_t>(out, generation);
    put<std::uint64_t>(out, written);
    for (const HistoryRow& row : rows) {
        const std::string payload = encodeRow(row);
        put<std::uint32_t>(out, static_cast<std::uint32_t>(payload.size()));
        put<std::uint32_t>(out, checksum(payload));
        out.append(payload);
    }
    return out;
}

std::optional<UnwrittenSpill::Contents> UnwrittenSpill::Decode(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    Reader header(bytes.substr(kMagic.size(), kHeaderSize - kMagic.size()));
    std::uint32_t version = 0;
    Contents contents;
    std::uint64_t written = 0;
    if (!header.get(version) || version != kVersion || !header.get(contents.generation) ||
        !header.get(written)) {
        return std::nullopt;
    }
    std::string_view rest = bytes.substr(kHeaderSize);
    while (!rest.empty()) {
        Reader frame(rest);
        std::uint32_t length = 0;
        std::uint32_t sum = 0;
        if (!frame.get(length) || !frame.get(sum) || rest.size() - frame.offset() < length) {
            contents.damaged = true;
            break;
        }
        const std::string_view payload = rest.substr(frame.offset(), length);
        std::optional<HistoryRow> row;
        if (checksum(payload) == sum) {
            row = decodeRow(payload);
        }
        if (!row) {
            contents.damaged = true;
            break;
        }
        if (written > 0) {
            --written;
        } else {
            contents.rows.push_back(std::move(*row));
        }
        rest.remove_prefix(frame.offset() + length);
    }
    return contents;
}

UnwrittenSpill::Contents UnwrittenSpill::Load() {
    Contents newest;
    for (const std::string& folder : folders_) {
        const std::optional<std::string> bytes = readFile(PathIn(folder));
        if (!bytes) {
            continue;
        }
        std::optional<Contents> contents = Decode(*bytes);
        if (!contents) {
            VX_LOG(logging::kLogError, "%s is not a list of unwritten messages; it is left alone",
                   PathIn(folder).c_str());
            continue;
        }
        if (contents->damaged) {
            VX_LOG(logging::kLogError,
                   "%s ends in a damaged record; the %zu messages before it are read",
                   PathIn(folder).c_str(), contents->rows.size());
        }
        generation_ = std::max(generation_, contents->generation);
        if (holder_.empty() || contents->generation > newest.generation) {
            newest = std::move(*contents);
            holder_ = folder;
        }
    }
    // Marked in place from here on only in a file written by this run.
    written_ = std::numeric_limits<std::uint64_t>::max();
    return newest;
}

bool UnwrittenSpill::MarkWritten(std::uint64_t n) {
    if (holder_.empty() || written_ == std::numeric_limits<std::uint64_t>::max()) {
        return false;
    }
    const std::string path = PathIn(holder_);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string bytes;
    put<std::uint64_t>(bytes, written_ + n);
    const bool marked = ::pwrite(fd, bytes.data(), bytes.size(), kWrittenOffset) ==
                            static_cast<ssize_t>(bytes.size()) &&
                        ::fsync(fd) == 0;
    ::close(fd);
    if (!marked) {
        VX_LOG(logging::kLogError, "Cannot mark the written messages in %s: %s", path.c_str(),
               std::strerror(errno));
        return false;
    }
    written_ += n;
    return true;
}

bool UnwrittenSpill::Save(const std::vector<HistoryRow>& rows) {
    if (rows.empty()) {
        RemoveAllBut({});
        holder_.clear();
        return true;
    }
    const std::string bytes = Encode(++generation_, rows);
    for (const std::string& folder : folders_) {
        if (WriteIn(folder, bytes)) {
            if (holder_ != folder) {
                VX_LOG(logging::kLogInfo, "Messages waiting for the history are kept in %s",
                       PathIn(folder).c_str());
            }
            holder_ = folder;
            written_ = 0;
            RemoveAllBut(folder);
            return true;
        }
    }
    VX_LOG(logging::kLogError,
           "%zu messages waiting for the history could not be kept in any "
           "folder; they are lost if the program ends before the history takes them",
           rows.size());
    return false;
}

bool UnwrittenSpill::WriteIn(const std::string& folder, const std::string& bytes) {
    if (!platform::Paths::MakeFolder(folder)) {
        return false;
    }
    const std::string path = PathIn(folder);
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        VX_LOG(logging::kLogError, "Cannot write %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        // The rename itself is on the disk only once the folder is.
        syncFolder(folder);
        return true;
    }
    VX_LOG(logging::kLogError, "Cannot write %s: %s", temporary.c_str(),
           std::strerror(written ? errno : error));
    ::unlink(temporary.c_str());
    return false;
}

void UnwrittenSpill::RemoveAllBut(const std::string& keep) {
    for (const std::string& folder : folders_) {
        if (folder == keep) {
            continue;
        }
        const std::string path = PathIn(folder);
        if (::unlink(path.c_str()) == 0) {
            syncFolder(folder);
        } else if (errno != ENOENT) {
            VX_LOG(logging::kLogError, "Cannot delete %s: %s", path.c_str(), std::strerror(errno));
        }
    }
}
