/*
 * Works out how many bytes a read packet may take and makes room for them in its buffer. Length
 * limits are always reduced by bytesDone, so a read can be served over several passes. A
 * terminator read is first bounded by the hint when bytes are fetched, then cut at the terminator
 * when they leave the pre-buffer.
 */
#include "support/socket/DispatchSocketPackets.h"

#include "support/socket/DispatchSocketPreBuffer.h"

#include <algorithm>
#include <utility>

namespace socketlib {

DispatchReadPacket::DispatchReadPacket(std::shared_ptr<std::vector<std::uint8_t>> callerBuffer,
                                       std::size_t offset, std::size_t max, double seconds,
                                       std::size_t length, std::vector<std::uint8_t> terminator,
                                       long readTag)
    : startOffset(offset), maxLength(max), timeout(seconds), readLength(length),
      term(std::move(terminator)), tag(readTag) {
    if (callerBuffer) {
        buffer = std::move(callerBuffer);
        originalBufferLength = buffer->size();
    } else {
        // Sized up front only for a fixed length, which the caller chose; everything else grows
        // by what actually arrives.
        buffer = std::make_shared<std::vector<std::uint8_t>>(readLength);
        // An offset has a meaning only inside a caller's buffer, so one given without a buffer is
        // dropped.
        startOffset = 0;
        bufferOwner = true;
    }
}

std::size_t DispatchReadPacket::readLengthForNonTermWithHint(std::size_t hint) const {
    if (readLength > 0) {
        // A fixed read of 100 with 60 done and a hint of 500 may take 40. bytesDone must not
        // exceed the limit, or the unsigned difference would wrap.
        return std::min(readLength - bytesDone, hint);
    }
    if (maxLength > 0) {
        return std::min(maxLength - bytesDone, hint);
    }
    return hint;
}

std::size_t DispatchReadPacket::readLengthForTermWithHint(std::size_t hint) const {
    if (maxLength > 0) {
        return std::min(maxLength - bytesDone, hint);
    }
    return hint;
}

void DispatchReadPacket::ensureCapacityForAdditionalDataOfLength(std::size_t n) {
    const std::size_t needed = startOffset + bytesDone + n;
    if (buffer->size() < needed) {
        buffer->resize(needed);
    }
}

std::size_t DispatchReadPacket::readLengthForTermWithPreBuffer(const DispatchSocketPreBuffer& pre,
                                                               bool& found) const {
    const std::size_t t = term.size();
    std::size_t p = pre.availableBytes();
    if (bytesDone + p < t) {
        return p;
    }
    if (maxLength > 0) {
        p = std::min(p, maxLength - bytesDone);
    }
    // The terminator may straddle the packet's last bytes and the pre-buffer's first.
    const std::size_t b = std::min(bytesDone, t - 1);
    const std::uint8_t* tail = buffer->data() + startOffset + bytesDone - b;
    const std::uint8_t* head = pre.readBuffer();
    const auto byteAt = [&](std::size_t i) { return i < b ? tail[i] : head[i - b]; };
    if (b + p < t) {
        return p;
    }
    const std::size_t windows = b + p - t + 1;
    for (std::size_t start = 0; start < windows; ++start) {
        bool match = true;
        for (std::size_t k = 0; k < t && match; ++k) {
            match = byteAt(start + k) == term[k];
        }
        if (match) {
            found = true;
            // Converts the match end into a count of pre-buffer bytes. For CR LF CR LF, with x CR
            // LF in the packet and CR LF y z waiting, b is 3 and the match starts at 1, so 1 + 4 -
            // 3 = 2 bytes are taken.
            return start + t - b;
        }
    }
    found = false;
    return p;
}

} // namespace socketlib
