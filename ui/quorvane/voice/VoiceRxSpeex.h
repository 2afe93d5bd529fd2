#pragma once

#include "core/libcommon/WeakHandle.h"
#include "ui/quorvane/chatlog/VoiceRx.h"
#include "ui/quorvane/voice/SpeexCodec.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace media {
class AudioDevices;
class AudioOutputQueue;
} // namespace media

namespace voice {

// Plays an "audio/x-speex" payload after a short tone: frames are decoded one by one into
// ten buffers of 20 ms, each refilled as it comes back from the speakers. When the payload
// runs out the delegate may give a longer copy of it (a message still arriving) and playback
// goes on from where it was; once every buffer is back and nothing is left, playback ends.
// Everything happens on the main thread. The delegate may drop the player inside
// voiceRxDidFinishPlayback.
class VoiceRxSpeex final : public chatlog::VoiceRx {
public:
    static constexpr int kBufferCount = 10;

    explicit VoiceRxSpeex(media::AudioDevices& devices);
    ~VoiceRxSpeex() override;
    VoiceRxSpeex(const VoiceRxSpeex&) = delete;
    VoiceRxSpeex& operator=(const VoiceRxSpeex&) = delete;

    // The payload so far. The player keeps its own copy, so the caller's bytes may grow or
    // go away at any time.
    void setSpeexData(const QByteArray& payload) override;
    void setDelegate(chatlog::VoiceRxDelegate* delegate) override { delegate_ = delegate; }
    // Queues the tone and the first frames and starts the speakers. Where the speakers cannot
    // be opened, playback ends at once: the delegate hears of it on the next turn of the
    // main loop, so that whoever took the audio device gives it back.
    void start() override;

    [[nodiscard]] bool hasSpeexData() const { return hasData_; }
    [[nodiscard]] const QByteArray& speexData() const { return speexData_; }
    // Payload bytes consumed so far; 0 starts a new payload from its beginning.
    [[nodiscard]] qsizetype cbPlayed() const { return cbPlayed_; }
    void setCbPlayed(qsizetype played) { cbPlayed_ = played; }

    // Plays one of the program's raw sounds through the same queue, after what is queued.
    void queueSoundEffect(const QString& name);

    [[nodiscard]] bool isPlaying() const { return state_ == State::Playing; }

private:
    enum class State { Created, Playing, Finished };

    // Decodes frames into free buffers while there are both; true when no buffer is free.
    bool queueNewBuffers();
    void didReachEndOfData();
    void didFinishPlayback();
    void bufferPlayed(int tag);

    chatlog::VoiceRxDelegate* delegate_ = nullptr;
    std::unique_ptr<media::AudioOutputQueue> queue_;
    SpeexDecoder decoder_;
    std::vector<QByteArray> buffers_;
    std::deque<int> freeBuffers_;
    std::vector<std::int16_t> samples_;
    QByteArray speexData_;
    bool hasData_ = false;
    // Tells a new payload given during the end-of-data report from the one that ran out.
    unsigned dataGeneration_ = 0;
    qsizetype cbPlayed_ = 0;
    int soundEffectsQueued_ = 0;
    State state_ = State::Created;
    // The deferred report of a failed start finds the player gone once it has been dropped.
    fwk::WeakAnchor<VoiceRxSpeex> anchor_{*this};
};

} // namespace voice
