/*
 * Keeps rows that wait for the history in a binary file: a header holding a generation and a count
 * of rows already written, then records with a length and a CRC-32 each. Load settles on the
 * readable file with the highest generation and sets holder_, written_, size_ and generation_, on
 * which the later calls build. Append adds records at size_, MarkWritten raises the count in the
 * header, and Save replaces the whole file through a temporary name and a rename. An empty
 * holder_.folder means that no file is in use. Nothing here takes a lock, so calls on one object
 * must not overlap.
 */
#include "core/quorvane/UnwrittenSpill.h"

#include "platform/foundation/Paths.h"
#include "support/logging/VxLog.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
// The magic takes bytes 0 to 7, the format number 8 to 11, the generation 12 to 19 and the written
// count 20 to 27; the first record starts at 28. Encode, Decode and MarkWritten all depend on this
// layout.
constexpr std::size_t kHeaderSize = 8 + 4 + 8 + 8;
// MarkWritten overwrites the eight bytes here in place, so this must stay equal to the size of the
// fields that Encode puts before the count.
constexpr std::size_t kWrittenOffset = 8 + 4 + 8;

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder.push_back('/');
    }
    return folder;
}

// Puts the lowest byte first whatever the byte order of the machine: the 32-bit value 0x01020304
// goes out as 04 03 02 01. Reader::get puts it together the same way.
template <typename T>
void put(std::string& out, T value) {
    for (std::size_t n = 0; n < sizeof(T); ++n) {
        out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * n)) & 0xFF));
    }
}

