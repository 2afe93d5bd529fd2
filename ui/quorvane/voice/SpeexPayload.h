#pragma once

#include <QByteArray>

#include <optional>

namespace voice {

// One record of an "audio/x-speex" payload: an unsigned 16-bit little-endian length, then
// that many bytes of one encoded frame.
struct SpeexRecord {
    const char* bytes = nullptr;
    int size = 0;
};

inline constexpr int kSpeexRecordHeader = 2;

// The record at position, which then moves past it. None when the payload ends before the
// record does (its length or its bytes are not all there yet); position then stays at the
// record's start, so that a longer copy of a growing payload reads the record whole.
[[nodiscard]] std::optional<SpeexRecord> readSpeexRecord(const QByteArray& payload,
                                                         qsizetype& position);

// Writes a record's length in front of its bytes.
void writeSpeexRecordLength(char* at, int size);

} // namespace voice
