#pragma once

#include <QByteArray>
#include <QString>

namespace notifications {

// The tones' sounds are our own, made in memory: short sine sweeps under a soft envelope,
// written as 16-bit mono WAV files at 22050 Hz.
namespace ToneSynthesiser {

inline constexpr int kSampleRate = 22050;

// The WAV file of a tone's sound file name ("sound_message_original", ...); empty for a name
// that has no sound.
[[nodiscard]] QByteArray wavFile(const QString& filename);

} // namespace ToneSynthesiser

} // namespace notifications