// The length goes first, in the width of Length, so getBytes must be called with the same Length
// to read the field back.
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
        // at_ moves only after a check like this one, so it never passes the size and the
        // subtraction cannot wrap round. A failed get leaves both the value and the position as
        // they were.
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
        // The length itself may have been read when the bytes behind it turn out to be too few;
        // at_ then stands after the length, so a Reader is of no more use once a call has failed.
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
    // decodeRow asks this last, so that a payload with bytes left over is refused, not half
    // understood.
    [[nodiscard]] bool atEnd() const { return at_ == bytes_.size(); }
    // Decode uses this as the size of the record's frame: 8 once the length and the checksum are
    // read.
    [[nodiscard]] std::size_t offset() const { return at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::uint32_t checksum(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The order and the widths of the fields are the file format: decodeRow reads them back in just
// this order, so a change here needs the same change there, and another kVersion to keep files in
// the old layout from being misread.
std::string encodeRow(const HistoryRow& row) {
    std::string out;
    out.reserve(64 + row.conversation.size() + row.type.size() + row.data.size());
    putBytes<std::uint16_t>(out, row.conversation);
    // The flag keeps a row without a sender apart from one whose sender is an empty string.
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

// Gives a row only when every field fits and the payload ends exactly after the last one; Decode
// treats an empty result as damage.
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

// Goes on after a short write from where it stopped, and tries again when a signal interrupts it.
// On false, errno still holds the reason, which the callers save before their next system call.
// Part of the bytes may be in the file by then.
bool writeAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

// Without its closing "/": a closing "/" would have open() follow a link in the last place.
std::string withoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// The folder, opened to reach the file through it; -1 when it is missing, or is not a folder
// of this user's that only this user can reach (a link, another owner, open to others).
int openFolder(const std::string& folder, bool make) {
    if (make && !platform::Paths::MakeFolder(folder)) {
        return -1;
    }
    // O_NOFOLLOW guards only the last part of the path, so the closing slash has to go first.
    const std::string path = withoutSlash(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A folder that does not exist is an ordinary case when places are only looked through, so
        // it is not logged.
        if (errno != ENOENT) {
            VX_LOG(logging::kLogError, "Not keeping waiting messages in %s: %s", path.c_str(),
                   std::strerror(errno));
        }
        return -1;
    }
    // The checks look at the opened descriptor, not at the path again, so what is checked is the
    // same folder that the callers then use with openat, renameat and unlinkat.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        VX_LOG(logging::kLogError, "Not keeping waiting messages in %s: not a private folder",
               path.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

// The file in the open folder; -1 when it is missing, or is not a regular file of this
// user's, with one name, that only this user can reach. Never follows a link, never waits
// on a pipe.
int openFile(int folder, const std::string& name, int flags, const std::string& shown) {
    // The mode 0600 counts only when a file is created; the callers here open existing files, and
    // WriteIn creates its own.
    const int fd = ::openat(folder, name.c_str(),
                            flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != ENOENT) {
            VX_LOG(logging::kLogError, "Cannot open %s: %s", shown.c_str(), std::strerror(errno));
        }
        return -1;
    }
    // As in openFolder, the open descriptor is what gets checked. The mask 077 covers all rights
    // of the group and of others: 0600 passes, 0640 does not. A second hard link would let a write
    // here change a file known by another name too.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0 || status.st_nlink != 1) {
        VX_LOG(logging::kLogError, "%s is not a private file of this user's; it is left alone",
               shown.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

// At most `most` bytes from the start of the file.
std::optional<std::string> readAtMost(int fd, std::uint64_t most) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < most) {
        // Never asks for more than is still allowed: with a limit of 100000 and a full first read
        // of 65536 bytes, the second asks for 34464.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, most - bytes.size()));
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// The device of the folder, or of the nearest folder above it that exists; empty when none
// can be read or it is a file system that lives in memory (gone at a restart).
std::optional<dev_t> lastingDevice(std::string folder) {
    folder = withoutSlash(std::move(folder));
    // Climbs one folder at a time until stat succeeds: "/a/b/c" is followed by "/a/b", "/a" and
    // then "/". A relative path without a slash left, or a failure at "/" itself, ends the search
    // with no device.
    for (;;) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0) {
            struct statfs system {};
            if (::statfs(folder.c_str(), &system) != 0 || system.f_type == TMPFS_MAGIC ||
                system.f_type == RAMFS_MAGIC) {
                return std::nullopt;
            }
            return status.st_dev;
        }
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder.size() <= 1) {
            return std::nullopt;
        }
        // A slash at position 0 is the root itself; cutting there would leave an empty path.
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
}

// Always 16 digits, the lowest four bits last: 0x1f becomes "000000000000001f". The fixed width
// keeps the file names equally long.
std::string hex64(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (std::size_t n = 0; n < 16; ++n) {
        out[15 - n] = kDigits[(value >> (4 * n)) & 0xF];
    }
    return out;
}

} // namespace

// Drops places without a folder or a name, so an empty folder in holder_ can stand for no file at
// all. The closing slash lets the other methods join folder and name directly.
UnwrittenSpill::UnwrittenSpill(std::vector<Place> places, std::uint64_t maxSize)
    : maxSize_(maxSize) {
    for (Place& place : places) {
        if (!place.folder.empty() && !place.name.empty()) {
            place.folder = withSlash(std::move(place.folder));
            places_.push_back(std::move(place));
        }
    }
}

std::string UnwrittenSpill::NameFor(const std::string& historyFolder) {
    std::string path = withoutSlash(historyFolder);
    // Links are resolved first, so that two paths to the same folder give one name. When the
    // folder cannot be resolved, the path is hashed as it was given.
    if (char* const real = ::realpath(path.c_str(), nullptr); real != nullptr) {
        path = real;
        std::free(real);
    }
    // FNV-1a: the same path gives the same name in every run.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : path) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ULL;
    }
    return "conversations-" + hex64(hash) + ".unwritten";
}

std::string UnwrittenSpill::NameForId(const std::string& historyId) {
    return "conversations-" + historyId + ".unwritten";
}

// The order is a preference: Save takes the first place that accepts the file, so the history's
// own folder comes before the others.
std::vector<UnwrittenSpill::Place> UnwrittenSpill::PlacesFor(const std::string& historyFolder,
                                                             bool programHistory,
                                                             const std::string& historyId) {
    std::vector<Place> places{Place(withSlash(historyFolder))};
    if (!programHistory) {
        return places;
    }
    // Empty when the history lives in memory or no device is found; a folder with a lasting device
    // then counts as a different disk in the test below.
    const std::optional<dev_t> history = lastingDevice(historyFolder);
    for (const platform::Paths::Kind kind :
         {platform::Paths::Kind::State, platform::Paths::Kind::Cache}) {
        const std::string folder = platform::Paths::Folder(kind);
        const std::optional<dev_t> device = lastingDevice(folder);
        // On the history's own disk it would fill up with it.
        if (device && device != history) {
            const std::string byPath = NameFor(historyFolder);
            if (historyId.empty()) {
                places.emplace_back(folder, byPath);
            } else {
                // Named by the history's id, the file follows the folder when it moves; the
                // name of an earlier version (its path) is read and then removed.
                places.emplace_back(folder, NameForId(historyId));
                places.emplace_back(folder, byPath);
            }
            // One folder on another disk is enough: the cache folder is considered only when the
            // state folder did not qualify.
            break;
        }
    }
    return places;
}

std::vector<UnwrittenSpill::Place> UnwrittenSpill::PreviousPlaces() {
    std::vector<Place> places;
    const std::string application(platform::Paths::kApplicationName);
    // A relative value is ignored, since it would depend on the current directory.
    if (const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        places.emplace_back(withSlash(runtime) + application + "/");
    }
    // When TMPDIR is unset or relative, /tmp is used; for user 1000 the folder is then "/tmp/",
    // the application's name and "-1000/".
    const char* const temporary = std::getenv("TMPDIR");
    places.emplace_back(
        withSlash(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") + application +
        "-" + std::to_string(::getuid()) + "/");
    return places;
}

// Each record is the payload's length, its checksum and the payload, so a payload of 100 bytes
// takes 108. Append writes the same bytes behind the existing ones that Encode would have put
// there.
std::string UnwrittenSpill::EncodeRecords(const std::vector<HistoryRow>& rows) {
    std::string out;
    for (const HistoryRow& row : rows) {
        const std::string payload = encodeRow(row);
        put<std::uint32_t>(out, static_cast<std::uint32_t>(payload.size()));
        put<std::uint32_t>(out, checksum(payload));
        out.append(payload);
    }
    return out;
}

std::string UnwrittenSpill::Encode(std::uint64_t generation, const std::vector<HistoryRow>& rows,
                                   std::uint64_t written) {
    std::string out(kMagic);
    put<std::uint32_t>(out, kVersion);
    put<std::uint64_t>(out, generation);
    put<std::uint64_t>(out, written);
    out.append(EncodeRecords(rows));
    return out;
}

// Empty only when the header is not one of this format. Damage further on still gives the rows
// before it, with damaged set, since a record cut short must not cost the whole ones.
std::optional<UnwrittenSpill::Contents> UnwrittenSpill::Decode(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
        return std::nullopt;
    }
    Reader header(bytes.substr(kMagic.size(), kHeaderSize - kMagic.size()));
    std::uint32_t version = 0;
    Contents contents;
    if (!header.get(version) || version != kVersion || !header.get(contents.generation) ||
        !header.get(contents.written)) {
        return std::nullopt;
    }
    std::uint64_t written = contents.written;
    std::string_view rest = bytes.substr(kHeaderSize);
    // The end moves past each good record only, so it is the place where Append may write: after a
    // first record of 108 bytes it is 28 + 108 = 136.
    contents.end = kHeaderSize;
    while (!rest.empty()) {
        Reader frame(rest);
        std::uint32_t length = 0;
        std::uint32_t sum = 0;
        // The length comes from the file, so it is compared with the bytes left before it is used
        // to cut out the payload.
        if (!frame.get(length) || !frame.get(sum) || rest.size() - frame.offset() < length) {
            contents.damaged = true;
            break;
        }
        const std::string_view payload = rest.substr(frame.offset(), length);
        std::optional<HistoryRow> row;
        // The checksum alone is not enough: eight zero bytes read as an empty payload with a
        // matching CRC-32 of 0, and decodeRow is what refuses them.
        if (checksum(payload) == sum) {
            row = decodeRow(payload);
        }
        if (!row) {
            contents.damaged = true;
            // Where the next record starts is known only through this one, so nothing after the
            // first bad record can be read.
            break;
        }
        // Records that the history has taken are checked like the others but not returned: with
        // three records and a count of 1, the last two come back. A count larger than the number
        // of records gives no rows.
        if (written > 0) {
            --written;
        } else {
            contents.rows.push_back(std::move(*row));
        }
        rest.remove_prefix(frame.offset() + length);
        contents.end += frame.offset() + length;
    }
    return contents;
}

// Looks at every place, since a run that stopped between writing a new file and deleting the older
// ones leaves several. A place that cannot be read is passed over.
UnwrittenSpill::Contents UnwrittenSpill::Load() {
    Contents newest;
    holder_ = Place(std::string());
    for (const Place& place : places_) {
        const std::string path = place.folder + place.name;
        const int folder = openFolder(place.folder, false);
        if (folder < 0) {
            continue;
        }
        const int fd = openFile(folder, place.name, O_RDONLY, path);
        ::close(folder);
        if (fd < 0) {
            continue;
        }
        const std::optional<std::string> bytes = readAtMost(fd, maxSize_);
        struct stat status {};
        const bool cut =
            ::fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) > maxSize_;
        ::close(fd);
        if (!bytes) {
            VX_LOG(logging::kLogError, "Cannot read %s", path.c_str());
            continue;
        }
        std::optional<Contents> contents = Decode(*bytes);
        if (!contents) {
            VX_LOG(logging::kLogError, "%s is not a list of unwritten messages; it is left alone",
                   path.c_str());
            continue;
        }
        if (cut) {
            VX_LOG(logging::kLogError, "%s is larger than %llu bytes; what follows is not read",
                   path.c_str(), static_cast<unsigned long long>(maxSize_));
            // The limit may fall exactly between two records, where Decode would see nothing
            // wrong, so the cut is marked here.
            contents->damaged = true;
        }
        if (contents->damaged) {
            VX_LOG(logging::kLogError,
                   "%s ends in a damaged record; the %zu messages before it are read", path.c_str(),
                   contents->rows.size());
        }
        // Takes the highest generation of all files, not just of the chosen one, so that the next
        // Save outranks each of them.
        generation_ = std::max(generation_, contents->generation);
        // The first file read is taken whatever its generation; a later one must be strictly
        // newer, so on a tie the earlier place wins. With generations 7 and 9 the second is
        // chosen, and the next Save writes 10.
        if (holder_.folder.empty() || contents->generation > newest.generation) {
            newest = std::move(*contents);
            holder_ = place;
        }
    }
    // From here the object describes the chosen file: MarkWritten counts on from written_, and
    // Append writes at size_, over a damaged end if there is one.
    written_ = newest.written;
    size_ = newest.end;
    return newest;
}

