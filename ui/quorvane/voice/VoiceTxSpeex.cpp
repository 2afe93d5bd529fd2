/*
 * Turns microphone buffers into blocks of length-prefixed Speex records. The input queue is opened
 * in the constructor and calls bufferCaptured with what it captures; there frames are cut, encoded
 * into one shared output buffer and handed to the delegate in a single call. Recording is just a
 * flag, so it starts without opening the microphone again.
 */
#include "ui/quorvane/voice/VoiceTxSpeex.h"

#include "platform/media/AudioQueues.h"
#include "ui/quorvane/voice/SpeexPayload.h"

#include <cstring>

namespace voice {

VoiceTxSpeex::VoiceTxSpeex(media::AudioDevices& devices, bool wideband)
    : encoder_(wideband), speexBuffer_(kSpeexBufferSize),
      frame_(static_cast<std::size_t>(encoder_.frameSize())), input_(devices.makeInput()) {
    // A microphone that will not start leaves input_ null, which is what isOpen() tests and what
    // makes open() return null.
    if (!input_->start(kCaptureBufferSize,
                       [this](const char* pcm, std::size_t size) { bufferCaptured(pcm, size); })) {
        input_.reset();
    }
}

VoiceTxSpeex::~VoiceTxSpeex() {
    stop();
}

std::unique_ptr<chat::VoiceTx> VoiceTxSpeex::open(media::AudioDevices& devices) {
    auto recorder = std::make_unique<VoiceTxSpeex>(devices);
    if (!recorder->isOpen()) {
        return nullptr;
    }
    return recorder;
}

void VoiceTxSpeex::stop() {
    recording_ = false;
    if (input_ != nullptr) {
        input_->stop();
    }
}

void VoiceTxSpeex::bufferCaptured(const char* pcm, std::size_t size) {
    if (!recording_) {
        return;
    }
    const std::size_t frameBytes = frame_.size() * media::kVoiceBytesPerSample;
    const char* in = pcm;
    std::size_t left = size;
    char* out = speexBuffer_.data();
    std::size_t room = speexBuffer_.size();
    // With 640-byte frames a 3200-byte buffer gives five rounds. The loop also stops unless a
    // record header and a whole uncompressed frame still fit, so the encoder is never given less
    // room than that.
    while (left >= frameBytes && room >= frameBytes + kSpeexRecordHeader) {
        // The captured bytes are the device's: the preprocessor works on a copy.
        std::memcpy(frame_.data(), in, frameBytes);
        const int written = encoder_.encode(frame_.data(), out + kSpeexRecordHeader,
                                            static_cast<int>(room - kSpeexRecordHeader));
        writeSpeexRecordLength(out, written);
        out += kSpeexRecordHeader + written;
        room -= kSpeexRecordHeader + static_cast<std::size_t>(written);
        in += frameBytes;
        left -= frameBytes;
    }
    // Less than a frame left over is dropped.
    if (delegate_ != nullptr) {
        // Last: the delegate may stop the recorder.
        delegate_->voiceTxDidRecordFrame(*this, speexBuffer_.data(),
                                         static_cast<int>(speexBuffer_.size() - room));
    }
}

} // namespace voice
