#include "core/connection/VexilonConnection.h"

#include "core/api/ApiMessages.h"
#include "core/connection/WireLimits.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <utility>

namespace vexilon {

VexilonConnection::VexilonConnection() : VexilonConnection(&api::VX_GetNextMessageId) {}

VexilonConnection::VexilonConnection(PacketWriter::MessageIdSource nextMessageId)
    : partial_(kMaxPartialPackets, kMaxPartialBytes, static_cast<std::size_t>(kMaxBodyLength)),
      writer_(std::move(nextMessageId)) {}

bool VexilonConnection::SendPacket(fwk::VexilonPacket& packet, Salsa20Context* cipher) {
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
    if (failed_) {
        // Closing: whatever still arrives is not read.
        input.Clear();
        return;
    }
    bool more = true;
    while (more && !failed_) {
        switch (readState) {
        case kReadingCommand:
            more = ReadCommandLine();
            break;
        case kReadingHeaders:
            switch (ReadHeaderLines()) {
            case HeaderStop::Complete:
                more = true;
                break;
            case HeaderStop::BadLine:
                // The line is dropped; the lines behind it are read now, not on the next
                // receive, which might never come.
                more = input.FindLineFeed() != std::string_view::npos;
                break;
            case HeaderStop::NeedMore:
            case HeaderStop::Refused:
                more = false;
                break;
            }
            break;
        case kReadingBody:
            more = ReadBody();
            break;
        default:
            HandlePacket();
            readState = kReadingCommand;
            more = true;
            break;
        }
    }
    if (!failed_ && (readState == kReadingCommand || readState == kReadingHeaders) &&
        input.size() > kMaxLineLength && input.FindLineFeed() == std::string_view::npos) {
        Fail("line too long");
    }
}

bool VexilonConnection::ReadCommandLine() {
    std::string line;
    if (!ReadLine(line)) {
        return false;
    }
    if (line.size() > kMaxLineLength) {
        Fail("command line too long");
        return false;
    }
    // A fresh packet: no headers or body of the one before.
    current_ = fwk::VexilonPacket(line);
    bodyLength_ = 0;
    headerBytes_ = 0;
    headerLines_ = 0;
    readState = kReadingHeaders;
    return true;
}

bool VexilonConnection::OnHeader(const std::string& name, const std::string& value) {
    headerBytes_ += name.size() + value.size();
    if (headerBytes_ > kMaxHeaderBytes) {
        Fail("header block too long");
        return false;
    }
    if (++headerLines_ > kMaxHeaderLines) {
        Fail("too many header lines");
        return false;
    }
    current_.SetHeader(name, value);
    return true;
}

bool VexilonConnection::OnHeadersComplete() {
    const std::int32_t length = current_.GetHeaderInt("content-length");
    if (length < 0 || length > kMaxBodyLength) {
        VX_LOG(logging::kLogError, "Bad content-length \"%s\" of %s",
               current_.GetHeader("content-length").c_str(), current_.command.c_str());
        Fail("bad content-length");
        return false;
    }
    bodyLength_ = length;
    if (length == 0) {
        readState = kPacketComplete;
    } else {
        current_.body.reserve(std::min(static_cast<std::size_t>(length), kInitialBodyReserve));
        readState = kReadingBody;
    }
    return true;
}

bool VexilonConnection::ReadBody() {
    const std::size_t wanted = static_cast<std::size_t>(bodyLength_);
    const std::string_view available = input.View();
    const std::size_t take = std::min(wanted - current_.body.size(), available.size());
    if (current_.body.size() + take > current_.body.capacity()) {
        // Grow with the bytes that came, never past the length announced.
        current_.body.reserve(
            std::min(wanted, std::max(current_.body.size() + take, current_.body.capacity() * 2)));
    }
    current_.body.append(available.substr(0, take));
    input.Consume(take);
    OnPacketProgress(static_cast<std::int64_t>(current_.body.size()), bodyLength_);
    if (current_.body.size() < wanted) {
        return false;
    }
    readState = kPacketComplete;
    return true;
}

void VexilonConnection::HandlePacket() {
    ++packetsReceived;
    if (fwk::VexilonPacket* packet = partial_.Accept(current_)) {
        OnPacket(*packet);
    }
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