// Marks n more rows, counted from the oldest not yet marked, by changing only the header; the
// records stay until the file is replaced or removed. The rows must be lasting in the history
// before this, as Load no longer returns them afterwards.
bool UnwrittenSpill::MarkWritten(std::uint64_t n) {
    if (holder_.folder.empty()) {
        return false;
    }
    const std::string path = holder_.folder + holder_.name;
    const int folder = openFolder(holder_.folder, false);
    const int fd = folder < 0 ? -1 : openFile(folder, holder_.name, O_WRONLY, path);
    if (folder >= 0) {
        ::close(folder);
    }
    if (fd < 0) {
        return false;
    }
    std::string bytes;
    // The file holds the total, not the step: with 2 marked before and n at 3, it stores 5.
    put<std::uint64_t>(bytes, written_ + n);
    const bool marked = writeAllAt(fd, bytes, kWrittenOffset) && ::fdatasync(fd) == 0;
    // Saved before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (!marked) {
        VX_LOG(logging::kLogError, "Cannot mark the written messages in %s: %s", path.c_str(),
               std::strerror(error));
        return false;
    }
    // Moves only on success, so that a second try after a failure writes the same total instead of
    // counting the rows twice.
    written_ += n;
    return true;
}

// Adds the rows behind those in the file without rewriting them. With nothing to add, the result
// only says whether a file is in use.
bool UnwrittenSpill::Append(const std::vector<HistoryRow>& rows) {
    if (rows.empty()) {
        return !holder_.folder.empty();
    }
    if (holder_.folder.empty()) {
        // Without a file, these rows become the whole of a new one.
        return Save(rows);
    }
    const std::string records = EncodeRecords(rows);
    const std::string path = holder_.folder + holder_.name;
    // Load reads no further than maxSize_, so a record beyond it would be lost to the next run.
    if (size_ + records.size() > maxSize_) {
        VX_LOG(logging::kLogError, "%s would grow past %llu bytes", path.c_str(),
               static_cast<unsigned long long>(maxSize_));
        return false;
    }
    const int folder = openFolder(holder_.folder, false);
    const int fd = folder < 0 ? -1 : openFile(folder, holder_.name, O_RDWR, path);
    if (folder >= 0) {
        ::close(folder);
    }
    if (fd < 0) {
        return false;
    }
    // The file is first brought back to size_, the end of the last good record, because Decode
    // stops at a damaged one and would never reach rows added after it. The steps are joined so
    // that the first failure stops the rest, and fdatasync also puts the new file size on the
    // disk.
    struct stat status {};
    // A record cut short by an earlier failure or crash is written over.
    bool appended = ::fstat(fd, &status) == 0 &&
                    (static_cast<std::uint64_t>(status.st_size) == size_ ||
                     ::ftruncate(fd, static_cast<off_t>(size_)) == 0) &&
                    writeAllAt(fd, records, size_) && ::fdatasync(fd) == 0;
    // The ftruncate below may change errno, so the reason for the failure is kept first.
    const int error = errno;
    if (!appended) {
        // What part of the record went in is taken out again; a crash before that leaves a
        // record that fails its check.
        (void)::ftruncate(fd, static_cast<off_t>(size_));
        VX_LOG(logging::kLogError, "Cannot add to %s: %s", path.c_str(), std::strerror(error));
    } else {
        // Moves only once the records are synchronised; after a failure the next Append starts at
        // the same place again.
        size_ += records.size();
    }
    ::close(fd);
    return appended;
}

