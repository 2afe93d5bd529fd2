#pragma once

#include "support/socket/TLSSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace socketlib {

class DispatchSocketPreBuffer;

// One queued read: everything available (optionally up to maxLength), exactly readLength bytes,
// or up to and including a terminator (optionally failing at maxLength).
struct DispatchReadPacket {
    DispatchReadPacket(std::shared_ptr<std::vector<std::uint8_t>> callerBuffer,
                       std::size_t startOffset, std::size_t maxLength, double timeout,
                       std::size_t readLength, std::vector<std::uint8_t> term, long tag);

    std::shared_ptr<std::vector<std::uint8_t>> buffer;
    std::size_t startOffset = 0;
    std::size_t bytesDone = 0;
    std::size_t maxLength = 0;
    double timeout = 0;
    std::size_t readLength = 0;
    std::vector<std::uint8_t> term;
    bool bufferOwner = false;
    std::size_t originalBufferLength = 0;
    long tag = 0;

    [[nodiscard]] bool isTermRead() const noexcept { return !term.empty(); }
    [[nodiscard]] bool isFixedLength() const noexcept { return readLength > 0; }

    // How many of `hint` available bytes a non-terminator read may take.
    [[nodiscard]] std::size_t readLengthForNonTermWithHint(std::size_t hint) const;
    // How many of `hint` bytes a terminator read may read from the descriptor.
    [[nodiscard]] std::size_t readLengthForTermWithHint(std::size_t hint) const;
    // Grows the buffer so that n more bytes fit after startOffset + bytesDone.
    void ensureCapacityForAdditionalDataOfLength(std::size_t n);
    // Looks for the terminator across the packet's last bytes and the pre-buffer's; returns how
    // many pre-buffer bytes to take and sets `found` on a match.
    [[nodiscard]] std::size_t readLengthForTermWithPreBuffer(const DispatchSocketPreBuffer& pre,
                                                             bool& found) const;
};

struct DispatchWritePacket {
    DispatchWritePacket(std::vector<std::uint8_t> data, double seconds, long writeTag)
        : buffer(std::move(data)), tag(writeTag), timeout(seconds) {}

    std::vector<std::uint8_t> buffer;
    std::size_t bytesDone = 0;
    long tag = 0;
    double timeout = 0;
};

// The point in both queues where the stream switches to TLS: what was queued before it goes in
// plain form, what was queued after it waits for the handshake.
struct DispatchSpecialPacket {
    TLSSettings tlsSettings;
};

using ReadQueueEntry =
    std::variant<std::unique_ptr<DispatchReadPacket>, std::shared_ptr<const DispatchSpecialPacket>>;
using WriteQueueEntry = std::variant<std::unique_ptr<DispatchWritePacket>,
                                     std::shared_ptr<const DispatchSpecialPacket>>;

} // namespace socketlib
