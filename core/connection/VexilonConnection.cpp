#include "core/connection/VexilonConnection.h"

#include "core/api/ApiMessages.h"
#include "core/connection/WireLimits.h"
#include "platform/dispatch/MainQueue.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vexilon {

namespace {

using Line = fwk::ReceiveBuffer::Line;

// For one receive: opens the client's batch, and on the way out closes it and copies
// whatever is still borrowed from the socket's bytes before the receive returns.
class ReceiveScope {
public:
    ReceiveScope(fwk::ReceiveBuffer& input, const VexilonConnection::ReceiveBatch& batch)
        : input_(input), batch_(batch) {
        if (batch_.open) {
            batch_.open();
        }
    }
    ~ReceiveScope() {
        input_.Keep();
        if (batch_.close) {
            batch_.close();
        }
    }
    ReceiveScope(const ReceiveScope&) = delete;
    ReceiveScope& operator=(const ReceiveScope&) = delete;

private:
    fwk::ReceiveBuffer& input_;
    const VexilonConnection::ReceiveBatch& batch_;
};

// Whether the 14 bytes at name spell "content-length" in any case of its letters: each word
// compared with the letters' lower-case bit set, the hyphens exactly.
bool IsLengthName(const char* name) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, name, 8);
    std::memcpy(&tail, name + 6, 8);
    std::uint64_t headText = 0;
    std::uint64_t tailText = 0;
    std::memcpy(&headText, "content-", 8);
    std::memcpy(&tailText, "t-length", 8);
    // 0x20 on the letters: "content" then '-', and 't', '-', then "length".
    std::uint64_t headLetters = 0;
    std::uint64_t tailLetters = 0;
    std::memcpy(&headLetters, "\x20\x20\x20\x20\x20\x20\x20\x00", 8);
    std::memcpy(&tailLetters, "\x20\x00\x20\x20\x20\x20\x20\x20", 8);
    return (head | headLetters) == headText && (tail | tailLetters) == tailText;
}

// The value's end: before its first carriage return (a line feed cannot occur in a line).
std::string_view CutAtLineBreak(std::string_view value) {
    return value.substr(0, value.find_first_of("\r\n"));
}

} // namespace

VexilonConnection::VexilonConnection() : VexilonConnection(&api::VX_GetNextMessageId) {}

VexilonConnection::VexilonConnection(PacketWriter::MessageIdSource nextMessageId)
    : partial_(kMaxPartialPackets, kMaxPartialBytes, static_cast<std::size_t>(kMaxBodyLength)),
      writer_(std::move(nextMessageId)) {
    // OnDataReceived consumes every receive and keeps what is left before it returns.
    input.SetBorrowing(true);
}

bool VexilonConnection::SendPacket(fwk::VexilonPacket& packet, Salsa20Context* cipher) {
    if (batch_.commit) {
        batch_.commit();
    }
    writer_.Write(packet, cipher, output);
    return FlushOutput();
}

void VexilonConnection::OnConnected() {
    failed_ = false;
    ConnectionEx::OnConnected();
}

void VexilonConnection::OnClosed() {
    ConnectionEx::OnClosed();
    readState = kReadingCommand;
    failed_ = false;
}

void VexilonConnection::OnDataReceived() {
    if (reading_ || restPosted_) {
        // Bytes that arrive while a packet is handled (its handler ran an event loop): they
        // wait for the read under way, so that packets keep their order and the packet being
        // handled is not read over. Those that arrive while the rest of a receive waits for a
        // later turn wait for it too, so that one turn reads no more than its budget. They
        // are the caller's, so they are kept now.
        input.Keep();
        return;
    }
    reading_ = true;
    turnStart_ = std::chrono::steady_clock::now();
    const struct Done {
        bool& reading;
        ~Done() { reading = false; }
    } done{reading_};
    const ReceiveScope scope(input, batch_);
    if (failed_) {
        // Closing: whatever still arrives is not read.
        input.Clear();
        return;
    }
    ReadAvailable();
    if (!failed_ && (readState == kReadingCommand || readState == kReadingHeaders) &&
        input.size() > kMaxLineLength && input.FindLineFeed() == std::string_view::npos) {
        Fail("line too long");
    }
}

