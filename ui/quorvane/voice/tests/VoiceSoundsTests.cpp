/*
 * Checks the message tone by its samples, for length, loudness and quiet ends, and that names
 * which cannot be found give empty bytes.
 */
#include "ui/quorvane/voice/VoiceSounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

TEST(VoiceSoundsTest, TheMessageToneIsAShortClicklessSoundInTheVoiceFormat) {
    const QByteArray tone = voice::soundEffect(QStringLiteral("sound_message_tone"));
    const qsizetype samples = tone.size() / 2;
    // Between 100 and 400 ms at 16 kHz, whole samples.
    EXPECT_EQ(tone.size() % 2, 0);
    EXPECT_GE(samples, 1600);
    EXPECT_LE(samples, 6400);
    // Copied with memcpy, since the byte array's data need not be aligned for 16-bit reads.
    auto sample = [&tone](qsizetype i) {
        std::int16_t value = 0;
        std::memcpy(&value, tone.constData() + i * 2, 2);
        return static_cast<int>(value);
    };
    int peak = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        peak = std::max(peak, std::abs(sample(i)));
    }
    // Loud enough to hear, yet well below the 16-bit limit of 32767.
    EXPECT_GT(peak, 3000);
    EXPECT_LT(peak, 20000);
    // It starts and ends near silence.
    EXPECT_LT(std::abs(sample(0)), 200);
    EXPECT_LT(std::abs(sample(samples - 1)), 1000);
    EXPECT_TRUE(voice::soundEffect(QStringLiteral("no_such_sound")).isEmpty());
    // The slash alone refuses this name, before a file is opened.
    EXPECT_TRUE(voice::soundEffect(QStringLiteral("../sound_message_tone")).isEmpty());
}

} // namespace
