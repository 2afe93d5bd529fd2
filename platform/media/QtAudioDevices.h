#pragma once

#include "platform/media/AudioQueues.h"

#include <QAudioFormat>

namespace media {

// The format of voice audio as Qt Multimedia takes it.
[[nodiscard]] QAudioFormat voiceAudioFormat();

// The desktop's default microphone and speakers through Qt Multimedia. Queues are made on
// the main thread and report there; a queue whose device is missing, or refuses the voice
// format, fails to start.
class QtAudioDevices final : public AudioDevices {
public:
    [[nodiscard]] std::unique_ptr<AudioOutputQueue> makeOutput() override;
    [[nodiscard]] std::unique_ptr<AudioInputQueue> makeInput() override;
};

} // namespace media