// The rows must be everything that waits, since the new file takes the place of all others. When
// no place takes it, holder_, written_ and size_ stay as they were and still describe the earlier
// file.
bool UnwrittenSpill::Save(const std::vector<HistoryRow>& rows) {
    if (rows.empty()) {
        Remove();
        return true;
    }
    // The generation rises even when the write then fails; gaps do no harm, as Load only compares
    // which is higher.
    const std::string bytes = Encode(++generation_, rows);
    if (bytes.size() <= maxSize_) {
        for (const Place& place : places_) {
            if (WriteIn(place, bytes)) {
                if (holder_ != place) {
                    VX_LOG(logging::kLogInfo, "Messages waiting for the history are kept in %s%s",
                           place.folder.c_str(), place.name.c_str());
                }
                // The state changes only after WriteIn has succeeded, and it must match the new
                // file, or MarkWritten and Append would work with the numbers of the old one.
                holder_ = place;
                written_ = 0;
                size_ = bytes.size();
                // Done only after the new file is in place: a crash in between leaves two files,
                // and Load picks the new one by its generation. The other order could leave none.
                RemoveAllBut(&place);
                return true;
            }
        }
    }
    VX_LOG(logging::kLogError,
           "%zu messages waiting for the history could not be kept in any "
           "folder; they are lost if the program ends before the history takes them",
           rows.size());
    return false;
}

