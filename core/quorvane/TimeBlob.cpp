/*
 * Converts a timeval to and from its stored bytes with shifts, so the layout does not depend on
 * the machine's byte order.
 */
#include "core/quorvane/TimeBlob.h"

#include <cstddef>

namespace {

template <typename Unsigned>
void putLittleEndian(TimeBlob& blob, std::size_t at, Unsigned value) {
    // Lowest byte first: 500000 microseconds (0x0007A120) become 20 A1 07 00 at offsets 8 to 11.
    for (std::size_t n = 0; n < sizeof(Unsigned); ++n) {
        blob[at + n] = static_cast<std::uint8_t>(value >> (8 * n));
    }
}

template <typename Unsigned>
Unsigned getLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
    Unsigned value = 0;
    for (std::size_t n = 0; n < sizeof(Unsigned); ++n) {
        // Widened before the shift, since a promoted int cannot be shifted by up to 56 bits.
        value |= static_cast<Unsigned>(bytes[at + n]) << (8 * n);
    }
    return value;
}

} // namespace

TimeBlob EncodeTimeBlob(const timeval& time) {
    TimeBlob blob{};
    putLittleEndian(blob, 0, static_cast<std::uint64_t>(time.tv_sec));
    putLittleEndian(blob, 8, static_cast<std::uint32_t>(time.tv_usec));
    return blob;
}

timeval DecodeTimeBlob(std::span<const std::uint8_t> bytes) {
    timeval time{};
    if (bytes.size() != std::tuple_size_v<TimeBlob>) {
        return time;
    }
    time.tv_sec =
        static_cast<time_t>(static_cast<std::int64_t>(getLittleEndian<std::uint64_t>(bytes, 0)));
    // Goes through int32_t to restore the sign: FF FF FF FF reads as -1, not 4294967295.
    time.tv_usec = static_cast<suseconds_t>(
        static_cast<std::int32_t>(getLittleEndian<std::uint32_t>(bytes, 8)));
    return time;
}
