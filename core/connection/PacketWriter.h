#pragma once

#include "core/libcommon/Salsa20.h"
#include "core/libcommon/VexilonObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vexilon {

// The sending side of the chat framing: a chunkable packet of 512 body bytes or more goes
// out as 512-byte chunks tied together by "Mesg-Id", "Correlation-Id", "Total-Length" and
// "Last"; a shorter chunkable one is marked "Last"; enciphered bodies go behind their IV.
class PacketWriter final {
public:
    static constexpr std::size_t kChunkSize = 512;

    // Ids for the continuation chunks (the client-wide message id counter in the client).
    using MessageIdSource = std::function<std::uint64_t()>;

    explicit PacketWriter(MessageIdSource nextMessageId);

    // Appends the text of the packet, or of its chunks, to out. The packet is changed in
    // place: afterwards it holds the last chunk's headers and body.
    void Write(fwk::VexilonPacket& packet, Salsa20Context* cipher, std::string& out) const;

private:
    MessageIdSource nextMessageId_;
};

// Enciphers the body in place when the packet is marked encrypted, a cipher is given and the
// body is not empty: a fresh 8-byte IV from two rand() draws, "IV" set to 8, the body
// replaced by the IV and the enciphered bytes.
void EncryptBody(fwk::VexilonPacket& packet, Salsa20Context* cipher);

} // namespace vexilon