// The bytes go to a second name and take the real one by a rename, so a reader finds either the
// old file or the complete new one. A failure before the rename leaves the old file untouched.
bool UnwrittenSpill::WriteIn(const Place& place, const std::string& bytes) {
    const int folder = openFolder(place.folder, true);
    if (folder < 0) {
        return false;
    }
    const std::string temporary = place.name + ".new";
    const std::string shown = place.folder + temporary;
    // One left by a run that stopped half-way, or put there by anyone: never written through.
    (void)::unlinkat(folder, temporary.c_str(), 0);
    // O_EXCL makes this fail when the name exists again after the unlink, so the bytes go only
    // into a file created here.
    const int fd = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        VX_LOG(logging::kLogError, "Cannot write %s: %s", shown.c_str(), std::strerror(errno));
        ::close(folder);
        return false;
    }
    // Synchronised before the rename; otherwise a crash could leave the final name on a file whose
    // data never reached the disk.
    bool written = writeAllAt(fd, bytes, 0) && ::fdatasync(fd) == 0;
    const int error = errno;
    // close stands first so that it runs even when the write failed; the other way round, the
    // descriptor would stay open.
    written = ::close(fd) == 0 && written;
    if (written && ::renameat(folder, temporary.c_str(), folder, place.name.c_str()) == 0) {
        // The rename itself is on the disk only once the folder is.
        (void)::fsync(folder);
        ::close(folder);
        return true;
    }
    // If written is still true here, it was the rename that failed and errno tells why; otherwise
    // the error saved after the write applies.
    VX_LOG(logging::kLogError, "Cannot write %s: %s", shown.c_str(),
           std::strerror(written ? errno : error));
    (void)::unlinkat(folder, temporary.c_str(), 0);
    ::close(folder);
    return false;
}

// generation_ is kept, so a file saved later still outranks any that Load has seen. With holder_
// empty, the next Append goes through Save.
void UnwrittenSpill::Remove() {
    RemoveAllBut(nullptr);
    holder_ = Place(std::string());
    written_ = 0;
    size_ = 0;
}

// With a null keep, the file goes from every place. Folders are opened without being made, so
// cleaning up creates nothing.
void UnwrittenSpill::RemoveAllBut(const Place* keep) {
    for (const Place& place : places_) {
        if (keep != nullptr && place == *keep) {
            continue;
        }
        const int folder = openFolder(place.folder, false);
        if (folder < 0) {
            continue;
        }
        // The folder is synchronised after a deletion, since a file that came back after a crash
        // could hand rows the history already has to Load. A file that is not there is the usual
        // case and is not logged.
        if (::unlinkat(folder, place.name.c_str(), 0) == 0) {
            (void)::fsync(folder);
        } else if (errno != ENOENT) {
            VX_LOG(logging::kLogError, "Cannot delete %s%s: %s", place.folder.c_str(),
                   place.name.c_str(), std::strerror(errno));
        }
        ::close(folder);
    }
}
