/*
 * Converts between raw bytes and values for group messages, responses and server timestamps.
 * Numbers are put together by shifts, so the host's byte order does not matter; the group payloads
 * are little-endian, while a response code is big-endian. The byte readers check no bounds
 * themselves and rely on the decoders to test the length first. A timestamp is scanned as two
 * decimal fields, then normalized by SubtractTime.
 */
#include "core/client/InboundPayloads.h"

#include "core/client/WireNumbers.h"

#include <cstddef>
#include <limits>

namespace vexilon {

namespace {

// Lowest byte first: 0x0102 in 4 bytes is written as 02 01 00 00.
void appendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

// The caller guarantees that offset + count lies within bytes and that count is at most 8.
std::uint64_t readLittleEndian(std::string_view bytes, std::size_t offset, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(bytes[offset + std::size_t(i)])}
                 << (8 * i);
    }
    return value;
}

std::uint64_t readBigEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (const char c : bytes) {
        // The unsigned cast matters where char is signed: a byte FF would otherwise widen to all
        // ones and overwrite the higher bytes.
        value = (value << 8) | static_cast<unsigned char>(c);
    }
    return value;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%ld" or "%d" field as scanf reads it from text[i]: blanks, a sign, at least one
// digit. Advances i past it; false when no digit came.
bool scanDecimal(std::string_view text, std::size_t& i, std::int64_t& value) {
    // Works on a copy of i, so a failed scan, such as a lone "-", leaves both i and value
    // untouched.
    std::size_t j = i;
    while (j < text.size() && isBlank(text[j])) {
        ++j;
    }
    const std::size_t start = j;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
        ++j;
    }
    const std::size_t digits = j;
    while (j < text.size() && isDigit(text[j])) {
        ++j;
    }
    if (j == digits) {
        return false;
    }
    value = ReadInt64(text.substr(start, j - start));
    i = j;
    return true;
}

} // namespace

std::string EncodeAdminPayload(std::int32_t action, std::int64_t targetId,
                               std::string_view displayName) {
    std::string out;
    out.reserve(kAdminPayloadHeaderSize + displayName.size());
    appendLittleEndian(out, static_cast<std::uint32_t>(action), 4);
    appendLittleEndian(out, static_cast<std::uint64_t>(targetId), 8);
    out.append(displayName);
    return out;
}

std::optional<AdminPayload> DecodeAdminPayload(std::string_view payload) {
    // Exactly 12 bytes pass and give an empty display name.
    if (payload.size() < kAdminPayloadHeaderSize) {
        return std::nullopt;
    }
    AdminPayload decoded;
    decoded.action = static_cast<std::int32_t>(readLittleEndian(payload, 0, 4));
    decoded.targetId = static_cast<std::int64_t>(readLittleEndian(payload, 4, 8));
    decoded.displayName.assign(payload.substr(kAdminPayloadHeaderSize));
    return decoded;
}

std::string EncodeGroupTrafficPayload(GroupTraffic traffic) {
    std::string out;
    appendLittleEndian(out, static_cast<std::uint32_t>(traffic), 4);
    return out;
}

std::optional<std::int32_t> DecodeGroupTrafficPayload(std::string_view payload) {
    if (payload.size() != 4) {
        return std::nullopt;
    }
    // The raw number is returned, not a GroupTraffic, so the caller has to deal with values
    // outside the enum.
    return static_cast<std::int32_t>(readLittleEndian(payload, 0, 4));
}

ResponseFields DecodeResponse(const fwk::VexilonObject& packet) {
    ResponseFields fields;
    fields.mesgId = packet.GetHeaderInt64("Mesg-Id");
    // Settled first, so that a text of 4 or 8 characters is not taken for a number.
    if (packet.GetHeaderInt("Type") == 1) {
        fields.text = packet.body;
        return fields;
    }
    if (packet.body.size() == 8) {
        fields.code = static_cast<std::int64_t>(readBigEndian(packet.body));
    } else if (packet.body.size() == 4) {
        // The missing high bytes stay zero: FF FF FF FF gives 4294967295, not -1.
        fields.code = static_cast<std::int64_t>(readBigEndian(packet.body));
    }
    if (fields.code == 4) {
        fields.text = packet.GetHeader("timestamp");
    }
    return fields;
}

std::optional<timeval> ParseServerTimestamp(std::string_view text) {
    std::size_t i = 0;
    std::int64_t seconds = 0;
    std::int64_t microseconds = 0;
    if (!scanDecimal(text, i, seconds) || i >= text.size() || text[i] != '.') {
        return std::nullopt;
    }
    ++i;
    // The second field is a count of microseconds, not a decimal fraction: "10.5" means 10 seconds
    // and 5 microseconds. Text after its digits is ignored.
    if (!scanDecimal(text, i, microseconds)) {
        return std::nullopt;
    }
    // "%d": the microseconds are a 32-bit field.
    microseconds =
        static_cast<std::int32_t>(microseconds > std::numeric_limits<std::int32_t>::max()
                                      ? std::numeric_limits<std::int32_t>::max()
                                  : microseconds < std::numeric_limits<std::int32_t>::min()
                                      ? std::numeric_limits<std::int32_t>::min()
                                      : microseconds);
    // Subtracting the negated microseconds adds them and reuses the carry: "5.1500000" becomes 6
    // seconds and 500000 microseconds.
    return SubtractTime(timeval{static_cast<time_t>(seconds), 0}, 0,
                        static_cast<std::int32_t>(-microseconds));
}

timeval SubtractTime(timeval time, std::int64_t deltaSeconds, std::int32_t deltaMicroseconds) {
    // Unsigned arithmetic wraps instead of overflowing on hostile values.
    constexpr std::int64_t kMicro = 1000000;
    std::int64_t micro = static_cast<std::int64_t>(time.tv_usec) - deltaMicroseconds;
    std::int64_t carry = micro / kMicro;
    micro %= kMicro;
    // Division truncates toward zero, so the remainder can be negative and borrows a second. 10 s
    // 200000 us minus 3 s 500000 us leaves -300000, which becomes 700000 with carry -1, giving 6 s
    // 700000 us.
    if (micro < 0) {
        micro += kMicro;
        --carry;
    }
    const auto seconds = static_cast<std::uint64_t>(time.tv_sec) -
                         static_cast<std::uint64_t>(deltaSeconds) +
                         static_cast<std::uint64_t>(carry);
    timeval result{};
    result.tv_sec = static_cast<time_t>(seconds);
    result.tv_usec = static_cast<suseconds_t>(micro);
    return result;
}

} // namespace vexilon
