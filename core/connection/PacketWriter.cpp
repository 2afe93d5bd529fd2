/*
 * Turns a packet into wire text, splitting a large chunkable body and enciphering each piece on
 * its own. Write settles the chunk headers, then EncryptBody adds "IV" and replaces the body, and
 * only then is the packet serialised. The caller's packet is the working copy for every chunk, so
 * a header set for one stays for the next unless removed.
 */
#include "core/connection/PacketWriter.h"

#include "core/connection/RandomSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vexilon {

namespace {
constexpr std::size_t kIvLength = 8;
} // namespace

void EncryptBody(fwk::VexilonPacket& packet, Salsa20Context* cipher) {
    if (!packet.encrypted || cipher == nullptr || packet.body.empty()) {
        return;
    }
    // Two draws in memory order, as the peer expects the IV bytes.
    const int words[2] = {RandomSource::Draw(), RandomSource::Draw()};
    std::uint8_t iv[kIvLength] = {};
    // Relies on a four-byte int: the two words fill the 8 bytes in the machine's own byte order.
    std::memcpy(iv, words, kIvLength);
    Salsa20_IVSetup(*cipher, iv);

    // The IV goes in front, so a 100-byte body becomes 108 bytes.
    std::string enciphered(kIvLength + packet.body.size(), '\0');
    std::memcpy(enciphered.data(), iv, kIvLength);
    Salsa20_EncryptBytes(*cipher, reinterpret_cast<const std::uint8_t*>(packet.body.data()),
                         reinterpret_cast<std::uint8_t*>(enciphered.data() + kIvLength),
                         static_cast<std::uint32_t>(packet.body.size()));
    packet.SetHeaderInt("IV", static_cast<std::int32_t>(kIvLength));
    packet.body = std::move(enciphered);
}

PacketWriter::PacketWriter(MessageIdSource nextMessageId)
    : nextMessageId_(std::move(nextMessageId)) {}

void PacketWriter::Write(fwk::VexilonPacket& packet, Salsa20Context* cipher,
                         std::string& out) const {
    if (packet.body.size() < kChunkSize || !packet.chunkable) {
        if (packet.chunkable && !packet.HasHeader("Last")) {
            packet.SetHeaderInt("Last", 1);
        }
        EncryptBody(packet, cipher);
        out += packet.Serialise();
        return;
    }

    // Moved out because each round overwrites packet.body. A body of 1200 bytes leaves as 512, 512
    // and 176.
    const std::string full = std::move(packet.body);
    const std::size_t length = full.size();
    std::uint64_t firstId = 0;
    for (std::size_t offset = 0; offset < length; offset += kChunkSize) {
        packet.body.assign(full, offset, std::min(kChunkSize, length - offset));
        // Zero marks the first chunk, so the packet needs a non-zero "Mesg-Id" on arrival. Later
        // chunks get fresh ids and point back to the first. "Total-Length" counts plain bytes,
        // without the IVs.
        if (firstId == 0) {
            firstId = packet.GetHeaderInt64("Mesg-Id");
            packet.SetHeaderInt64("Total-Length", length);
        } else {
            packet.RemoveHeader("Total-Length");
            packet.SetHeaderInt64("Mesg-Id", nextMessageId_());
            packet.SetHeaderInt64("Correlation-Id", firstId);
        }
        if (offset + kChunkSize >= length) {
            packet.SetHeaderInt("Last", 1);
        }
        EncryptBody(packet, cipher);
        out += packet.Serialise();
    }
}

} // namespace vexilon
