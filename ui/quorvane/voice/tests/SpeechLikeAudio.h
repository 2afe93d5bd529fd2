#pragma once

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace voicetest {

// Voice-format samples that behave like speech for the codec: a voiced source whose pitch
// glides between 110 and 220 Hz, its harmonics shaped by two formants, syllables four times
// a second, a pause every two seconds and a little noise. The same samples every time.
inline QByteArray speechLikeAudio(int milliseconds, int firstSample = 0) {
    constexpr double kRate = 16000.0;
    const int count = milliseconds * 16;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    std::uint32_t noise = 12345U + static_cast<std::uint32_t>(firstSample);
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
        const double t = (firstSample + i) / kRate;
        const double pitch = 165.0 + 55.0 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
        phase += 2.0 * std::numbers::pi * pitch / kRate;
        double voiced = 0.0;
        for (int k = 1; k <= 20; ++k) {
            const double f = k * pitch;
            const double formants = std::exp(-std::pow((f - 600.0) / 250.0, 2.0)) +
                                    0.6 * std::exp(-std::pow((f - 1700.0) / 400.0, 2.0)) + 0.05;
            voiced += formants * std::sin(k * phase) / k;
        }
        const double syllable = std::pow(std::abs(std::sin(std::numbers::pi * 4.0 * t)), 0.7);
        const bool pause = std::fmod(t, 2.0) > 1.7;
        noise = noise * 1664525U + 1013904223U;
        const double hiss = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 300.0;
        const double value = (pause ? 0.0 : 9000.0 * syllable * voiced) + hiss;
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
    }
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), '\0');
    std::memcpy(bytes.data(), samples.data(), samples.size() * 2);
    return bytes;
}

} // namespace voicetest
