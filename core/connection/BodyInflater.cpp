/*
 * Replaces a packet's compressed body with its inflated bytes, working in a separate buffer so
 * that the packet changes only at the final move, once the checks have passed.
 */
#include "core/connection/BodyInflater.h"

#include "core/connection/WireLimits.h"
#include "support/logging/VxLog.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>

namespace vexilon {

InflateResult InflateBody(fwk::VexilonPacket& packet) {
    if (packet.GetHeaderInt("Compression") != 1) {
        return InflateResult::NotCompressed;
    }
    const std::int32_t size = packet.GetHeaderInt("os");
    // A negative size would become a huge std::size_t in the cast below, so it has to be refused
    // before the buffer is made.
    if (size < 0 || size > kMaxBodyLength) {
        VX_LOG(logging::kLogError, "Dropping compressed %s: uncompressed size %d",
               packet.command.c_str(), size);
        return InflateResult::Failed;
    }
    std::string plain(static_cast<std::size_t>(size), '\0');
    // zlib wants somewhere to write even when nothing is expected.
    Bytef spare = 0;
    Bytef* destination = size > 0 ? reinterpret_cast<Bytef*>(plain.data()) : &spare;
    // Goes in as the room available and comes back as the bytes written: a stream holding 80 bytes
    // where 100 were promised still gives Z_OK, and only the comparison with size catches it.
    uLongf produced = static_cast<uLongf>(size);
    const int result =
        uncompress(destination, &produced, reinterpret_cast<const Bytef*>(packet.body.data()),
                   static_cast<uLong>(packet.body.size()));
    if (result != Z_OK || produced != static_cast<uLongf>(size)) {
        VX_LOG(logging::kLogError, "Dropping compressed %s: inflate result %d, %lu of %d bytes",
               packet.command.c_str(), result, static_cast<unsigned long>(produced), size);
        return InflateResult::Failed;
    }
    packet.body = std::move(plain);
    return InflateResult::Inflated;
}

} // namespace vexilon
