#pragma once

#include "core/libcommon/VexilonObject.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

namespace vexilon {

// Joins the chunks of long packets. Whole packets and the chunks of "MESG" and "BRIDGE MESG"
// pass straight through (message chunks are joined further up); the chunks of any other
// command are kept by their first chunk's "Mesg-Id" until the chunk marked "Last" arrives.
// The table is bounded in entries and bytes, the entry longest without a chunk dropped
// first, so chunks that never complete cannot grow memory without end.
class ChunkReassembler final {
public:
    ChunkReassembler(std::size_t maxPackets, std::size_t maxBytes, std::size_t maxPacketBytes);

    // The packet to hand on (the given one, or one just completed, valid until the next
    // call), or null when there is none yet. A first chunk is moved into the table, and the
    // given packet is left empty.
    [[nodiscard]] fwk::VexilonPacket* Accept(fwk::VexilonPacket& packet) {
        return Accept(packet, nullptr);
    }
    // The same for a packet whose body is still in the received bytes (the packet's own is
    // empty): the bytes are copied once, to where they end.
    [[nodiscard]] fwk::VexilonPacket* Accept(fwk::VexilonPacket& packet, std::string_view body) {
        return Accept(packet, &body);
    }

    // Either of the two: apart is the body when it is still in the received bytes, or null.
    [[nodiscard]] fwk::VexilonPacket* Accept(fwk::VexilonPacket& packet,
                                             const std::string_view* apart);

    [[nodiscard]] std::size_t PendingCount() const { return partial_.size(); }
    [[nodiscard]] std::size_t PendingBytes() const { return bytes_; }

private:
    struct Entry {
        fwk::VexilonPacket packet;
        std::uint64_t age = 0;
    };

    void Erase(std::map<std::uint64_t, Entry>::iterator entry);
    // The rest of the last continuation chunk once its body is in the entry.
    fwk::VexilonPacket* Continued(std::map<std::uint64_t, Entry>::iterator entry,
                                  const fwk::VexilonPacket& packet);
    // Hands the entry's packet out; null for the table's end.
    fwk::VexilonPacket* Complete(std::map<std::uint64_t, Entry>::iterator entry);
    // Whether any entry was dropped.
    bool DropOldestWhileOver(std::size_t packets, std::size_t bytes) {
        // Checked inline: mostly the table is far from its bounds.
        if (partial_.size() <= packets && bytes_ <= bytes) {
            return false;
        }
        return DropOldest(packets, bytes);
    }
    bool DropOldest(std::size_t packets, std::size_t bytes);

    std::map<std::uint64_t, Entry> partial_;
    fwk::VexilonPacket completed_;
    std::size_t bytes_ = 0;
    std::uint64_t nextAge_ = 0;
    const std::size_t maxPackets_;
    const std::size_t maxBytes_;
    const std::size_t maxPacketBytes_;
};

} // namespace vexilon
