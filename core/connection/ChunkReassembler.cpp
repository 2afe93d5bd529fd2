#include "core/connection/ChunkReassembler.h"

#include "core/connection/WireLimits.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace vexilon {

namespace {

// Message chunks pass on one by one, to be joined further up. Compared with fixed sizes, so
// that the compiler compares words instead of calling memcmp for every packet.
bool IsJoinedFurtherUp(std::string_view command) {
    constexpr std::string_view kMessage = "MESG";
    constexpr std::string_view kBridgeMessage = "BRIDGE MESG";
    if (command.size() == kMessage.size()) {
        return std::memcmp(command.data(), kMessage.data(), kMessage.size()) == 0;
    }
    return command.size() == kBridgeMessage.size() &&
           std::memcmp(command.data(), kBridgeMessage.data(), kBridgeMessage.size()) == 0;
}

// Digits as a 32-bit number is written: no sign, no leading zero, at most nine of them.
bool IsPlainNumber(std::string_view text) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Short texts compared byte by byte, without a call.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t n = 0; n < a.size(); ++n) {
        if (a[n] != b[n]) {
            return false;
        }
    }
    return true;
}

// The decimal digits at the start of a header value, as GetHeaderInt64 reads them.
std::uint64_t LeadingDigits(std::optional<std::string_view> value) {
    return value ? fwk::VexilonObject::LeadingDigits(*value) : 0;
}

} // namespace

ChunkReassembler::ChunkReassembler(std::size_t maxPackets, std::size_t maxBytes,
                                   std::size_t maxPacketBytes)
    : maxPackets_(std::max<std::size_t>(maxPackets, 1)), maxBytes_(maxBytes),
      maxPacketBytes_(maxPacketBytes) {}

fwk::VexilonPacket* ChunkReassembler::Accept(fwk::VexilonPacket& packet,
                                             const std::string_view* apart) {
    // A body given apart is copied once, to where it ends: into the packet when the packet
    // goes on or into the table, or onto the end of the packet that a chunk continues.
    const std::size_t bodySize = apart != nullptr ? apart->size() : packet.body.size();
    const auto bodyIn = [&packet, apart] {
        if (apart != nullptr) {
            packet.body.assign(*apart);
        }
        return &packet;
    };
    // Message chunks go on whatever their headers say: their headers are not looked at.
    if (IsJoinedFurtherUp(packet.command)) {
        return bodyIn();
    }
    // Every other packet passes here: each header is looked up once (stored names are
    // lower-case).
    const fwk::HeaderMap& headers = packet.Headers();
    const std::optional<std::string_view> correlationValue = headers.Find("correlation-id");
    // Only a packet without a correlation can be whole or a first chunk: a continuation (most
    // chunks) is spared the lookup of a header it never has.
    std::uint64_t total = correlationValue ? 0 : LeadingDigits(headers.Find("total-length"));
    if (total <= bodySize && !correlationValue) {
        return bodyIn();
    }

    const bool last = headers.Find("last").has_value();
    const std::uint64_t correlation = LeadingDigits(correlationValue);
    std::uint64_t key = 0;
    if (correlation == 0) {
        if (correlationValue) {
            total = LeadingDigits(headers.Find("total-length")); // a correlation of no number
        }
        key = packet.GetHeaderInt64("mesg-id");
        if (auto old = partial_.find(key); old != partial_.end()) {
            Erase(old);
        }
        if (bodySize > maxPacketBytes_) {
            VX_LOG(logging::kLogError, "Dropping chunked packet %llu: first chunk of %zu bytes",
                   static_cast<unsigned long long>(key), bodySize);
            return nullptr;
        }
        DropOldestWhileOver(maxPackets_ - 1, maxBytes_ - std::min(maxBytes_, bodySize));
        bytes_ += bodySize;
        bodyIn();
        Entry& entry = partial_[key];
        entry.age = nextAge_++;
        // The first chunk moves into the table; the caller's packet gets the storage of the
        // packet handed out last time, which nobody needs any more.
        std::swap(entry.packet, packet);
        std::swap(packet, completed_);
        packet.Reset();
        // Room for the length that the first chunk announces, up to what a body is given at
        // first: the chunks after it are appended without moving the bytes before them.
        std::string& body = entry.packet.body;
        const std::uint64_t room = std::min<std::uint64_t>(
            total, std::min<std::uint64_t>(maxPacketBytes_, kInitialBodyReserve));
        if (room > body.capacity()) {
            body.reserve(static_cast<std::size_t>(room));
        }
    } else {
        key = correlation;
        auto entry = partial_.find(key);
        if (entry == partial_.end()) {
            return nullptr;
        }
        fwk::VexilonPacket& assembled = entry->second.packet;
        if (assembled.body.size() + bodySize > maxPacketBytes_) {
            VX_LOG(logging::kLogError, "Dropping chunked packet %llu: over %zu bytes",
                   static_cast<unsigned long long>(key), maxPacketBytes_);
            Erase(entry);
            return nullptr;
        }
        // The entry being filled is the newest: room is made from the others first.
        entry->second.age = nextAge_++;
        if (DropOldestWhileOver(maxPackets_, maxBytes_ - std::min(maxBytes_, bodySize))) {
            entry = partial_.find(key);
            if (entry == partial_.end()) {
                return nullptr;
            }
        }
        entry->second.packet.body.append(apart != nullptr ? *apart : std::string_view(packet.body));
        bytes_ += bodySize;
        // Most chunks are not the last: they end here, without a call.
        if (!last) {
            return nullptr;
        }
        return Continued(entry, packet);
    }
    if (!last) {
        return nullptr;
    }
    return Complete(partial_.find(key));
}

