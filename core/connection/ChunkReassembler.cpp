#include "core/connection/ChunkReassembler.h"

#include "support/logging/VxLog.h"

#include <algorithm>
#include <utility>

namespace vexilon {

ChunkReassembler::ChunkReassembler(std::size_t maxPackets, std::size_t maxBytes,
                                   std::size_t maxPacketBytes)
    : maxPackets_(std::max<std::size_t>(maxPackets, 1)), maxBytes_(maxBytes),
      maxPacketBytes_(maxPacketBytes) {}

fwk::VexilonPacket* ChunkReassembler::Accept(fwk::VexilonPacket& packet) {
    const std::uint64_t total = packet.GetHeaderInt64("total-length");
    if (total <= packet.body.size() && !packet.HasHeader("correlation-id")) {
        return &packet;
    }
    if (packet.command == "MESG" || packet.command == "BRIDGE MESG") {
        return &packet;
    }

    const bool last = packet.HasHeader("last");
    const std::uint64_t correlation = packet.GetHeaderInt64("correlation-id");
    std::uint64_t key = 0;
    if (correlation == 0) {
        key = packet.GetHeaderInt64("mesg-id");
        if (auto old = partial_.find(key); old != partial_.end()) {
            Erase(old);
        }
        if (packet.body.size() > maxPacketBytes_) {
            VX_LOG(logging::kLogError, "Dropping chunked packet %llu: first chunk of %zu bytes",
                   static_cast<unsigned long long>(key), packet.body.size());
            return nullptr;
        }
        DropOldestWhileOver(maxPackets_ - 1, maxBytes_ - std::min(maxBytes_, packet.body.size()));
        bytes_ += packet.body.size();
        Entry& entry = partial_[key];
        entry.age = nextAge_++;
        // The first chunk moves into the table; the caller's packet gets the storage of the
        // packet handed out last time, which nobody needs any more.
        std::swap(entry.packet, packet);
        std::swap(packet, completed_);
        packet.Reset();
    } else {
        key = correlation;
        auto entry = partial_.find(key);
        if (entry == partial_.end()) {
            return nullptr;
        }
        fwk::VexilonPacket& assembled = entry->second.packet;
        if (assembled.body.size() + packet.body.size() > maxPacketBytes_) {
            VX_LOG(logging::kLogError, "Dropping chunked packet %llu: over %zu bytes",
                   static_cast<unsigned long long>(key), maxPacketBytes_);
            Erase(entry);
            return nullptr;
        }
        // The entry being filled is the newest: room is made from the others first.
        entry->second.age = nextAge_++;
        DropOldestWhileOver(maxPackets_, maxBytes_ - std::min(maxBytes_, packet.body.size()));
        entry = partial_.find(key);
        if (entry == partial_.end()) {
            return nullptr;
        }
        entry->second.packet.body += packet.body;
        bytes_ += packet.body.size();
        entry->second.packet.SetHeaderInt("ps", packet.GetHeaderInt("ps"));
    }

    if (!last) {
        return nullptr;
    }
    auto entry = partial_.find(key);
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

void ChunkReassembler::DropOldestWhileOver(std::size_t packets, std::size_t bytes) {
    while (!partial_.empty() && (partial_.size() > packets || bytes_ > bytes)) {
        auto oldest =
            std::min_element(partial_.begin(), partial_.end(), [](const auto& a, const auto& b) {
                return a.second.age < b.second.age;
            });
        VX_LOG(logging::kLogWarning, "Dropping incomplete chunked packet %llu",
               static_cast<unsigned long long>(oldest->first));
        Erase(oldest);
    }
}

} // namespace vexilon