void VexilonConnection::ReadAvailable() {
    bool more = true;
    while (more && !failed_) {
        if (TurnSpent() && !input.empty()) {
            ReadRestLater();
            return;
        }
        switch (readState) {
        case kReadingCommand:
        case kReadingHeaders:
            more = ReadHead();
            break;
        case kReadingBody:
            more = ReadBody();
            break;
        default:
            HandlePacket(nullptr);
            readState = kReadingCommand;
            more = true;
            break;
        }
    }
}

// Inlined into the reader's loop: it runs once for every packet, most of which are short.
[[gnu::always_inline]] inline void VexilonConnection::StartPacket(std::string_view commandLine) {
    // A fresh packet: no headers or body of the one before. A body far larger than usual
    // is not kept for the packets after it.
    current_.Reset();
    if (current_.body.capacity() > kInitialBodyReserve) {
        std::string().swap(current_.body);
    }
    current_.command.assign(commandLine);
    bodyLength_ = 0;
    headerBytes_ = 0;
    headerLines_ = 0;
    readState = kReadingHeaders;
}

inline bool VexilonConnection::TakeBodyLength(std::int32_t length) {
    if (length < 0 || length > kMaxBodyLength) [[unlikely]] {
        RefuseBodyLength();
        return false;
    }
    bodyLength_ = length;
    readState = length == 0 ? kPacketComplete : kReadingBody;
    return true;
}

