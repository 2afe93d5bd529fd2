/*
 * Finds a name in a fixed table of pitch segments, renders the segments one after the other into a
 * single run of samples and puts a WAV header before them. Only the table outlives a call, so a
 * name gives the same bytes each time.
 */
#include "ui/quorvane/notifications/ToneSynthesiser.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace notifications::ToneSynthesiser {

namespace {

// One part of a sound: a sweep from one pitch to another, or silence at 0 Hz.
struct Segment {
    double fromHz = 0;
    double toHz = 0;
    int milliseconds = 0;
};

struct Sound {
    const char* filename = nullptr;
    std::vector<Segment> segments;
};

const std::vector<Sound>& sounds() {
    static const std::vector<Sound> table{
        {"sound_message_original", {{880, 880, 110}, {1320, 1320, 180}}},
        {"sound_beep_1", {{1000, 1000, 150}}},
        {"sound_beep_2", {{1200, 1200, 70}, {0, 0, 50}, {1200, 1200, 70}}},
        {"sound_group_join", {{600, 1400, 160}}},
        {"sound_group_leave", {{1600, 700, 160}}},
        {"sound_ring", {{700, 700, 120}, {900, 900, 120}, {700, 700, 120}, {900, 900, 120}}},
    };
    return table;
}

void appendSegment(std::vector<std::int16_t>& samples, const Segment& segment) {
    // Whole samples only: 110 ms gives 2425, the half sample being dropped. The product fits an
    // int up to about 97 seconds.
    const int count = segment.milliseconds * kSampleRate / 1000;
    const int fade = std::max(1, kSampleRate / 200); // 5 ms against clicks at the edges
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        double value = 0;
        if (segment.fromHz > 0) {
            const double progress = static_cast<double>(i) / count;
            const double hz = segment.fromHz + (segment.toHz - segment.fromHz) * progress;
            // Summed step by step, so that the wave stays continuous while the pitch moves.
            phase += 2 * std::numbers::pi * hz / kSampleRate;
            // The smallest term wins: with a fade of 110 samples, sample 55 has half the gain, and
            // the end falls in the same way.
            const double envelope = std::min(
                {1.0, static_cast<double>(i) / fade, static_cast<double>(count - i) / fade});
            value = std::sin(phase) * envelope * 0.5;
        }
        // Silence is written as zeros, so that a pause keeps its length.
        samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767)));
    }
}

// T sets the field's width in the file, so callers name it explicitly; the bytes are little-endian
// on any host.
template <class T>
void put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

QByteArray wavFile(const QString& filename) {
    const auto& table = sounds();
    const auto found = std::find_if(table.begin(), table.end(), [&](const Sound& sound) {
        return filename == QLatin1String(sound.filename);
    });
    if (found == table.end()) {
        return {};
    }
    std::vector<std::int16_t> samples;
    for (const Segment& segment : found->segments) {
        appendSegment(samples, segment);
    }
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(44 + dataBytes));
    out.append("RIFF", 4);
    // Counts what follows this field: the 44-byte header less its first 8, plus the data. For
    // "sound_beep_1", 3307 samples make 6614 data bytes and 6650 here.
    put<std::uint32_t>(out, 36 + dataBytes);
    out.append("WAVEfmt ", 8);
    put<std::uint32_t>(out, 16);
    put<std::uint16_t>(out, 1); // PCM
    put<std::uint16_t>(out, 1); // mono
    put<std::uint32_t>(out, kSampleRate);
    put<std::uint32_t>(out, kSampleRate * 2);
    put<std::uint16_t>(out, 2);
    put<std::uint16_t>(out, 16);
    out.append("data", 4);
    put<std::uint32_t>(out, dataBytes);
    for (const std::int16_t sample : samples) {
        put<std::int16_t>(out, sample);
    }
    return out;
}

} // namespace notifications::ToneSynthesiser
