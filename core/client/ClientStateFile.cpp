/*
 * Turns a client state into one flat run of bytes and back, and moves such bytes to and from disk.
 * Encode and Decode, with its helper decodeLists, must keep the same order of fields, so a change
 * on one side needs its match on the other. Reader holds the one offset that all decoding moves
 * forward, and the first read that fails ends the decoding with no state at all. WriteFile and
 * TakeFile do not look at the bytes, so a caller has to pair them with Encode and Decode.
 */
#include "core/client/ClientStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace clientstate {
namespace {

// Stands where the next contact or group id would be. A record written with this id would end its
// list early and shift everything read after it.
constexpr std::uint64_t kEndMarker = ~std::uint64_t{0};

template <typename T>
void appendRaw(std::string& out, T value) {
    char bytes[sizeof(T)] = {};
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The length goes first as four bytes, so "ab" takes six bytes and an empty block four.
void appendBlock(std::string& out, std::string_view bytes) {
    appendRaw(out, static_cast<std::int32_t>(bytes.size()));
    out.append(bytes);
}

void appendContact(std::string& out, const ContactRecord& contact) {
    appendRaw(out, contact.id);
    appendBlock(out, contact.entries);
}

// Reads forward through the bytes; every read checks what remains first.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    [[nodiscard]] bool AtEnd() const { return offset_ == bytes_.size(); }
    [[nodiscard]] std::size_t Remaining() const { return bytes_.size() - offset_; }

    template <typename T>
    [[nodiscard]] bool Raw(T& value) {
        if (Remaining() < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
        offset_ += sizeof(T);
        return true;
    }
    // Leaves the offset alone, because the bytes that ListEnds looks at may turn out to be the
    // start of a record.
    template <typename T>
    [[nodiscard]] bool PeekRaw(T& value) const {
        if (Remaining() < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + offset_, sizeof(T));
        return true;
    }

    // A 32-bit length and that many bytes.
    [[nodiscard]] bool Block(std::string& out) {
        std::int32_t length = 0;
        // Raw has already moved past the length when Remaining is compared, so a length of 5 with
        // 4 bytes behind it fails. The sign is tested before the cast, which would turn -1 into a
        // huge size.
        if (!Raw(length) || length < 0 || static_cast<std::size_t>(length) > Remaining()) {
            return false;
        }
        out.assign(bytes_.data() + offset_, static_cast<std::size_t>(length));
        offset_ += static_cast<std::size_t>(length);
        return true;
    }

    [[nodiscard]] bool Contact(ContactRecord& contact) {
        return Raw(contact.id) && Block(contact.entries);
    }

    // True at the end of the bytes or at an end marker, which is then consumed.
    [[nodiscard]] bool ListEnds() {
        std::uint64_t marker = 0;
        // Nothing is consumed here, so when the bytes stop after the contacts, the group list ends
        // at once too.
        if (AtEnd()) {
            return true;
        }
        // With one to seven bytes left the peek fails and the list goes on; the record read that
        // follows then fails, since even the smallest record takes twelve bytes.
        if (PeekRaw(marker) && marker == kEndMarker) {
            offset_ += sizeof(marker);
            return true;
        }
        return false;
    }

private:
    std::string_view bytes_;
    std::size_t offset_ = 0;
};

bool decodeLists(Reader& reader, ClientState& state) {
    while (!reader.ListEnds()) {
        ContactRecord contact;
        if (!reader.Contact(contact)) {
            return false;
        }
        state.contacts.push_back(std::move(contact));
    }
    while (!reader.ListEnds()) {
        GroupBlock group;
        if (!reader.Raw(group.id) || !reader.Block(group.map)) {
            return false;
        }
        state.groups.push_back(std::move(group));
    }
    // Bytes that stop after the groups still make a whole state, with the miscellaneous block and
    // the requests left empty.
    if (reader.AtEnd()) {
        return true;
    }
    if (!reader.Block(state.misc)) {
        return false;
    }
    // The requests' marker is seen where a block's length would be, as the length -1.
    while (!reader.ListEnds()) {
        RequestRecord request;
        if (!reader.Block(request.map) || !reader.Contact(request.contact)) {
            return false;
        }
        state.requests.push_back(std::move(request));
    }
    return true;
}

} // namespace

// An empty state still gives 33 bytes: 1 for the format, 4 for each of the two empty blocks and 8
// for each of the three markers.
std::string Encode(const ClientState& state) {
    std::string out;
    out.push_back(static_cast<char>(kFormat));
    appendBlock(out, state.session);
    for (const ContactRecord& contact : state.contacts) {
        if (contact.id != kEndMarker) {
            appendContact(out, contact);
        }
    }
    appendRaw(out, kEndMarker);
    for (const GroupBlock& group : state.groups) {
        if (group.id != kEndMarker) {
            appendRaw(out, group.id);
            appendBlock(out, group.map);
        }
    }
    appendRaw(out, kEndMarker);
    appendBlock(out, state.misc);
    for (const RequestRecord& request : state.requests) {
        if (request.contact.id != kEndMarker) {
            appendBlock(out, request.map);
            appendContact(out, request.contact);
        }
    }
    appendRaw(out, kEndMarker);
    return out;
}

std::optional<ClientState> Decode(std::string_view bytes) {
    Reader reader(bytes);
    std::uint8_t format = 0;
    if (!reader.Raw(format) || format != kFormat) {
        return std::nullopt;
    }
    ClientState state;
    if (!reader.Block(state.session) || !decodeLists(reader, state)) {
        return std::nullopt;
    }
    return state;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The snapshot holds the session's keys: an older file may have been readable by others.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t written = 0;
    // One write may take fewer bytes than asked, so the loop continues from where it stopped. An
    // interrupted call is repeated; a result of 0 counts as failure, or the loop could spin
    // forever.
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // The close stands on the left so that it runs even after a failed write, and its own error
    // also makes the result false.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

std::optional<std::string> TakeFile(const std::string& path) {
    const std::string temporary = path + kTemporarySuffix;
    ::unlink(temporary.c_str());
    // From here on the original path is gone, so a snapshot that fails to read or decode is not
    // met again on the next start.
    if (::rename(path.c_str(), temporary.c_str()) != 0) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        struct stat info {};
        // The size is checked before the buffer is allocated, and its sign before the cast to
        // unsigned.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
            static_cast<std::uint64_t>(info.st_size) <= kMaxFileSize) {
            std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
            std::size_t got = 0;
            bool ok = true;
            // A read of 0 before the full size means the file became shorter, and gives nothing.
            // An empty file skips the loop and gives an empty string, which Decode refuses.
            while (ok && got < bytes.size()) {
                const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                ok = n > 0;
                got += ok ? static_cast<std::size_t>(n) : 0;
            }
            if (ok) {
                result = std::move(bytes);
            }
        }
        ::close(fd);
    }
    ::unlink(temporary.c_str());
    return result;
}

} // namespace clientstate