bool VexilonConnection::ReadHead() {
    // The lines of each view of the received bytes are taken from the marks of 64-byte blocks
    // and consumed together when the view is used up, a line is missing or the head ends. The
    // counts of the limits are kept in locals meanwhile and written back on every way out.
    std::size_t lines = headerLines_;
    std::size_t bytes = headerBytes_;
    const auto keepCounts = [&] {
        headerLines_ = lines;
        headerBytes_ = bytes;
    };
    // In a local: the stores of header text could alias the member, which then would be read
    // again for every line.
    bool command = readState == kReadingCommand;
    for (;;) {
        const std::string_view text = input.View();
        if (text.empty()) {
            keepCounts();
            return false;
        }
        const char* const data = text.data();
        const std::size_t size = text.size();
        std::size_t pos = 0;   // where the next line starts
        std::size_t front = 0; // how much of the view the input has consumed already
        std::size_t base = 0;  // where the block of the marks starts
        // The marks of the block from base on, less those of the lines already taken: the next
        // line's marks are the lowest bits left, without shifting the masks for every line.
        fwk::BlockMarks marks = fwk::MarkBlock(data, size);
        while (pos < size) {
            if (marks.lf == 0) {
                base = pos;
                marks = fwk::MarkBlock(data + pos, size - pos);
            }
            // From pos: the line feed, the first colon (at the line feed or past it when the
            // line has none), the first carriage return, and where the line ends.
            std::size_t end = 0;
            std::size_t colon = 0;
            std::size_t firstCr = Line::npos;
            std::size_t length = 0;
            if (marks.lf != 0) {
                const std::size_t start = pos - base;
                // The bits of this line and of the lines before it (already cleared).
                const std::uint64_t through = marks.lf ^ (marks.lf - 1);
                end = static_cast<std::size_t>(__builtin_ctzll(marks.lf)) - start;
                // The top bit stands in for a missing colon: it lies at or past the line feed.
                colon = static_cast<std::size_t>(
                            __builtin_ctzll(marks.colon | (std::uint64_t{1} << 63))) -
                        start;
                length = end;
                if (const std::uint64_t crs = marks.cr & through; crs != 0) [[unlikely]] {
                    // The line ends at its last carriage return.
                    firstCr = static_cast<std::size_t>(__builtin_ctzll(crs)) - start;
                    length = static_cast<std::size_t>(63 - __builtin_clzll(crs)) - start;
                    marks.cr &= ~through;
                }
                marks.lf &= marks.lf - 1;
                marks.colon &= ~through;
            } else {
                // A line longer than a block, or one that has not ended yet.
                const Line line = fwk::ScanFirstLine(data + pos, size - pos);
                if (line.end == Line::npos) {
                    input.Consume(pos - front);
                    keepCounts();
                    return false;
                }
                end = line.end;
                colon = line.colon;
                firstCr = line.firstCr;
                // The line ends at its last carriage return.
                length = std::min(line.lastCr, line.end);
                // The next line marks a block from its start.
                marks = {};
            }
            const char* const at = data + pos;
            const std::size_t next = pos + end + 1;
            if (command) {
                if (length > kMaxLineLength) {
                    Fail("command line too long");
                    return false;
                }
                StartPacket(std::string_view(at, length));
                command = false;
                lines = 0;
                bytes = 0;
                pos = next;
                continue;
            }
            if (length == 0) {
                input.Consume(next - front);
                keepCounts();
                if (!TakeBodyLength(bodyLength_)) {
                    return false;
                }
                // Most bodies come with their head: the body and the packet's end are taken
                // here, and the next packet's lines from the same marks, unless handling the
                // packet moved the received bytes.
                const auto bodySize = static_cast<std::size_t>(bodyLength_);
                if (readState == kReadingBody && size - next >= bodySize &&
                    input.View().data() == data + next) {
                    // The whole body in this view: it is copied once, to where it ends (the
                    // packet, or the end of the packet that a chunk continues).
                    OnPacketProgress(bodyLength_, bodyLength_);
                    // Passed by address: a copy of the view through a vector register would
                    // wait for the two stores that made it.
                    const std::string_view body(data + next, bodySize);
                    HandlePacket(&body);
                } else {
                    if (readState == kReadingBody && !ReadBody()) {
                        return false;
                    }
                    HandlePacket(nullptr);
                }
                readState = kReadingCommand;
                if (failed_) {
                    return false;
                }
                if (TurnSpent()) {
                    // The loop above looks at the budget and leaves the rest for later.
                    return true;
                }
                const std::size_t after = next + static_cast<std::size_t>(bodyLength_);
                const std::string_view now = input.View();
                if (after >= size || now.data() != data + after || now.size() != size - after) {
                    return true;
                }
                // The marks of the block go on after the body when it ends within the block.
                if (const std::size_t skip = after - base; skip < 64) {
                    const std::uint64_t kept = ~std::uint64_t{0} << skip;
                    marks.lf &= kept;
                    marks.cr &= kept;
                    marks.colon &= kept;
                } else {
                    marks = {};
                }
                front = after;
                pos = after;
                command = true;
                continue;
            }
            if (++lines > kMaxHeaderLines) {
                keepCounts();
                Fail("too many header lines");
                return false;
            }
            pos = next;
            if (colon >= length) {
                // No colon: the line is dropped.
                continue;
            }
            // Exactly one space after the colon belongs to the syntax; more stay in the value.
            // The byte after the colon is always there: at the line's end it is the carriage
            // return or line feed that ends the line, never a space.
            const std::size_t valueStart =
                colon + 1 + static_cast<std::size_t>(at[colon + 1] == ' ');
            std::size_t valueEnd = length;
            if (firstCr < length) {
                // A carriage return within the line ends the value where it first occurs in it.
                if (firstCr > colon) {
                    valueEnd = std::max(firstCr, valueStart);
                } else if (const void* cr =
                               std::memchr(at + valueStart, '\r', length - valueStart)) {
                    valueEnd = static_cast<std::size_t>(static_cast<const char*>(cr) - at);
                }
            }
            // Stored before the line is consumed: it is read from the received bytes.
            bytes += colon + (valueEnd - valueStart);
            if (bytes > kMaxHeaderBytes) {
                keepCounts();
                Fail("header block too long");
                return false;
            }
            if (colon == 14 && IsLengthName(at)) [[unlikely]] {
                // The length is read here, while the line is at hand, instead of being looked
                // up once the head is complete; a later line of the name replaces it, as it
                // replaces the stored value.
                bodyLength_ = fwk::VexilonObject::ReadInt(
                    std::string_view(at + valueStart, valueEnd - valueStart));
            }
            current_.SetParsedHeaderLine(at, colon, valueStart, valueEnd - valueStart,
                                         static_cast<std::size_t>(data + size - at));
        }
        input.Consume(pos - front);
    }
}