fwk::VexilonPacket* ChunkReassembler::Continued(std::map<std::uint64_t, Entry>::iterator entry,
                                                const fwk::VexilonPacket& packet) {
    // Nothing but the joined packet shows the chunks' "PS", and it carries the last one's:
    // the chunks before it are not looked at.
    // The last chunk's "PS" as a number. The chunks of one packet mostly carry the same text,
    // already written as that number would be: then there is nothing to write.
    const std::optional<std::string_view> chunkPs = packet.Headers().Find("ps");
    const std::optional<std::string_view> stored = entry->second.packet.Headers().Find("ps");
    if (!chunkPs || !stored || !SameText(*chunkPs, *stored) || !IsPlainNumber(*chunkPs)) {
        entry->second.packet.SetHeaderInt("ps", packet.GetHeaderInt("ps"));
    }
    return Complete(entry);
}

fwk::VexilonPacket* ChunkReassembler::Complete(std::map<std::uint64_t, Entry>::iterator entry) {
    if (entry == partial_.end()) {
        return nullptr;
    }
    bytes_ -= std::min(bytes_, entry->second.packet.body.size());
    completed_ = std::move(entry->second.packet);
    partial_.erase(entry);
    return &completed_;
}

void ChunkReassembler::Erase(std::map<std::uint64_t, Entry>::iterator entry) {
    bytes_ -= std::min(bytes_, entry->second.packet.body.size());
    partial_.erase(entry);
}

bool ChunkReassembler::DropOldest(std::size_t packets, std::size_t bytes) {
    bool dropped = false;
    while (!partial_.empty() && (partial_.size() > packets || bytes_ > bytes)) {
        auto oldest =
            std::min_element(partial_.begin(), partial_.end(), [](const auto& a, const auto& b) {
                return a.second.age < b.second.age;
            });
        VX_LOG(logging::kLogWarning, "Dropping incomplete chunked packet %llu",
               static_cast<unsigned long long>(oldest->first));
        Erase(oldest);
        dropped = true;
    }
    return dropped;
}

} // namespace vexilon
