/*
 * Reads and writes the length-prefixed records of a Speex payload, without copying frame bytes.
 */
#include "ui/quorvane/voice/SpeexPayload.h"

namespace voice {

std::optional<SpeexRecord> readSpeexRecord(const QByteArray& payload, qsizetype& position) {
    if (position < 0 || payload.size() - position < kSpeexRecordHeader) {
        return std::nullopt;
    }
    const auto* const at = reinterpret_cast<const unsigned char*>(payload.constData() + position);
    // Unsigned bytes keep values from 0x80 up positive: 0x2C, 0x01 gives 44 + 256 = 300.
    const int size = at[0] | (at[1] << 8);
    if (payload.size() - position - kSpeexRecordHeader < size) {
        return std::nullopt;
    }
    // Points into payload, so it is valid only while that array stays unchanged.
    const SpeexRecord record{payload.constData() + position + kSpeexRecordHeader, size};
    position += kSpeexRecordHeader + size;
    return record;
}

void writeSpeexRecordLength(char* at, int size) {
    at[0] = static_cast<char>(size & 0xFF);
    at[1] = static_cast<char>((size >> 8) & 0xFF);
}

} // namespace voice