bool VexilonConnection::StoreHeader(std::string_view name, std::string_view value) {
    headerBytes_ += name.size() + value.size();
    if (headerBytes_ > kMaxHeaderBytes) {
        Fail("header block too long");
        return false;
    }
    current_.SetParsedHeader(name, value);
    return true;
}

bool VexilonConnection::OnHeader(const std::string& name, const std::string& value) {
    if (++headerLines_ > kMaxHeaderLines) {
        Fail("too many header lines");
        return false;
    }
    return StoreHeader(name, CutAtLineBreak(value));
}

bool VexilonConnection::OnHeadersComplete() {
    // The stored names are lower-case already: an exact lookup.
    const std::optional<std::string_view> lengthText = current_.Headers().Find("content-length");
    return TakeBodyLength(lengthText ? fwk::VexilonObject::ReadInt(*lengthText) : 0);
}

void VexilonConnection::RefuseBodyLength() {
    VX_LOG(logging::kLogError, "Bad content-length \"%s\" of %s",
           current_.GetHeader("content-length").c_str(), current_.command.c_str());
    Fail("bad content-length");
}

bool VexilonConnection::ReadBody() {
    const auto wanted = static_cast<std::size_t>(bodyLength_);
    std::string& body = current_.body;
    if (body.empty()) {
        // Room for the announced length at once, up to what a body is given at first.
        body.reserve(std::min(wanted, kInitialBodyReserve));
    }
    // The received bytes may come in two pieces (see ReceiveBuffer); both are taken.
    for (;;) {
        const std::string_view available = input.View();
        if (available.empty() || body.size() >= wanted) {
            break;
        }
        const std::size_t take = std::min(wanted - body.size(), available.size());
        if (body.size() + take > body.capacity()) {
            // Grow with the bytes that came, never past the length announced.
            body.reserve(std::min(wanted, std::max(body.size() + take, body.capacity() * 2)));
        }
        body.append(available.data(), take);
        input.Consume(take);
    }
    OnPacketProgress(static_cast<std::int64_t>(body.size()), bodyLength_);
    if (body.size() < wanted) {
        return false;
    }
    readState = kPacketComplete;
    return true;
}

void VexilonConnection::HandlePacket(const std::string_view* body) {
    ++packetsReceived;
    fwk::VexilonPacket* const packet = partial_.Accept(current_, body);
    if (body != nullptr) {
        // The bytes are used: consumed before the packet goes on.
        input.Consume(body->size());
    }
    if (packet != nullptr) {
        OnPacket(*packet);
    }
}

void VexilonConnection::ReadRestLater() {
    if (restPosted_) {
        return;
    }
    restPosted_ = true;
    platform::postToMain([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) {
            return;
        }
        restPosted_ = false;
        OnDataReceived();
    });
}

void VexilonConnection::Fail(const char* reason) {
    VX_LOG(logging::kLogError, "Closing the connection to %s: %s", PeerHost().c_str(), reason);
    failed_ = true;
    readState = kReadingCommand;
    input.Clear();
    Disconnect();
}

void VexilonConnection::OnPacketProgress(std::int64_t /*received*/, std::int64_t /*total*/) {}

bool VexilonConnection::OnPacket(fwk::VexilonPacket& /*packet*/) {
    return true;
}

} // namespace vexilon
