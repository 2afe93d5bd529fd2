#pragma once

#include "ui/quorvane/chat/PushToTalk.h"
#include "ui/quorvane/voice/SpeexCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {
class AudioDevices;
class AudioInputQueue;
} // namespace media

namespace voice {

// Records from the microphone in buffers of 100 ms. While recording is on, each captured
// buffer is encoded frame by frame (five frames of 20 ms) into one block of "audio/x-speex"
// records, which goes to the delegate, empty or not; while it is off, captured audio is
// thrown away. The block is written into one buffer made up front, so recording allocates
// nothing. Frames reach the delegate on the main thread.
class VoiceTxSpeex final : public chat::VoiceTx {
public:
    static constexpr std::size_t kSpeexBufferSize = 3200;
    static constexpr std::size_t kCaptureBufferSize = 3200;

    // Opens the microphone and starts capturing, not recording yet. wideband false: the
    // narrowband mode.
    explicit VoiceTxSpeex(media::AudioDevices& devices, bool wideband = true);
    ~VoiceTxSpeex() override;

    // A recorder with its microphone open, or null when none can be opened.
    [[nodiscard]] static std::unique_ptr<chat::VoiceTx> open(media::AudioDevices& devices);

    [[nodiscard]] bool isOpen() const { return input_ != nullptr; }
    void setDelegate(chat::VoiceTxDelegate* delegate) override { delegate_ = delegate; }
    void setRecording(bool recording) override { recording_ = recording; }
    [[nodiscard]] bool recording() const { return recording_; }
    // Ends recording and closes the microphone at once.
    void stop() override;

private:
    void bufferCaptured(const char* pcm, std::size_t size);

    chat::VoiceTxDelegate* delegate_ = nullptr;
    SpeexEncoder encoder_;
    std::vector<char> speexBuffer_;
    std::vector<std::int16_t> frame_;
    std::unique_ptr<media::AudioInputQueue> input_;
    bool recording_ = false;
};

} // namespace voice
